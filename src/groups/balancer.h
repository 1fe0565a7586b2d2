// The greedy balancer: the largest number not yet placed goes to the group whose total is
// smallest at that moment; of equal totals, the lowest index wins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "groups/group_list.h"
#include "numbers/numbers.h"

namespace verdeel {

// Places every number of `numbers` (sorted ascending, not empty), largest first, into one of
// `group_count` groups (2 to 12). A total beyond MAX_GROUP_TOTAL sets `overflow`, and stops the
// placing there unless it came at the last placement.
GroupList assign_numbers(NumberList numbers, std::uint64_t group_count);

// The same for numbers given as the count of each value (`counts`, COUNTED_VALUES entries) and
// the large values in `large` (sorted ascending, each at least COUNTED_VALUES), not none in all:
// the groups get the same members as assign_numbers would give them all as one list, the large
// values placed one by one and the counted ones as streaks.
GroupList assign_counts(const ValueCounts& counts, NumberList large, std::uint64_t group_count);
GroupList assign_counts(const ValueCounts& counts, std::uint64_t group_count);

// Either of the two, as the loader gave the numbers.
GroupList assign_numbers(SortedNumbers numbers, std::uint64_t group_count);

}  // namespace verdeel
