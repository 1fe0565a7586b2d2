#include "partitioning/balancer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>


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
      {"12 groups", {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 12,
       {{12}, {11}, {10}, {9}, {8}, {7}, {6}, {5}, {4}, {3}, {2}, {1}}},
      {"totals at the limit", {4294967295u, 4294967295u}, 2, {{4294967295u}, {4294967295u}}},
  };
  for (const BalanceCase& c : cases) {
    GroupList groups = balance(c.numbers, c.group_count);
    ASSERT_EQ(groups.size(), c.group_count) << c.name;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].members, c.expected[i]) << c.name << ", group " << i;
      std::uint64_t sum = 0;
      for (std::uint32_t value : c.expected[i]) sum += value;
      EXPECT_EQ(group_total(groups[i]), sum) << c.name << ", group " << i;
    }
  }
}

TEST(SmallestGroup, PrefersTheLowestIndexOnATie) {
  GroupList groups(4);
  groups[0].sum = 9;
  groups[1].sum = 3;
  groups[2].sum = 3;
  groups[3].sum = 4;
  EXPECT_EQ(smallest_group(groups), 1u);
  groups[0].sum = 3;
  EXPECT_EQ(smallest_group(groups), 0u);
  groups[3].sum = 2;
  EXPECT_EQ(smallest_group(groups), 3u);
}

// Four times 4000000000 in 2 groups: the third goes to group 0 on the tie, and group 0's total is
// out of range when the place of the fourth is chosen.
TEST(AssignNumbersDeathTest, StopsWhenATotalNeededForAChoiceOverflows) {
  EXPECT_EXIT(balance({4000000000u, 4000000000u, 4000000000u, 4000000000u}, 2),
              testing::ExitedWithCode(1), "verdeel: a group total exceeds 4294967295\n");
}

// "1 1 4294967294 4294967295" in 2 groups: the last placement takes group 0 out of range, which
// only the report notices, before group 0's line.
TEST(AssignNumbersDeathTest, LeavesAnOverflowOfTheLastPlacementToTheReport) {
  GroupList groups = balance({1, 1, 4294967294u, 4294967295u}, 2);
  EXPECT_EQ(groups[0].sum, 4294967296u);
  EXPECT_EQ(group_total(groups[1]), 4294967295u);
  EXPECT_EXIT(group_total(groups[0]), testing::ExitedWithCode(1), "a group total exceeds 4294967295");
}

}  // namespace
