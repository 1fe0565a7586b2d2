// Sorting the loaded numbers.
#pragma once

#include <cstddef>
#include <span>

#include "numbers/numbers.h"
#include "platform/platform.h"

namespace verdeel {

// Sorts ascending. Equal values are indistinguishable, so any correct sort is a stable one.
void sort_numbers(NumberList& numbers);

// Sorts ascending the list of runs `runs` (as LoadedNumbers has them: each run's values below the
// next run's) by sorting each run on its own, on up to `threads` threads at once. Memory for the
// threads' scratch is taken before they start.
void sort_numbers_in_runs(platform::Platform& platform, NumberList& numbers,
                          std::span<const std::size_t> runs, std::size_t threads);

}  // namespace verdeel
