// Code point ranges from the Unicode 14.0 character database, used to decide how a character of
// a file name is echoed.
#pragma once

#include <cstddef>

namespace verdeel {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Characters with the Grapheme_Extend property.
extern const CodePointRange GRAPHEME_EXTEND[];
extern const std::size_t GRAPHEME_EXTEND_COUNT;

// Characters of the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs, except U+0020.
extern const CodePointRange HIDDEN[];
extern const std::size_t HIDDEN_COUNT;

}  // namespace verdeel
