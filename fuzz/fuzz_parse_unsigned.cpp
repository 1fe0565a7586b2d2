// Fuzzes parse_unsigned at 32 and 64 bits against a simple reference that works in 128 bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text_forms.h"
#include "numbers/scan/number_text.h"

using namespace verdeel;  // the program under test

namespace {

// The leftmost offence decides the failure: at 32 bits "4294967296x" is PosOverflow, as the limit
// is passed before the x is reached.
ParsedNumber reference_parse(std::string_view text, int bits) {
  if (text.empty()) return {0, ParseFailure::Empty};
  // Without this test a lone "+" would be stripped to nothing and come out as a valid 0.
  if (text == "+" || text == "-") return {0, ParseFailure::InvalidDigit};
  if (text[0] == '+') text.remove_prefix(1);
  const unsigned __int128 max = bits == 32 ? 0xFFFFFFFFU : 0xFFFFFFFFFFFFFFFFU;
  unsigned __int128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {0, ParseFailure::InvalidDigit};
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps value within max, so the next step cannot wrap 128 bits
    // however long the text.
    if (value > max) return {0, ParseFailure::PosOverflow};
  }
  return {static_cast<std::uint64_t>(value), ParseFailure::None};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int bits : {32, 64}) {
    ParsedNumber got = parse_unsigned(text, bits);
    ParsedNumber want = reference_parse(text, bits);
    // On failure only the kind must agree; the value is not compared.
    if (got.failure != want.failure ||
        (want.failure == ParseFailure::None && got.value != want.value))
      std::abort();
  }
  return 0;
}
