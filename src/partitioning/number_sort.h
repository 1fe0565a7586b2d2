// Sorting the loaded numbers.
#pragma once

#include "partitioning/number_list.h"

// Sorts ascending. Equal values are indistinguishable, so any correct sort is a stable one.
void sort_numbers(NumberList& numbers);
