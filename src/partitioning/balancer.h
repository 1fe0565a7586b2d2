// The greedy balancer: the largest number not yet placed goes to the group whose total is
// smallest at that moment; of equal totals, the lowest index wins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "partitioning/numbers.h"

// The largest value a group total may take.
constexpr std::uint64_t MAX_GROUP_TOTAL = 4294967295u;

// Places every number of `numbers` (sorted ascending, not empty), largest first, into one of
// `group_count` groups (2 to 12). A total beyond MAX_GROUP_TOTAL that the next choice needs ends
// the run as unhandled.
GroupList assign_numbers(NumberList numbers, std::uint64_t group_count);

// The group's total. A total beyond MAX_GROUP_TOTAL ends the run as unhandled: it is never shown
// or compared wrapped.
std::uint32_t group_total(const Group& group);

// Walks one group's members in the order they were placed:
//   MemberCursor cursor{};
//   while (next_member(list, g, cursor, value)) ...
struct MemberCursor {
  std::size_t word = 0;     // the next 8-byte word of owners to look at
  std::uint64_t found = 0;  // the members of the current word not yet returned, one bit each
  std::size_t base = 0;     // the placement of the current word's first nibble
};

bool next_member(const GroupList& list, std::size_t group, MemberCursor& cursor, std::uint32_t& value);
