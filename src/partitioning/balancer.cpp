#include "partitioning/balancer.h"

#include "dialogue/console.h"

std::uint32_t group_total(const Group& group) {
  if (group.sum > MAX_GROUP_TOTAL) [[unlikely]]
    stop_unhandled("a group total exceeds 4294967295");
  return static_cast<std::uint32_t>(group.sum);
}

std::size_t smallest_group(const GroupList& groups) {
  std::size_t best = 0;
  std::uint32_t best_total = group_total(groups[0]);
  for (std::size_t i = 1; i < groups.size(); ++i) {
    std::uint32_t total = group_total(groups[i]);
    if (total < best_total) {
      best = i;
      best_total = total;
    }
  }
  return best;
}

GroupList assign_numbers(NumberList numbers, std::uint64_t group_count) {
  GroupList groups(group_count);
  do {
    Group& group = groups[smallest_group(groups)];
    std::uint32_t value = numbers.back();
    numbers.pop_back();
    group.members.push_back(value);
    group.sum += value;
  } while (!numbers.empty());
  return groups;
}
