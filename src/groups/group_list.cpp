#include "groups/group_list.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "base/words.h"

namespace {

constexpr std::uint64_t NIBBLE_LOW_BITS = 0x7777777777777777ULL;
constexpr std::uint64_t NIBBLE_HIGH_BITS = 0x8888888888888888ULL;
constexpr std::uint64_t EVERY_NIBBLE = 0x1111111111111111ULL;
constexpr std::uint64_t PACKED_MAX_COUNT = (std::uint64_t{1} << (64 - PACKED_VALUE_BITS)) - 1;

// The order of the groups: by total, then by index.
bool comes_first(std::uint64_t sum, unsigned group, std::uint64_t other_sum, unsigned other_group) {
  return sum < other_sum || (sum == other_sum && group < other_group);
}

// The high bit of each nibble of `word` that equals `group`: the zero-nibble test of SWAR (as
// "determine if a word has a zero byte", done for 4-bit lanes). XOR with `group` in every nibble
// makes the matching nibbles zero; adding 7 to each nibble's low three bits carries into its high
// bit exactly when one of them is set, so OR-ing in the nibble itself flags every nonzero nibble.
//   low byte 0x21 (nibbles 1, 2), group 2: x = 0x03 → nonzero 0x08 → matching 0x80 (nibble 1)
// REQUIRES: group < 16.
// Guarded by BM_WalkMembers (bench/micro.cpp).
std::uint64_t matching_nibbles(std::uint64_t word, std::size_t group) {
  std::uint64_t x = word ^ (EVERY_NIBBLE * group);
  // A nibble's high bit ends up set when any of its bits is.
  std::uint64_t nonzero = (x | ((x & NIBBLE_LOW_BITS) + NIBBLE_LOW_BITS)) & NIBBLE_HIGH_BITS;
  return ~nonzero & NIBBLE_HIGH_BITS;
}

// One bit for each of the 16 placements of owner word `word` that `group` took.
std::uint64_t members_in_word(const GroupList& list, std::size_t word, std::size_t group) {
  return matching_nibbles(load_word(list.owners.data() + word * 8), group);
}

// All of a long streak's members in `group`, counted instead of walked: sixteen placements of one
// value in the word just taken start it, and it goes on to the last whole word of the streak.
// REQUIRES: the word just taken (its first placement cursor.base) holds sixteen placements of
// `value`, and cursor.found its members.
MemberStreak count_long_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                               std::uint32_t value) {
  const std::size_t words = list.owners.size() / 8;
  const std::size_t count = list.numbers.size();
  const auto smaller =
      std::lower_bound(list.numbers.begin(), list.numbers.end(), value) - list.numbers.begin();
  const std::size_t streak_end = count - static_cast<std::size_t>(smaller);  // placement after
  std::size_t members = static_cast<std::size_t>(std::popcount(cursor.found));
  for (; cursor.word < words && (cursor.word + 1) * 16 <= streak_end; ++cursor.word)
    members += static_cast<std::size_t>(std::popcount(members_in_word(list, cursor.word, group)));
  cursor.found = 0;
  return {value, members};
}

// The next packed streak of a group's members, with those of the same value after it.
bool take_packed(const std::vector<std::uint64_t>& streaks, MemberCursor& cursor,
                 MemberStreak& streak) {
  if (cursor.packed == streaks.size()) return false;
  streak = {static_cast<std::uint32_t>(streaks[cursor.packed] & (COUNTED_VALUES - 1)), 0};
  for (; cursor.packed < streaks.size() &&
         (streaks[cursor.packed] & (COUNTED_VALUES - 1)) == streak.value;
       ++cursor.packed)
    streak.count += streaks[cursor.packed] >> PACKED_VALUE_BITS;
  return true;
}

