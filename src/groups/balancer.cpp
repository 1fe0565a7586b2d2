#include "groups/balancer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>

#include "base/words.h"
#include "groups/group_list.h"

namespace verdeel {

namespace {

// The totals of the groups while they are placed, by index.
using GroupSums = std::array<std::uint64_t, MAX_GROUPS>;

// The groups in order of (total, index), four bits each from the lowest: the next number goes to
// the front, the smallest. Kept in one register, since the group that takes a number most often
// just moves to the back.
struct GroupOrder {
  std::uint64_t word = 0;
  std::size_t groups = 0;
};

// The group at `position` (0 is the front).
unsigned group_at(const GroupOrder& order, std::size_t position) {
  return static_cast<unsigned>((order.word >> (4 * position)) & 0xF);
}

// The order of the groups: by total, then by index.
bool comes_first(std::uint64_t sum, unsigned group, std::uint64_t other_sum, unsigned other_group) {
  return sum < other_sum || (sum == other_sum && group < other_group);
}

// The groups 0, 1, ..., groups - 1, all totals zero.
GroupOrder first_order(std::size_t groups) {
  GroupOrder order{0, groups};
  for (std::size_t g = 0; g < groups; ++g) order.word |= std::uint64_t{g} << (4 * g);
  return order;
}

// Takes the front group off and puts it back after every group whose (total, index) is smaller,
// once its total in `sums` has grown; returns the position it now has.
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

// Moves the first `turn` groups to the back, in their order: what `turn` numbers placed round
// the groups do.
// REQUIRES: turn < order.groups.
void rotate(GroupOrder& order, std::size_t turn) {
  if (turn == 0) return;
  const std::uint64_t front = order.word & ((std::uint64_t{1} << (4 * turn)) - 1);
  order.word = (order.word >> (4 * turn)) | front << (4 * (order.groups - turn));
}

// Writes the owners of the 16 placements from 16 * `word` on, the first one's lowest.
void store_owner_word(GroupList& list, std::size_t word, std::uint64_t owners) {
  store_word(list.owners.data() + word * 8, owners);
}

// Writes the owners of the placements after the last whole word of `count` placements, padded
// with NO_GROUP. REQUIRES: count % 16 != 0.
void store_last_owner_word(GroupList& list, std::size_t count, std::uint64_t owners) {
  store_owner_word(list, count / 16, owners | (EVERY_NIBBLE * NO_GROUP) << (4 * (count % 16)));
}

// The owner words of placements going round the groups in `order` from the front, from the start
// of a word: they repeat every lcm(groups, 16) placements, at most 11 words, which `pattern` gets;
// returns how many.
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

// The most members one packed streak counts.
constexpr std::uint64_t PACKED_MAX_COUNT = (std::uint64_t{1} << (64 - PACKED_VALUE_BITS)) - 1;

// Appends `count` members of the counted `value` to a group's packed streaks; a count beyond
// PACKED_MAX_COUNT takes several streaks of one value.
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

// Says that `placement`, of `total` placements in all, took `group`'s total past MAX_GROUP_TOTAL.
// Returns true when the placing must stop there: when it was not the last.
bool overflowed(GroupList& list, std::uint64_t placement, std::size_t group, std::uint64_t total) {
  const bool last = placement + 1 == total;
  list.overflow = Overflow{placement, group, last};
  return !last;
}

// A number that sends its group to the back of the order makes every further number of the same
// value do the same: adding the value to each total keeps their order. The rest of a streak of
// equal values so goes round the groups in their present order, and its whole words of 16
// placements are placed here at once; returns how many numbers it placed (maybe none).
// REQUIRES: `placement` starts a word of owners (placement % 16 == 0), and the placement just
// before it placed the value at next[-1] and sent its group to the back.
// Guarded by BM_AssignNumbers (bench/micro.cpp).
std::size_t place_round_robin(GroupList& list, GroupSums& sums, GroupOrder& order,
                              std::size_t placement, const std::uint32_t* next) {
  const std::size_t groups = order.groups;
  if (groups == 0) return 0;
  const std::uint32_t value = next[-1];
  const std::uint32_t* numbers = list.numbers.data();
  const std::size_t streak =
      static_cast<std::size_t>(next - std::lower_bound(numbers, next, value));
  const std::size_t words = streak / 16;
  const std::size_t placed = words * 16;
  if (words == 0) return 0;

  GroupSums after = sums;
  for (std::size_t i = 0; i < groups; ++i) {
    const std::size_t taken = placed / groups + (i < placed % groups ? 1 : 0);
    after[group_at(order, i)] += static_cast<std::uint64_t>(value) * taken;
  }
  // A total out of range is left to the one-by-one placements, which stop at the right moment.
  for (std::size_t g = 0; g < groups; ++g)
    if (after[g] > MAX_GROUP_TOTAL) return 0;

  std::array<std::uint64_t, MAX_GROUPS> pattern;
  const std::size_t period = round_robin_owners(order, pattern);
  for (std::size_t word = 0; word < words; ++word)
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): period is lcm(groups, 16) / 16, at least 1
    store_owner_word(list, placement / 16 + word, pattern[word % period]);
  sums = after;
  rotate(order, placed % groups);
  return placed;
}

// Places the listed numbers (list.numbers, sorted ascending) from the back, one by one, each
// into the front group of `order`, recording its owner. `total` is how many numbers are placed in
// all, these first. A total out of range sets `overflow`, and stops the placing unless it was the
// last placement; returns false when it stopped.
bool place_one_by_one(GroupList& list, GroupSums& sums, GroupOrder& order, std::uint64_t total) {
  const std::size_t count = list.numbers.size();
  const std::size_t groups = order.groups;
  list.owners.resize((count + 15) / 16 * 8);  // left unwritten until its placements are made
  std::uint64_t owner_word = 0;               // the owners of the current 16 placements
  const std::uint32_t* next = list.numbers.data() + count;
  for (std::size_t placement = 0; placement < count;) {
    const unsigned group = group_at(order, 0);
    const std::uint32_t value = *--next;
    const std::uint64_t sum = sums[group] += value;
    owner_word |= std::uint64_t{group} << (4 * (placement % 16));
    if (placement % 16 == 15) {
      store_owner_word(list, placement / 16, owner_word);
      owner_word = 0;
    }
    ++placement;
    if (sum > MAX_GROUP_TOTAL && overflowed(list, placement - 1, group, total)) [[unlikely]]
      return false;

    const std::size_t position = move_front_back(order, sums);

    if (position == groups - 1 && placement % 16 == 0 && placement < count && next[-1] == value) {
      const std::size_t placed = place_round_robin(list, sums, order, placement, next);
      placement += placed;
      next -= placed;
    }
  }
  if (count % 16 != 0) store_last_owner_word(list, count, owner_word);
  return true;
}

// Places the counted numbers, largest first, after the `placed` numbers placed before them (all
// larger), a streak of equal values at a time. The front group takes the next values of a streak
// as long as it stays ahead of the second group, all at once; once the group that took a value
// goes to the back, the rest of the streak goes round the groups in whole turns (see
// place_round_robin). So a streak costs a few steps per group however long it is. A total out of
// range sets `overflow` as place_one_by_one does; returns false when it stopped.
bool place_counted(GroupList& list, const ValueCounts& counts, GroupSums& sums, GroupOrder& order,
                   std::uint64_t placed, std::uint64_t total) {
  const std::size_t groups = order.groups;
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
        // The first of them that would take the total out of range.
        const std::uint64_t first_over = (MAX_GROUP_TOTAL - sums[group]) / value + 1;
        if (take >= first_over && overflowed(list, placed + first_over - 1, group, total))
          return false;
      }
      add_members(list.member_streaks[group], value, take);
      sums[group] += take * value;
      placed += take;
      left -= take;
      const std::size_t position = move_front_back(order, sums);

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
  return true;
}

