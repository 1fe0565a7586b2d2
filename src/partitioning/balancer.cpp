#include "partitioning/balancer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <numeric>
#include <string>

#include "base/words.h"
#include "dialogue/console.h"
#include "partitioning/group_count.h"

namespace {

constexpr std::uint64_t NIBBLE_LOW_BITS = 0x7777777777777777ULL;
constexpr std::uint64_t NIBBLE_HIGH_BITS = 0x8888888888888888ULL;
constexpr std::uint64_t EVERY_NIBBLE = 0x1111111111111111ULL;
constexpr std::uint8_t NO_GROUP = 0xF;

// The order of the groups is kept in one word, four bits a group, and the owner of a placement in
// four bits too, where NO_GROUP marks the padding: every group's index must differ from it.
static_assert(MAX_GROUPS <= NO_GROUP);

[[noreturn]] void stop_total_overflow() {
  stop_failed_run("a group total exceeds " + std::to_string(MAX_GROUP_TOTAL));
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

// The group at `position` of an order of groups, four bits a group from the lowest.
unsigned group_at(std::uint64_t order, std::size_t position) {
  return static_cast<unsigned>((order >> (4 * position)) & 0xF);
}

// The number that placement `placement` took: the numbers are placed from the back.
std::uint32_t placed_value(const GroupList& list, std::size_t placement) {
  return list.numbers[list.numbers.size() - 1 - placement];
}

// One bit for each of the 16 placements of owner word `word` that `group` took.
std::uint64_t members_in_word(const GroupList& list, std::size_t word, std::size_t group) {
  return matching_nibbles(load_word(list.owners.data() + word * 8), group);
}

// The order of the groups: by total, then by index.
bool comes_first(std::uint64_t sum, unsigned group, std::uint64_t other_sum, unsigned other_group) {
  return sum < other_sum || (sum == other_sum && group < other_group);
}

// Takes the group at the front of `order` off and puts it back after every group whose (total,
// index) is smaller, once its total has grown; returns the position it now has.
std::size_t move_front_group(std::uint64_t& order, std::size_t groups,
                             const std::array<std::uint64_t, MAX_GROUPS>& sums) {
  const unsigned group = group_at(order, 0);
  order >>= 4;
  std::size_t position = groups - 1;
  while (position > 0) {
    const unsigned before = group_at(order, position - 1);
    if (comes_first(sums[before], before, sums[group], group)) break;
    --position;
  }
  const std::uint64_t below = (std::uint64_t{1} << (4 * position)) - 1;
  order = (order & below) | std::uint64_t{group} << (4 * position) | (order & ~below) << 4;
  return position;
}

// Appends `count` members of the counted `value` to a group's streaks.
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

// A number that sends its group to the back of the order makes every further number of the same
// value do the same: adding the value to each total keeps their order. The rest of a streak of
// equal values so goes round the groups in their present order, and its whole words of 16
// placements are placed here at once; returns how many numbers it placed (maybe none).
// REQUIRES: `placement` starts a word of owners (placement % 16 == 0), and the placement just
// before it placed the value at next[-1] and sent its group to the back.
// Guarded by BM_AssignNumbers (bench/micro.cpp).
std::size_t place_round_robin(GroupList& list, std::array<std::uint64_t, MAX_GROUPS>& sums,
                              std::uint64_t& order, std::size_t groups, std::size_t placement,
                              const std::uint32_t* next) {
  if (groups == 0) return 0;
  const std::uint32_t value = next[-1];
  const std::uint32_t* numbers = list.numbers.data();
  const std::size_t streak =
      static_cast<std::size_t>(next - std::lower_bound(numbers, next, value));
  const std::size_t words = streak / 16;
  const std::size_t placed = words * 16;
  if (words == 0) return 0;

  std::array<std::uint64_t, MAX_GROUPS> after = sums;
  for (std::size_t i = 0; i < groups; ++i) {
    const std::size_t taken = placed / groups + (i < placed % groups ? 1 : 0);
    after[group_at(order, i)] += static_cast<std::uint64_t>(value) * taken;
  }
  // A total out of range is left to the one-by-one placements, which stop at the right moment.
  for (std::size_t g = 0; g < groups; ++g)
    if (after[g] > MAX_GROUP_TOTAL) return 0;

  // The owners repeat every lcm(groups, 16) placements, at most 11 words.
  std::array<std::uint64_t, MAX_GROUPS> pattern{};
  const std::size_t period = std::lcm(groups, std::size_t{16}) / 16;
  for (std::size_t word = 0; word < period; ++word)
    for (std::size_t nibble = 0; nibble < 16; ++nibble)
      pattern[word] |= std::uint64_t{group_at(order, (word * 16 + nibble) % groups)}
                       << (4 * nibble);
  std::uint8_t* owners = list.owners.data() + placement / 2;
  for (std::size_t word = 0; word < words; ++word)
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): period is lcm(groups, 16) / 16, at least 1
    store_word(owners + word * 8, pattern[word % period]);

  sums = after;
  const std::size_t turn = placed % groups;
  if (turn != 0) {
    const std::uint64_t front = order & ((std::uint64_t{1} << (4 * turn)) - 1);
    order = (order >> (4 * turn)) | front << (4 * (groups - turn));
  }
  return placed;
}

}  // namespace

