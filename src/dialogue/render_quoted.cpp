/*
 * Echoes a name between double quotes, with escapes where a character would not show as itself.
 * The name is decoded one character at a time; a switch picks the short escapes, two range tables
 * decide which others become hex escapes, and the rest is copied byte for byte.
 */
#include "dialogue/render_quoted.h"

#include <algorithm>

#include "base/utf8.h"
#include "dialogue/unicode_tables.h"

namespace verdeel {

namespace {

bool in_ranges(char32_t c, const CodePointRange* ranges, std::size_t count) {
  const CodePointRange* end = ranges + count;
  // The search finds the first range ending at or after `c`, so the table must be sorted and free
  // of overlaps; a `c` in a gap then fails the `first` test.
  const CodePointRange* range = std::lower_bound(
      ranges, end, c, [](const CodePointRange& r, char32_t value) { return r.last < value; });
  return range != end && range->first <= c;
}

void append_unicode_escape(std::string& out, char32_t c) {
  static const char HEX[] = "0123456789abcdef";
  char digits[8];
  int count = 0;
  // Digits come out lowest first and are appended in reverse: 0x200B gives b, 0, 0, 2, then
  // "200b".
  do {
    digits[count++] = HEX[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out.append("\\u{");
  while (count > 0) out += digits[--count];
  out += '}';
}

}  // namespace

std::size_t append_escaped(std::string_view name, std::size_t pos, std::string& out,
                           std::size_t enough) {
  // Size is checked only between characters, so `out` may pass `enough` but an escape is never
  // split.
  while (pos < name.size() && out.size() < enough) {
    DecodedChar c = decode_utf8(name, pos);
    switch (c.code_point) {
      case U'\0': out.append("\\0"); break;
      case U'\t': out.append("\\t"); break;
      case U'\n': out.append("\\n"); break;
      case U'\r': out.append("\\r"); break;
      case U'"': out.append("\\\""); break;
      case U'\\': out.append("\\\\"); break;
      default:
        if (in_ranges(c.code_point, GRAPHEME_EXTEND, GRAPHEME_EXTEND_COUNT) ||
            in_ranges(c.code_point, HIDDEN, HIDDEN_COUNT))
          append_unicode_escape(out, c.code_point);
        else
          out.append(name.substr(pos, c.length));
    }
    pos += c.length;
  }
  return pos;
}

std::string render_quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  append_escaped(name, 0, out, std::string::npos);
  out += '"';
  return out;
}

}  // namespace verdeel
