// Splitting a numbers file into tokens and parsing them. Only computes: the caller reports.
#pragma once

#include <string_view>

#include "dialogue/text_forms.h"
#include "partitioning/numbers.h"

struct NumberScan {
  ParseFailure failure = ParseFailure::None;  // None when every token was a number
  std::string_view bad_token;                 // the first token that was not, if any
};

// Appends the value of every white-space separated token of `text` (valid UTF-8) to `numbers`,
// in order, up to the first token that is not a 32-bit unsigned number.
NumberScan scan_numbers(std::string_view text, NumberList& numbers);
