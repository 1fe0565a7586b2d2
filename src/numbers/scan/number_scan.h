// Splitting the text of a numbers file into tokens and parsing them. Only computes: the caller
// reports.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text_forms.h"
#include "numbers/numbers.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_text.h"

namespace verdeel {

struct NumberScan {
  ParseFailure failure = ParseFailure::None;  // None when every token was a number
  std::string_view bad_token;                 // the first token that was not, if any
  std::size_t consumed = 0;                   // bytes of the text done with
};

// The room scan_numbers takes in the list for a text of `size` bytes, beyond what is there: the
// most numbers the text can hold, and a little past them that the block kernels write.
constexpr std::size_t scan_room(std::size_t size) {
  return most_numbers_in(size) + BLOCK_OUT_VALUES;
}

// Appends the value of every white-space separated token of `text` (whole characters of UTF-8) to
// `numbers`, in order, up to the first token that is not a 32-bit unsigned number. A byte that
// starts no well-formed character is no white space, so it lies in a token that is not a number. A
// text can be scanned in pieces: unless `at_end`, a token that reaches the end of `text` may go on
// in the next piece, so it is left unconsumed for the caller to scan again with what follows.
NumberScan scan_numbers(std::string_view text, bool at_end, NumberList& numbers);

}  // namespace verdeel
