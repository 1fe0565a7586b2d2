// The first token of a numbers file that is not a number, as the loader hands it back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "numbers/scan/number_text.h"

namespace verdeel {

// Memory from malloc, which realloc grows: a large block grows by moving its pages, without a
// copy, so that a token that makes the reads grow with it is never held twice.
struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<char, FreeBytes>;

// The first token that is not a number.
struct BadToken {
  ParseFailure failure = ParseFailure::None;
  Bytes bytes;            // the piece it was read in, taken over whole: a long token is not copied
  std::string_view text;  // in `bytes`
  std::uint64_t offset = 0;
};

}  // namespace verdeel
