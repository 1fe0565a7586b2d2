// Loading the numbers file: asking for its name, reading it, and turning its text into numbers.
#pragma once

#include "numbers/numbers.h"
#include "platform/platform.h"

// Reads the file name line, echoes the name and opens the file. Stops the run when it cannot be
// opened.
platform::File read_input_file();

// Reads the whole file, closes it, writes the count line and returns the numbers. Content that is
// not valid UTF-8 counts as empty. Stops the run when a read fails, when the file changed while it
// was read, or at the first token that is not a number. The text is read and parsed in pieces and
// never held whole, and a large regular file of values below COUNTED_VALUES is kept as counts.
LoadedNumbers parse_numbers(platform::File file);

// The loaded numbers in ascending order.
SortedNumbers sort_loaded(LoadedNumbers loaded);
