#include "partitioning/number_scan.h"

#include "dialogue/utf8.h"

namespace {

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

NumberScan scan_numbers(std::string_view text, NumberList& numbers) {
  const std::size_t size = text.size();
  std::size_t pos = 0;
  for (;;) {
    // Skip white space; every non-ASCII byte is looked at as a whole character.
    while (pos < size) {
      auto byte = static_cast<unsigned char>(text[pos]);
      if (is_ascii_white_space(byte)) {
        ++pos;
      } else if (byte < 0x80) {
        break;
      } else {
        DecodedChar c = decode_utf8(text, pos);
        if (!is_white_space(c.code_point)) break;
        pos += c.length;
      }
    }
    if (pos == size) return {};

    std::size_t start = pos;
    while (pos < size) {
      auto byte = static_cast<unsigned char>(text[pos]);
      if (byte < 0x80) {
        if (is_ascii_white_space(byte)) break;
        ++pos;
      } else {
        DecodedChar c = decode_utf8(text, pos);
        if (is_white_space(c.code_point)) break;
        pos += c.length;
      }
    }

    std::string_view token = text.substr(start, pos - start);
    ParsedNumber number = parse_unsigned(token, 32);
    if (number.failure != ParseFailure::None) return {number.failure, token};
    numbers.push_back(static_cast<std::uint32_t>(number.value));
  }
}
