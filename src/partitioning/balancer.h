// The greedy balancer: the largest number not yet placed goes to the group whose total is
// smallest at that moment; of equal totals, the lowest index wins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "partitioning/numbers.h"

// The largest value a group total may take.
constexpr std::uint64_t MAX_GROUP_TOTAL = 4294967295u;

// Moves every number, taken off the end of `numbers` (sorted ascending, not empty), into one of
// `group_count` groups.
GroupList assign_numbers(NumberList numbers, std::uint64_t group_count);

// The index of the group with the smallest total, the lowest on a tie.
std::size_t smallest_group(const GroupList& groups);

// The group's total. A total beyond MAX_GROUP_TOTAL ends the run as unhandled: it is never shown
// or compared wrapped.
std::uint32_t group_total(const Group& group);
