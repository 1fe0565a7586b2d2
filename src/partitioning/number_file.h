// Loading the numbers file: asking for its name, reading it, and turning its text into numbers.
#pragma once

#include <string>

#include "partitioning/numbers.h"

// Reads the file name line, echoes the name and returns the file's text: empty when it is not
// valid UTF-8. Stops the run when the file cannot be opened or read.
std::string read_input_file();

// Parses `text` (taken over and released before returning), writes the count line and returns
// the numbers sorted ascending. Stops the run at the first token that is not a number.
NumberList parse_numbers(std::string text);
