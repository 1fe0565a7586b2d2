// Sorting the loaded numbers.
#pragma once

#include <cstddef>
#include <span>

#include "numbers/numbers.h"
#include "platform/thread_team.h"

namespace verdeel {

// Sorts ascending. Equal values are indistinguishable, so any correct sort is a stable one.
void sort_numbers(NumberList& numbers);

// Sorts ascending the list of bands `bands` (as LoadedNumbers has them: each band's values below
// the next band's) by sorting each band on its own, on the team's threads at once. Memory for the
// threads' scratch is taken before they start.
void sort_numbers_in_bands(platform::ThreadTeam& team, NumberList& numbers,
                           std::span<const std::size_t> bands);

// The loaded numbers in ascending order; a list loaded in bands is sorted a band at a time, on the
// team's threads.
SortedNumbers sort_loaded(platform::ThreadTeam& team, LoadedNumbers loaded);

}  // namespace verdeel