void set_totals(GroupList& list, const GroupSums& sums, std::size_t groups) {
  list.totals.resize(groups);
  for (std::size_t g = 0; g < groups; ++g) list.totals[g].sum = sums[g];
}

}  // namespace

GroupList assign_numbers(SortedNumbers numbers, std::uint64_t group_count) {
  if (numbers.counts.empty()) return assign_numbers(std::move(numbers.list), group_count);
  return assign_counts(numbers.counts, std::move(numbers.list), group_count);
}

GroupList assign_counts(const ValueCounts& counts, NumberList large, std::uint64_t group_count) {
  GroupList list;
  if (group_count < MIN_GROUPS || group_count > MAX_GROUPS) return list;
  const std::size_t groups = group_count;
  std::uint64_t count = large.size();
  std::size_t distinct = 0;
  for (std::uint64_t c : counts) {
    count += c;
    distinct += c > 0 ? 1 : 0;
  }
  // A group takes at most one streak of each value; room that is never used is never touched.
  list.member_streaks.resize(groups);
  for (auto& streaks : list.member_streaks) streaks.reserve(distinct);

  GroupSums sums{};
  GroupOrder order = first_order(groups);
  list.numbers = std::move(large);
  if (!place_one_by_one(list, sums, order, count) ||
      !place_counted(list, counts, sums, order, list.numbers.size(), count))
    return list;
  set_totals(list, sums, groups);
  return list;
}

GroupList assign_counts(const ValueCounts& counts, std::uint64_t group_count) {
  return assign_counts(counts, {}, group_count);
}

GroupList assign_numbers(NumberList numbers, std::uint64_t group_count) {
  GroupList list;
  // The question lets only 2 to 12 through; anything else places nothing.
  if (group_count < MIN_GROUPS || group_count > MAX_GROUPS) return list;
  const std::size_t groups = group_count;
  list.numbers = std::move(numbers);
  GroupSums sums{};
  GroupOrder order = first_order(groups);
  if (!place_one_by_one(list, sums, order, list.numbers.size())) return list;
  set_totals(list, sums, groups);
  return list;
}

}  // namespace verdeel