// The next streak of a group's members among the numbers placed one by one.
bool take_listed(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak) {
  // Each piece is one member, or a long streak counted at once; pieces of equal value join up
  // into one streak, returned once a different value comes.
  const std::size_t words = list.owners.size() / 8;
  for (;;) {
    MemberStreak piece;
    if (cursor.found == 0) {
      if (cursor.word == words) break;
      cursor.found = members_in_word(list, cursor.word, group);
      cursor.base = cursor.word * 16;
      ++cursor.word;
      if (cursor.found == 0) continue;
      const std::uint32_t value = placed_value(list, cursor.base);
      if (value == placed_value(list, std::min(cursor.base + 15, list.numbers.size() - 1)))
        piece = count_long_streak(list, group, cursor, value);
    }
    if (cursor.found != 0) {
      const std::size_t placement =
          cursor.base + static_cast<std::size_t>(std::countr_zero(cursor.found)) / 4;
      cursor.found &= cursor.found - 1;
      piece = {placed_value(list, placement), 1};
    }
    if (cursor.pending.count > 0 && piece.value == cursor.pending.value) {
      cursor.pending.count += piece.count;
    } else if (cursor.pending.count > 0) {
      streak = cursor.pending;
      cursor.pending = piece;
      return true;
    } else {
      cursor.pending = piece;
    }
  }
  streak = cursor.pending;
  cursor.pending = {};
  return streak.count > 0;
}

}  // namespace

GroupOrder first_order(std::size_t groups) {
  GroupOrder order{0, groups};
  for (std::size_t g = 0; g < groups; ++g) order.word |= std::uint64_t{g} << (4 * g);
  return order;
}

std::size_t move_front_back(GroupOrder& order, const GroupSums& sums) {
  const unsigned group = group_at(order, 0);
  order.word >>= 4;
  std::size_t position = order.groups - 1;
  while (position > 0) {
    const unsigned before = group_at(order, position - 1);
    if (comes_first(sums[before], before, sums[group], group)) break;
    --position;
  }
  const std::uint64_t below = (std::uint64_t{1} << (4 * position)) - 1;
  order.word =
      (order.word & below) | std::uint64_t{group} << (4 * position) | (order.word & ~below) << 4;
  return position;
}

void rotate(GroupOrder& order, std::size_t turn) {
  if (turn == 0) return;
  const std::uint64_t front = order.word & ((std::uint64_t{1} << (4 * turn)) - 1);
  order.word = (order.word >> (4 * turn)) | front << (4 * (order.groups - turn));
}

void store_owner_word(GroupList& list, std::size_t word, std::uint64_t owners) {
  store_word(list.owners.data() + word * 8, owners);
}

void store_last_owner_word(GroupList& list, std::size_t count, std::uint64_t owners) {
  store_owner_word(list, count / 16, owners | (EVERY_NIBBLE * NO_GROUP) << (4 * (count % 16)));
}

std::size_t round_robin_owners(const GroupOrder& order,
                               std::array<std::uint64_t, MAX_GROUPS>& pattern) {
  pattern = {};
  const std::size_t period = std::lcm(order.groups, std::size_t{16}) / 16;
  for (std::size_t word = 0; word < period; ++word)
    for (std::size_t nibble = 0; nibble < 16; ++nibble)
      pattern[word] |= std::uint64_t{group_at(order, (word * 16 + nibble) % order.groups)}
                       << (4 * nibble);
  return period;
}

void add_members(std::vector<std::uint64_t>& streaks, std::uint32_t value, std::uint64_t count) {
  if (!streaks.empty() && (streaks.back() & (COUNTED_VALUES - 1)) == value) {
    const std::uint64_t room = PACKED_MAX_COUNT - (streaks.back() >> PACKED_VALUE_BITS);
    const std::uint64_t added = std::min(room, count);
    streaks.back() += added << PACKED_VALUE_BITS;
    count -= added;
  }
  while (count > 0) {
    const std::uint64_t added = std::min(PACKED_MAX_COUNT, count);
    streaks.push_back(added << PACKED_VALUE_BITS | value);
    count -= added;
  }
}

// The members placed one by one come first, then the counted ones; the two never share a value.
bool next_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak) {
  if (take_listed(list, group, cursor, streak)) return true;
  return !list.member_streaks.empty() && take_packed(list.member_streaks[group], cursor, streak);
}
