// Splitting the text of a numbers file into tokens and parsing them. Only computes: the caller
// reports.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/text_forms.h"
#include "numbers/block_scan.h"
#include "numbers/number_text.h"
#include "numbers/numbers.h"

struct NumberScan {
  ParseFailure failure = ParseFailure::None;  // None when every token was a number
  std::string_view bad_token;                 // the first token that was not, if any
  std::size_t consumed = 0;                   // bytes of the text done with
};

// True for the six ASCII white space characters: tab, line feed, vertical tab, form feed, carriage
// return and space.
inline bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The room scan_numbers takes in the list for a text of `size` bytes, beyond what is there: a
// token takes at least two bytes with its separator, or one at the end, and the block kernels
// write a little past the values they count.
constexpr std::size_t scan_room(std::size_t size) { return size / 2 + 1 + BLOCK_OUT_VALUES; }

// Appends the value of every white-space separated token of `text` (whole, valid UTF-8) to
// `numbers`, in order, up to the first token that is not a 32-bit unsigned number. A text can be
// scanned in pieces: unless `at_end`, a token that reaches the end of `text` may go on in the next
// piece, so it is left unconsumed for the caller to scan again with what follows.
NumberScan scan_numbers(std::string_view text, bool at_end, NumberList& numbers);
