// The report of the partition: one line per group with its members and total.
#pragma once

#include "partitioning/numbers.h"

// Writes " \n\n", then for each group "[members]   som:  total\n".
void print_report(const GroupList& list);
