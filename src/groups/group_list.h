// The placed numbers: which group took each number, the order of the groups as numbers are
// placed, and the walk of a group's members.
//
// Invariants of a GroupList. The numbers in `numbers` are placed one by one, and any counted ones
// after them by counts:
//
// Placed one by one (from a list): the numbers stay where they are, sorted ascending, and are
// placed from the back: placement p took numbers[numbers.size() - 1 - p] (placed_value).
// `owners` says which group took each placement, four bits each: placement p is in the low half
// of owners[p / 2] when p is even and in the high half when it is odd. The array is whole 8-byte
// words, the last padded with NO_GROUP. Each word is written once, as its placements are made
// (store_owner_word). A group's members are so the numbers of the placements it took, in the
// order they were placed, at half a byte per number.
//
// Placed by counts: `member_streaks` is empty when nothing was counted; otherwise
// `member_streaks[g]` holds the counted members of group g as packed streaks of equal values
// (add_members), in the order they were placed, after its members in `numbers`.
//
// In both, `totals[g]` is group g's total, which may have passed MAX_NUMBER at the very last
// placement only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/numbers.h"

// How many groups the numbers may be divided into.
constexpr std::uint64_t MIN_GROUPS = 2;
constexpr std::uint64_t MAX_GROUPS = 12;

// The largest value a group total may take.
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

struct GroupList {
  // A total went past MAX_GROUP_TOTAL where the next choice needed it: the placing stopped there,
  // and the groups are incomplete. A last total past it is the report's to find.
  bool overflowed = false;
  NumberList numbers;
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> owners;
  std::vector<std::vector<std::uint64_t>> member_streaks;
  std::vector<GroupTotal> totals;
};

// The four bits of an owner word that are no group: the padding after the last placement.
constexpr unsigned NO_GROUP = 0xF;
static_assert(MAX_GROUPS <= NO_GROUP, "a group's index must differ from the padding");

// The totals of the groups while they are placed, by index.
using GroupSums = std::array<std::uint64_t, MAX_GROUPS>;

// The groups in order of (total, index), four bits each from the lowest: the next number goes to
// the front, the smallest. Kept in one register, since the group that takes a number most often
// just moves to the back.
struct GroupOrder {
  std::uint64_t word = 0;
  std::size_t groups = 0;
};

// The groups 0, 1, ..., groups - 1, all totals zero.
GroupOrder first_order(std::size_t groups);

// The group at `position` (0 is the front).
inline unsigned group_at(const GroupOrder& order, std::size_t position) {
  return static_cast<unsigned>((order.word >> (4 * position)) & 0xF);
}

// Takes the front group off and puts it back after every group whose (total, index) is smaller,
// once its total in `sums` has grown; returns the position it now has.
std::size_t move_front_back(GroupOrder& order, const GroupSums& sums);

// Moves the first `turn` groups to the back, in their order: what `turn` numbers placed round
// the groups do.
// REQUIRES: turn < order.groups.
void rotate(GroupOrder& order, std::size_t turn);

// The number that placement `placement` took.
inline std::uint32_t placed_value(const GroupList& list, std::size_t placement) {
  return list.numbers[list.numbers.size() - 1 - placement];
}

// Writes the owners of the 16 placements from 16 * `word` on, the first one's lowest.
void store_owner_word(GroupList& list, std::size_t word, std::uint64_t owners);

// Writes the owners of the placements after the last whole word of `count` placements, padded
// with NO_GROUP. REQUIRES: count % 16 != 0.
void store_last_owner_word(GroupList& list, std::size_t count, std::uint64_t owners);

// The owner words of placements going round the groups in `order` from the front, from the start
// of a word: they repeat every lcm(groups, 16) placements, at most 11 words, which `pattern` gets;
// returns how many.
std::size_t round_robin_owners(const GroupOrder& order,
                               std::array<std::uint64_t, MAX_GROUPS>& pattern);

// Appends `count` members of the counted `value` to a group's packed streaks: the value (below
// COUNTED_VALUES) in the low PACKED_VALUE_BITS bits and the count above; a count beyond 48 bits
// takes several streaks of one value.
constexpr int PACKED_VALUE_BITS = 16;
static_assert(COUNTED_VALUES <= std::uint64_t{1} << PACKED_VALUE_BITS);
void add_members(std::vector<std::uint64_t>& streaks, std::uint32_t value, std::uint64_t count);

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
