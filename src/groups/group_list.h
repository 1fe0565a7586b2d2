// The placed numbers as the balancer leaves them: which group took each number, the totals, and
// the walk of a group's members in the order they were placed.
//
// Invariants of a GroupList. The numbers in `numbers` are placed one by one, and any counted ones
// after them by counts:
//
// Placed one by one (from a list): the numbers stay where they are, sorted ascending, and are
// placed from the back: placement p took numbers[numbers.size() - 1 - p] (placed_value).
// `owners` says which group took each placement, four bits each: placement p is in the low half
// of owners[p / 2] when p is even and in the high half when it is odd. The array is whole 8-byte
// words, the last padded with NO_GROUP. Each word is written once, as its placements are made
// by the balancer. A group's members are so the numbers of the placements it took, in the
// order they were placed, at half a byte per number.
//
// Placed by counts: `member_streaks` is empty when nothing was counted; otherwise
// `member_streaks[g]` holds the counted members of group g as packed streaks of equal values (the
// value in the low PACKED_VALUE_BITS bits, the count above), in the order they were placed, after
// its members in `numbers`.
//
// In both, `totals[g]` is group g's total, which may have passed MAX_GROUP_TOTAL at the very last
// placement only, as `overflow` says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "numbers/numbers.h"
#include "numbers/scan/number_text.h"

namespace verdeel {

// How many groups the numbers may be divided into.
constexpr std::uint64_t MIN_GROUPS = 2;
constexpr std::uint64_t MAX_GROUPS = 12;

// The largest value a group total may take: the 32-bit range of the numbers themselves.
constexpr std::uint64_t MAX_GROUP_TOTAL = MAX_NUMBER;

// One group's running total. It has room to go past the 32-bit range, so that an overflow is
// noticed where the total is needed instead of wrapping.
struct GroupTotal {
  std::uint64_t sum = 0;
};

// A group's members come in streaks of equal values, since numbers are placed largest first.
struct MemberStreak {
  std::uint32_t value = 0;
  std::uint64_t count = 0;
};

// A total that went past MAX_GROUP_TOTAL. The placing stops at the placement that takes one there,
// since the next choice would need it; only at the last placement of all is every number placed,
// and then only that group's total is out of range.
struct Overflow {
  // Which placement took it there: 0 is the first, of the largest number.
  std::uint64_t placement = 0;
  std::size_t group = 0;  // the group that took it
  bool at_last_placement = false;
};

struct GroupList {
  // Set when a total went past MAX_GROUP_TOTAL: then `totals` is empty, unless the overflow came
  // at the last placement.
  std::optional<Overflow> overflow;
  NumberList numbers;
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> owners;
  std::vector<std::vector<std::uint64_t>> member_streaks;
  std::vector<GroupTotal> totals;
};

// The four bits of an owner word that are no group: the padding after the last placement.
constexpr unsigned NO_GROUP = 0xF;
static_assert(MAX_GROUPS <= NO_GROUP, "a group's index must differ from the padding");

// The bits of a packed streak that hold its value; the count is above them.
constexpr int PACKED_VALUE_BITS = 16;
static_assert(COUNTED_VALUES <= std::uint64_t{1} << PACKED_VALUE_BITS);

// The number that placement `placement` took.
inline std::uint32_t placed_value(const GroupList& list, std::size_t placement) {
  return list.numbers[list.numbers.size() - 1 - placement];
}

// Walks one group's members in the order they were placed, a whole streak of equal values at a
// time:
//   MemberCursor cursor;
//   MemberStreak streak;
//   while (next_streak(list, group, cursor, streak)) ...
struct MemberCursor {
  std::size_t word = 0;     // the next owner word to look at
  std::size_t packed = 0;   // the next packed streak to look at
  std::uint64_t found = 0;  // the members in the current word not yet taken, one bit each
  std::size_t base = 0;     // the placement of the current word's first nibble
  MemberStreak pending;     // the streak taken so far, returned once a different value comes
};

bool next_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak);

}  // namespace verdeel
