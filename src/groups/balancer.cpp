#include "groups/balancer.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "groups/group_list.h"

namespace {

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
// all, these first: a total out of range that a later choice needs stops the placing, with
// `overflowed` set.
void place_listed(GroupList& list, GroupSums& sums, GroupOrder& order, std::uint64_t total) {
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
    // The next choice needs every total; the last placement's only the report needs.
    if (sum > MAX_GROUP_TOTAL && placement < total) [[unlikely]] {
      list.overflowed = true;
      return;
    }

    const std::size_t position = move_front_back(order, sums);

    if (position == groups - 1 && placement % 16 == 0 && placement < count && next[-1] == value) {
      const std::size_t placed = place_round_robin(list, sums, order, placement, next);
      placement += placed;
      next -= placed;
    }
  }
  if (count % 16 != 0) store_last_owner_word(list, count, owner_word);
}

// Places the counted numbers, largest first, after the `placed` numbers placed before them (all
// larger), a streak of equal values at a time. The front group takes the next values of a streak
// as long as it stays ahead of the second group, all at once; once the group that took a value
// goes to the back, the rest of the streak goes round the groups in whole turns (see
// place_round_robin). So a streak costs a few steps per group however long it is.
void place_counted(GroupList& list, const ValueCounts& counts, GroupSums& sums, GroupOrder& order,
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
        // The first of them that would take the total out of range; the next choice needs that
        // total unless it is the last placement of all.
        const std::uint64_t first_over = (MAX_GROUP_TOTAL - sums[group]) / value + 1;
        if (take >= first_over && placed + first_over < total) {
          list.overflowed = true;
          return;
        }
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
  if (group_count < 2 || group_count > MAX_GROUPS) return list;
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
  place_listed(list, sums, order, count);
  if (list.overflowed) return list;
  place_counted(list, counts, sums, order, list.numbers.size(), count);
  if (list.overflowed) return list;
  set_totals(list, sums, groups);
  return list;
}

GroupList assign_counts(const ValueCounts& counts, std::uint64_t group_count) {
  return assign_counts(counts, {}, group_count);
}

GroupList assign_numbers(NumberList numbers, std::uint64_t group_count) {
  GroupList list;
  // The question lets only 2 to 12 through; anything else places nothing.
  if (group_count == 0 || group_count > MAX_GROUPS) return list;
  const std::size_t groups = group_count;
  list.numbers = std::move(numbers);
  GroupSums sums{};
  GroupOrder order = first_order(groups);
  place_listed(list, sums, order, list.numbers.size());
  if (list.overflowed) return list;
  set_totals(list, sums, groups);
  return list;
}
