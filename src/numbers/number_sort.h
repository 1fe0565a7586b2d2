// Sorting the loaded numbers.
#pragma once

#include "numbers/numbers.h"

namespace verdeel {

// Sorts ascending. Equal values are indistinguishable, so any correct sort is a stable one.
void sort_numbers(NumberList& numbers);

}  // namespace verdeel