std::uint32_t group_total(const GroupTotal& total) {
  if (total.sum > MAX_GROUP_TOTAL) [[unlikely]]
    stop_total_overflow();
  return static_cast<std::uint32_t>(total.sum);
}

GroupList assign_numbers(SortedNumbers numbers, std::uint64_t group_count) {
  if (numbers.counts.empty()) return assign_numbers(std::move(numbers.list), group_count);
  return assign_counts(numbers.counts, group_count);
}

// The same greedy rule, a streak of equal values at a time. The front group takes the next values
// of a streak as long as it stays ahead of the second group, all at once; once the group that took
// a value goes to the back, the rest of the streak goes round the groups in whole turns (see
// place_round_robin). So a streak costs a few steps per group however long it is.
GroupList assign_counts(const ValueCounts& counts, std::uint64_t group_count) {
  GroupList list;
  if (group_count < 2 || group_count > MAX_GROUPS) return list;
  const std::size_t groups = group_count;
  std::uint64_t count = 0;
  std::size_t distinct = 0;
  for (std::uint64_t c : counts) {
    count += c;
    distinct += c > 0 ? 1 : 0;
  }
  // A group takes at most one streak of each value; room that is never used is never touched.
  list.member_streaks.resize(groups);
  for (auto& streaks : list.member_streaks) streaks.reserve(distinct);

  std::array<std::uint64_t, MAX_GROUPS> sums{};
  std::uint64_t order = 0;
  for (std::size_t g = 0; g < groups; ++g) order |= std::uint64_t{g} << (4 * g);
  std::uint64_t placed = 0;
  for (std::size_t v = counts.size(); v-- > 0;) {
    const auto value = static_cast<std::uint32_t>(v);
    for (std::uint64_t left = counts[v]; left > 0;) {
      const unsigned group = group_at(order, 0);
      std::uint64_t take = left;
      if (value > 0) {
        // The front group stays ahead while its total is below the second's (or equal, when its
        // index is lower): it takes ceil(lead / value) values in a row.
        const unsigned second = group_at(order, 1);
        const std::uint64_t lead = sums[second] - sums[group] + (group < second ? 1 : 0);
        take = std::min(left, (lead + value - 1) / value);
        // The first of them that would take the total out of range; the next choice needs that
        // total unless it is the last placement of all.
        const std::uint64_t first_over = (MAX_GROUP_TOTAL - sums[group]) / value + 1;
        if (take >= first_over && placed + first_over < count) stop_total_overflow();
      }
      add_members(list.member_streaks[group], value, take);
      sums[group] += take * value;
      placed += take;
      left -= take;
      const std::size_t position = move_front_group(order, groups, sums);

      if (position == groups - 1 && left >= groups && value > 0) {
        std::uint64_t turns = left / groups;
        for (std::size_t g = 0; g < groups; ++g)
          turns = std::min(turns, (MAX_GROUP_TOTAL - sums[g]) / value);
        // Whole turns keep the order as it is; the rest of the streak, and totals that would go
        // out of range, are left to the streaks above.
        for (std::size_t g = 0; g < groups && turns > 0; ++g) {
          add_members(list.member_streaks[g], value, turns);
          sums[g] += turns * value;
        }
        placed += turns * groups;
        left -= turns * groups;
      }
    }
  }
  list.totals.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) list.totals[g].sum = sums[g];
  return list;
}

