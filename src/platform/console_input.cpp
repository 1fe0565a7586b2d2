/*
 * Converts console reads that depend on each other: ConsoleInput carries half a surrogate pair and
 * the line position from one read to the next, so reads must be passed in order. The end is
 * decided before anything is converted.
 */
#include "platform/console_input.h"

#include "base/utf8.h"

namespace verdeel {

namespace {

constexpr char16_t CTRL_Z = 0x1A;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool utf16_to_utf8(const char16_t* units, std::size_t count, char16_t& carried_high,
                   std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = units[i];
    if (carried_high != 0) {
      if (!is_low_surrogate(unit)) return false;
      const char32_t high = char32_t{carried_high} - char32_t{0xD800};
      const char32_t low = unit - char32_t{0xDC00};
      // D83D then DE00 give high 0x3D and low 0x200: 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(out, char32_t{0x10000} + (high << 10) + low);
      carried_high = 0;
    } else if (is_high_surrogate(unit)) {
      carried_high = static_cast<char16_t>(unit);
    } else if (is_low_surrogate(unit)) {
      return false;
    } else {
      append_utf8(out, unit);
    }
  }
  return true;
}

ConsoleTake take_console_read(ConsoleInput& input, const char16_t* units, std::size_t count) {
  if (count == 0 || (input.at_line_start && input.carried_high == 0 && units[0] == CTRL_Z)) {
    input.ended = true;
    return ConsoleTake::End;
  }
  input.ready.clear();
  input.served = 0;
  if (!utf16_to_utf8(units, count, input.carried_high, input.ready)) return ConsoleTake::Invalid;
  // An empty read has returned above, so count - 1 cannot wrap.
  input.at_line_start = units[count - 1] == u'\n';
  return ConsoleTake::Text;
}

}  // namespace verdeel
