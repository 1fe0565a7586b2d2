// Sorting the loaded numbers.
#pragma once

#include <cstddef>
#include <span>

#include "numbers/numbers.h"
#include "platform/thread_team.h"

namespace verdeel {

// Sorts ascending. Equal values are indistinguishable, so any correct sort is a stable one.
void sort_numbers(NumberList& numbers);

// Sorts ascending the list of runs `runs` (as LoadedNumbers has them: each run's values below the
// next run's) by sorting each run on its own, on the team's threads at once. Memory for the
// threads' scratch is taken before they start.
void sort_numbers_in_runs(platform::ThreadTeam& team, NumberList& numbers,
                          std::span<const std::size_t> runs);

}  // namespace verdeel
