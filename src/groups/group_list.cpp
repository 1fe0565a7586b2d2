#include "groups/group_list.h"

#include <algorithm>
#include <bit>

#include "base/words.h"

namespace verdeel {

namespace {

constexpr std::uint64_t NIBBLE_LOW_BITS = 0x7777777777777777ULL;
constexpr std::uint64_t NIBBLE_HIGH_BITS = 0x8888888888888888ULL;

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
bool take_one_by_one(const GroupList& list, std::size_t group, MemberCursor& cursor,
                     MemberStreak& streak) {
  // Each find is one member, or a long streak counted at once; finds of equal value join up
  // into one streak, returned once a different value comes.
  const std::size_t words = list.owners.size() / 8;
  for (;;) {
    MemberStreak find;
    if (cursor.found == 0) {
      if (cursor.word == words) break;
      cursor.found = members_in_word(list, cursor.word, group);
      cursor.base = cursor.word * 16;
      ++cursor.word;
      if (cursor.found == 0) continue;
      const std::uint32_t value = placed_value(list, cursor.base);
      if (value == placed_value(list, std::min(cursor.base + 15, list.numbers.size() - 1)))
        find = count_long_streak(list, group, cursor, value);
    }
    if (cursor.found != 0) {
      const std::size_t placement =
          cursor.base + static_cast<std::size_t>(std::countr_zero(cursor.found)) / 4;
      cursor.found &= cursor.found - 1;
      find = {placed_value(list, placement), 1};
    }
    if (cursor.pending.count > 0 && find.value == cursor.pending.value) {
      cursor.pending.count += find.count;
    } else if (cursor.pending.count > 0) {
      streak = cursor.pending;
      cursor.pending = find;
      return true;
    } else {
      cursor.pending = find;
    }
  }
  streak = cursor.pending;
  cursor.pending = {};
  return streak.count > 0;
}

}  // namespace

// The members placed one by one come first, then the counted ones; the two never share a value.
bool next_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak) {
  if (take_one_by_one(list, group, cursor, streak)) return true;
  return !list.member_streaks.empty() && take_packed(list.member_streaks[group], cursor, streak);
}

}  // namespace verdeel
