#include "groups/balancer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace verdeel;  // the program under test

namespace {

using Members = std::vector<std::vector<std::uint32_t>>;

struct BalanceCase {
  const char* name;
  NumberList numbers;  // in any order: sorted before balancing, as the loader does
  std::uint64_t group_count;
  Members expected;
};

GroupList balance(NumberList numbers, std::uint64_t group_count) {
  std::sort(numbers.begin(), numbers.end());
  return assign_numbers(std::move(numbers), group_count);
}

std::vector<std::uint32_t> members(const GroupList& list, std::size_t group) {
  std::vector<std::uint32_t> found;
  MemberCursor cursor;
  MemberStreak streak;
  while (next_streak(list, group, cursor, streak)) {
    EXPECT_TRUE(found.empty() || found.back() != streak.value) << "streaks are whole";
    found.insert(found.end(), streak.count, streak.value);
  }
  return found;
}

TEST(AssignNumbers, PlacesLargestFirstIntoTheSmallestGroup) {
  const BalanceCase cases[] = {
      {"worked example, 2 groups", {6, 1, 5, 2, 4, 3}, 2, {{6, 3, 2}, {5, 4, 1}}},
      {"worked example, 3 groups", {6, 1, 5, 2, 4, 3}, 3, {{6, 1}, {5, 2}, {4, 3}}},
      {"unequal member counts", {10, 1, 1, 1}, 2, {{10}, {1, 1, 1}}},
      {"an empty group", {0, 0}, 2, {{0, 0}, {}}},
      {"all zero lands in group 0", {0, 0, 0, 0, 0, 0}, 3, {{0, 0, 0, 0, 0, 0}, {}, {}}},
      {"all equal values go round", {7, 7, 7, 7, 7, 7}, 3, {{7, 7}, {7, 7}, {7, 7}}},
      {"first placements fill the groups in turn", {9, 8, 7, 1}, 4, {{9}, {8}, {7}, {1}}},
      {"a tie goes to the lower index", {5, 3, 2, 1, 1}, 2, {{5, 1}, {3, 2, 1}}},
      {"a later tie also goes to the lower index", {4, 4, 2, 2, 1, 1}, 3, {{4, 1}, {4, 1}, {2, 2}}},
      {"12 groups",
       {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
       12,
       {{12}, {11}, {10}, {9}, {8}, {7}, {6}, {5}, {4}, {3}, {2}, {1}}},
      {"totals at the limit", {4294967295U, 4294967295U}, 2, {{4294967295U}, {4294967295U}}},
  };
  for (const BalanceCase& c : cases) {
    GroupList list = balance(c.numbers, c.group_count);
    ASSERT_EQ(list.totals.size(), c.group_count) << c.name;
    for (std::size_t i = 0; i < list.totals.size(); ++i) {
      EXPECT_EQ(members(list, i), c.expected[i]) << c.name << ", group " << i;
      std::uint64_t sum = 0;
      for (std::uint32_t value : c.expected[i]) sum += value;
      EXPECT_EQ(list.totals[i].sum, sum) << c.name << ", group " << i;
    }
  }
}

// The rule in its plainest form: every total computed afresh, the first smallest chosen.
Members plain_greedy(NumberList numbers, std::size_t group_count) {
  std::sort(numbers.begin(), numbers.end());
  Members groups(group_count);
  while (!numbers.empty()) {
    std::size_t best = 0;
    std::uint64_t best_total = 0;
    for (std::size_t g = 0; g < group_count; ++g) {
      std::uint64_t total = 0;
      for (std::uint32_t value : groups[g]) total += value;
      if (g == 0 || total < best_total) {
        best = g;
        best_total = total;
      }
    }
    groups[best].push_back(numbers.back());
    numbers.pop_back();
  }
  return groups;
}

// Value ranges that make ties, long streaks of equal values, and one large value among small ones.
TEST(AssignNumbers, AgreesWithThePlainRuleOnRandomLists) {
  std::mt19937 random(403);
  const std::uint32_t ranges[] = {1, 3, 10, 800, 1000000};
  for (std::uint32_t max : ranges) {
    for (std::size_t group_count = 2; group_count <= 12; ++group_count) {
      std::uniform_int_distribution<std::uint32_t> pick(0, max);
      NumberList numbers(group_count * (max <= 3 ? 400 : 37));
      for (std::uint32_t& value : numbers) value = pick(random);
      if (max == 10) numbers[0] = 5000;
      GroupList list = balance(numbers, group_count);
      Members expected = plain_greedy(numbers, group_count);
      for (std::size_t g = 0; g < group_count; ++g)
        EXPECT_EQ(members(list, g), expected[g])
            << "values up to " << max << ", " << group_count << " groups";
    }
  }
}

// Many members, so that the walk crosses words of the owner array and its padding.
TEST(AssignNumbers, KeepsEveryNumberInExactlyOneGroup) {
  for (std::size_t count : {1U, 15U, 16U, 17U, 1000U, 1001U}) {
    for (std::uint64_t group_count : {2U, 5U, 12U}) {
      NumberList numbers;
      for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(static_cast<std::uint32_t>((i * 7919) % 1013));
      GroupList list = balance(numbers, group_count);
      NumberList all;
      for (std::size_t g = 0; g < group_count; ++g) {
        std::vector<std::uint32_t> group = members(list, g);
        EXPECT_TRUE(std::is_sorted(group.rbegin(), group.rend())) << "placed largest first";
        all.insert(all.end(), group.begin(), group.end());
      }
      std::sort(all.begin(), all.end());
      std::sort(numbers.begin(), numbers.end());
      EXPECT_EQ(all, numbers) << count << " numbers in " << group_count << " groups";
    }
  }
}

// The first placement that takes a total past MAX_GROUP_TOTAL, found the plain way: every number,
// largest first, into the group of the smallest total (of equal ones the lowest index).
std::optional<Overflow> plain_overflow(NumberList numbers, std::size_t group_count) {
  std::sort(numbers.rbegin(), numbers.rend());
  std::vector<std::uint64_t> totals(group_count, 0);
  for (std::size_t p = 0; p < numbers.size(); ++p) {
    const auto group =
        static_cast<std::size_t>(std::min_element(totals.begin(), totals.end()) - totals.begin());
    totals[group] += numbers[p];
    if (totals[group] > MAX_GROUP_TOTAL) return Overflow{p, group, p + 1 == numbers.size()};
  }
  return std::nullopt;
}

void expect_overflow(const GroupList& list, const std::optional<Overflow>& expected,
                     const std::string& context) {
  ASSERT_EQ(list.overflow.has_value(), expected.has_value()) << context;
  if (!expected) return;
  EXPECT_EQ(list.overflow->placement, expected->placement) << context;
  EXPECT_EQ(list.overflow->group, expected->group) << context;
  EXPECT_EQ(list.overflow->at_last_placement, expected->at_last_placement) << context;
  // Only an overflow at the last placement leaves the groups whole, with their totals.
  EXPECT_EQ(list.totals.empty(), !expected->at_last_placement) << context;
}

// Four times 4000000000 in 2 groups: the third goes to group 0 on the tie, and group 0's total is
// out of range when the place of the fourth is chosen. "1 1 4294967294 4294967295": the last
// placement takes group 0 out of range, and the groups are whole.
TEST(AssignNumbers, FindsEveryOverflowAndSaysWhichPlacement) {
  struct Case {
    NumberList numbers;
    std::optional<Overflow> overflow;
  };
  const Case cases[] = {
      {{4000000000U, 4000000000U, 4000000000U, 4000000000U}, Overflow{2, 0, false}},
      {{4000000000U, 4000000000U}, std::nullopt},
      {{1, 1, 4294967294U, 4294967295U}, Overflow{3, 0, true}},
      {{4294967295U, 4294967295U, 1}, Overflow{2, 0, true}},
  };
  for (const Case& c : cases) {
    const GroupList list = balance(c.numbers, 2);
    expect_overflow(list, c.overflow, std::to_string(c.numbers.size()) + " numbers");
    EXPECT_EQ(plain_overflow(c.numbers, 2).has_value(), c.overflow.has_value());
  }
  const GroupList last = balance({1, 1, 4294967294U, 4294967295U}, 2);
  EXPECT_EQ(last.totals[0].sum, 4294967296U);
  EXPECT_EQ(last.totals[1].sum, 4294967295U);
}

}  // namespace

namespace {

ValueCounts counts_of(const NumberList& numbers) {
  ValueCounts counts(COUNTED_VALUES);
  for (std::uint32_t value : numbers) ++counts[value];
  return counts;
}

// The numbers as a large file loads them: the small ones counted, the large ones in a sorted list.
GroupList assign_counted(const NumberList& numbers, std::uint64_t group_count) {
  ValueCounts counts(COUNTED_VALUES);
  NumberList large;
  for (std::uint32_t value : numbers) {
    if (value < COUNTED_VALUES)
      ++counts[value];
    else
      large.push_back(value);
  }
  std::sort(large.begin(), large.end());
  return assign_counts(counts, std::move(large), group_count);
}

// Large values among counted ones get the members the plain rule gives them all as one list: a
// few, many, all equal, or the only numbers, with ties between a large value's group and others.
TEST(AssignCounts, WithLargeValuesAgreesWithThePlainRule) {
  std::mt19937 random(100000);
  struct Mix {
    const char* name;
    std::uint32_t small_max;
    std::size_t large;  // how many of the numbers are large
    std::uint32_t large_min, large_max;
  };
  const Mix mixes[] = {
      {"one large value", 800, 1, 100000, 100000},
      {"a few", 800, 7, 65536, 4000000},
      {"many, all equal", 10, 200, 100000, 100000},
      {"as many as small ones", 65535, 300, 65536, 70000},
      {"only large values", 0, 600, 65536, 66000},
      {"equal to a small group's total", 3, 5, 65536, 65536},
  };
  for (const Mix& mix : mixes) {
    for (std::size_t group_count = 2; group_count <= 12; ++group_count) {
      std::uniform_int_distribution<std::uint32_t> small(0, mix.small_max);
      std::uniform_int_distribution<std::uint32_t> large(mix.large_min, mix.large_max);
      NumberList numbers(mix.small_max == 0 ? mix.large : 600 + group_count);
      for (std::uint32_t& value : numbers) value = small(random);
      for (std::size_t i = 0; i < mix.large; ++i)
        numbers[i * numbers.size() / mix.large] = large(random);
      GroupList list = assign_counted(numbers, group_count);
      Members expected = plain_greedy(numbers, group_count);
      ASSERT_EQ(list.totals.size(), group_count) << mix.name;
      for (std::size_t g = 0; g < group_count; ++g) {
        EXPECT_EQ(members(list, g), expected[g]) << mix.name << ", " << group_count << " groups";
        std::uint64_t sum = 0;
        for (std::uint32_t value : expected[g]) sum += value;
        EXPECT_EQ(list.totals[g].sum, sum) << mix.name;
      }
    }
  }
}

// Counted numbers get the members that the plain rule gives, from ties and long streaks of one
// value to streaks that go round the groups many times.
TEST(AssignCounts, AgreesWithThePlainRule) {
  std::mt19937 random(65536);
  const std::uint32_t ranges[] = {0, 1, 3, 10, 800, 65535};
  for (std::uint32_t max : ranges) {
    for (std::size_t group_count = 2; group_count <= 12; ++group_count) {
      std::uniform_int_distribution<std::uint32_t> pick(0, max);
      NumberList numbers(group_count * (max <= 3 ? 300 : 41) + group_count / 3);
      for (std::uint32_t& value : numbers) value = pick(random);
      // A large value among small ones: the others take long streaks behind it.
      if (max == 10) numbers[0] = 5000;
      GroupList list = assign_counts(counts_of(numbers), group_count);
      Members expected = plain_greedy(numbers, group_count);
      ASSERT_EQ(list.totals.size(), group_count);
      for (std::size_t g = 0; g < group_count; ++g) {
        EXPECT_EQ(members(list, g), expected[g])
            << "values up to " << max << ", " << group_count << " groups";
        std::uint64_t sum = 0;
        for (std::uint32_t value : expected[g]) sum += value;
        EXPECT_EQ(list.totals[g].sum, sum);
      }
    }
  }
}

// Where the totals leave the 32-bit range, counts find the overflow exactly where the list does,
// and where the plain way does: at a choice that needs the total, or at the very last placement.
TEST(AssignCounts, StopsWhereTheListStops) {
  struct Case {
    std::uint32_t value;
    std::size_t count;
    std::uint64_t group_count;
    bool stops;
  };
  // 65538 times 65535 in 1 group would be 4295098830; in 2 groups 65537 each side is in range.
  const Case cases[] = {
      {65535, 2 * 65537, 2, false},      {65535, 2 * 65537 + 1, 2, false},
      {65535, 2 * 65537 + 2, 2, true},   {65535, 12 * 65537, 12, false},
      {65535, 12 * 65537 + 2, 12, true}, {65535, 3 * 65537 + 1, 3, false},
  };
  for (const Case& c : cases) {
    const NumberList numbers(c.count, c.value);
    const std::optional<Overflow> expected = plain_overflow(numbers, c.group_count);
    EXPECT_EQ(expected && !expected->at_last_placement, c.stops) << c.count;
    expect_overflow(assign_counts(counts_of(numbers), c.group_count), expected,
                    std::to_string(c.count) + " counted");
    expect_overflow(balance(numbers, c.group_count), expected, std::to_string(c.count) + " listed");
    if (!c.stops) {
      GroupList counted = assign_counts(counts_of(numbers), c.group_count);
      GroupList listed = balance(numbers, c.group_count);
      for (std::size_t g = 0; g < c.group_count; ++g) {
        EXPECT_EQ(counted.totals[g].sum, listed.totals[g].sum) << c.count << ", group " << g;
        EXPECT_EQ(members(counted, g), members(listed, g)) << c.count << ", group " << g;
      }
    }
  }
}

// With large values among counted ones, the overflow is found where the list finds it: in the
// large values, in the counted ones after them, or at the very last placement of all.
TEST(AssignCounts, WithLargeValuesStopsWhereTheListStops) {
  constexpr std::uint32_t TOP = 4294967295U;
  struct Case {
    NumberList numbers;
    std::uint64_t group_count;
    bool stops;
  };
  const Case cases[] = {
      {{TOP, TOP, 1}, 2, false},
      {{TOP, TOP, 1, 1}, 2, true},
      {{TOP, TOP, TOP, 1}, 2, true},
      {{TOP, TOP, TOP}, 2, false},
      {{TOP - 65535, TOP, 65535, 1}, 2, false},
      {{TOP - 65535, TOP, 65535, 1, 0}, 2, true},
      {{TOP - 65535, TOP, 65535, 65535}, 2, false},
      {{TOP - 3 * 65535, TOP, 65535, 65535, 65535, 65535}, 2, false},
      {{TOP - 3 * 65535, TOP, 65535, 65535, 65535, 65535, 1}, 2, true},
  };
  for (const Case& c : cases) {
    const GroupList counted = assign_counted(c.numbers, c.group_count);
    const GroupList listed = balance(c.numbers, c.group_count);
    const std::optional<Overflow> expected = plain_overflow(c.numbers, c.group_count);
    const std::string context = std::to_string(c.numbers.size()) + " numbers";
    EXPECT_EQ(expected && !expected->at_last_placement, c.stops) << context;
    expect_overflow(counted, expected, context + ", counted");
    expect_overflow(listed, expected, context + ", listed");
    if (c.stops) continue;
    for (std::size_t g = 0; g < c.group_count; ++g) {
      EXPECT_EQ(counted.totals[g].sum, listed.totals[g].sum) << c.numbers.size() << " numbers";
      EXPECT_EQ(members(counted, g), members(listed, g)) << c.numbers.size() << " numbers";
    }
  }
}

}  // namespace