GroupList assign_numbers(NumberList numbers, std::uint64_t group_count) {
  GroupList list;
  // The question lets only 2 to 12 through; anything else places nothing.
  if (group_count == 0 || group_count > MAX_GROUPS) return list;
  const std::size_t count = numbers.size();
  const std::size_t groups = group_count;
  list.owners.resize((count + 15) / 16 * 8);  // left unwritten until its placements are made
  list.numbers = std::move(numbers);

  // The groups in order of (total, index), four bits each from the lowest: the next number goes
  // to the first, the smallest. Kept in a register, since the group that takes a number most
  // often just moves to the back.
  std::array<std::uint64_t, MAX_GROUPS> sums{};
  std::uint64_t order = 0;
  for (std::size_t g = 0; g < groups; ++g) order |= std::uint64_t{g} << (4 * g);

  std::uint64_t owner_word = 0;  // the owners of the current 16 placements
  const std::uint32_t* next = list.numbers.data() + count;
  for (std::size_t placement = 0; placement < count;) {
    const unsigned group = group_at(order, 0);
    const std::uint32_t value = *--next;
    const std::uint64_t sum = sums[group] += value;
    owner_word |= std::uint64_t{group} << (4 * (placement % 16));
    if (placement % 16 == 15) {
      store_word(list.owners.data() + placement / 16 * 8, owner_word);
      owner_word = 0;
    }
    ++placement;
    // The next choice needs every total; the last placement's only the report needs.
    if (sum > MAX_GROUP_TOTAL && placement < count) [[unlikely]]
      stop_total_overflow();

    const std::size_t position = move_front_group(order, groups, sums);

    if (position == groups - 1 && placement % 16 == 0 && placement < count && next[-1] == value) {
      const std::size_t placed = place_round_robin(list, sums, order, groups, placement, next);
      placement += placed;
      next -= placed;
    }
  }
  if (count % 16 != 0)
    store_word(list.owners.data() + count / 16 * 8, owner_word | (EVERY_NIBBLE * NO_GROUP)
                                                                     << (4 * (count % 16)));

  list.totals.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) list.totals[g].sum = sums[g];
  return list;
}

bool next_streak(const GroupList& list, std::size_t group, MemberCursor& cursor,
                 MemberStreak& streak) {
  if (!list.member_streaks.empty()) {
    const std::vector<std::uint64_t>& streaks = list.member_streaks[group];
    if (cursor.word == streaks.size()) return false;
    streak = {static_cast<std::uint32_t>(streaks[cursor.word] & (COUNTED_VALUES - 1)), 0};
    for (; cursor.word < streaks.size() &&
           (streaks[cursor.word] & (COUNTED_VALUES - 1)) == streak.value;
         ++cursor.word)
      streak.count += streaks[cursor.word] >> PACKED_VALUE_BITS;
    return true;
  }
  const std::size_t words = list.owners.size() / 8;
  const std::size_t count = list.numbers.size();
  for (;;) {
    MemberStreak piece;
    if (cursor.found == 0) {
      if (cursor.word == words) break;
      cursor.found = members_in_word(list, cursor.word, group);
      cursor.base = cursor.word * 16;
      ++cursor.word;
      if (cursor.found == 0) continue;
      // Sixteen placements of one value start a long streak: its members are counted, not walked,
      // up to the last whole word of the streak.
      const std::uint32_t value = placed_value(list, cursor.base);
      if (value == placed_value(list, std::min(cursor.base + 15, count - 1))) {
        const auto smaller = std::lower_bound(list.numbers.begin(), list.numbers.end(), value) -
                             list.numbers.begin();
        const std::size_t streak_end =
            count - static_cast<std::size_t>(smaller);  // the first placement after it
        std::size_t members = static_cast<std::size_t>(std::popcount(cursor.found));
        for (; cursor.word < words && (cursor.word + 1) * 16 <= streak_end; ++cursor.word)
          members +=
              static_cast<std::size_t>(std::popcount(members_in_word(list, cursor.word, group)));
        piece = {value, members};
        cursor.found = 0;
      }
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
