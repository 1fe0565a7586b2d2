// The greedy balancer: the largest number not yet placed goes to the group whose total is
// smallest at that moment; of equal totals, the lowest index wins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "partitioning/numbers.h"

// The largest value a group total may take.
constexpr std::uint64_t MAX_GROUP_TOTAL = MAX_NUMBER;

// Places every number of `numbers` (sorted ascending, not empty), largest first, into one of
// `group_count` groups (2 to 12). A total beyond MAX_GROUP_TOTAL that the next choice needs ends
// the run as a failed run (stop_failed_run).
GroupList assign_numbers(NumberList numbers, std::uint64_t group_count);

// The same for numbers given as the count of each value (`counts`, COUNTED_VALUES entries, not
// all zero): the groups get the same members as assign_numbers would give them, as streaks.
GroupList assign_counts(const ValueCounts& counts, std::uint64_t group_count);

// Either of the two, as the loader gave the numbers.
GroupList assign_numbers(SortedNumbers numbers, std::uint64_t group_count);

// The group's total. A total beyond MAX_GROUP_TOTAL ends the run as a failed run: it is never shown
// or compared wrapped.
std::uint32_t group_total(const GroupTotal& total);

// Walks one group's members in the order they were placed, a whole streak of equal values at a
// time:
//   MemberCursor cursor;
//   MemberStreak streak;
//   while (next_streak(list, group, cursor, streak)) ...
struct MemberCursor {
  std::size_t word = 0;     // the next 8-byte word of owners to look at (or the next member streak)
  std::uint64_t found = 0;  // the members in the current word not yet taken, one bit each
  std::size_t base = 0;     // the placement of the current word's first nibble
  MemberStreak pending;     // the streak taken so far, returned once a different value comes
};

bool next_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak);
