// The report of the partition: one line per group with its members and total.
#pragma once

#include "groups/group_list.h"
#include "numbers/numbers.h"

// Writes the numbers as one list, "[1, 2, 3]".
void print_numbers(const SortedNumbers& numbers);

// Writes " \n\n", then for each group "[members]   som:  total\n".
void print_report(const GroupList& list);
