// The lists of the report: the sorted numbers, and the members of each group, written as lists
// ("[6, 3, 2]") straight from the forms they are kept in, never built whole.
#pragma once

#include <cstddef>

#include "dialogue/console.h"
#include "groups/group_list.h"
#include "numbers/numbers.h"
#include "platform/thread_team.h"

namespace verdeel {

// Writes the numbers, ascending, as one list; a long one formatted on the team's threads.
void write_sorted_numbers(Console& console, const SortedNumbers& numbers,
                          platform::ThreadTeam& team);

// Writes the members of group `group` as one list, in the order they were placed.
void write_members(Console& console, const GroupList& list, std::size_t group);

}  // namespace verdeel
