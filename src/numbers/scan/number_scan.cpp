#include "numbers/scan/number_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/utf8.h"
#include "numbers/numbers.h"
#include "numbers/scan/block_scan.h"

namespace verdeel {

namespace {

// Digits that always fit in 64 bits; a longer token takes the full rules.
constexpr std::size_t FAST_DIGITS = 19;

// The end of the token that starts at `pos`: the next white space or the end of the text.
std::size_t token_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && white_space_at(text, pos) == 0)
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode_utf8(text, pos).length;
  return pos;
}

}  // namespace

// The text is scanned a window at a time, with room in the list for the most values a window
// may hold: so a long token takes no room for values it does not hold.
constexpr std::size_t SCAN_WINDOW_BYTES = std::size_t{1} << 20;

NumberScan scan_numbers(std::string_view text, bool at_end, NumberList& numbers) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // The list gets room for the most the window may hold (left unwritten until it is used), and
  // what is left over goes again at the end. A block scan may read on past the window's end and
  // take the tokens there: BLOCK_OUT_VALUES of room more covers them.
  std::size_t kept = numbers.size();  // the values written before this window
  std::uint32_t* out = nullptr;
  auto make_room = [&](std::size_t window) {
    numbers.resize(kept + scan_room(window));
    out = numbers.data() + kept;
  };
  auto finish = [&](NumberScan scan) {
    numbers.resize(static_cast<std::size_t>(out - numbers.data()));
    return scan;
  };

  const BlockScan scan_block = block_scan();
  std::size_t pos = 0;
  std::size_t window_end = std::min(size, SCAN_WINDOW_BYTES);
  make_room(window_end);
  while (pos < size) {
    if (pos >= window_end) {
      kept = static_cast<std::size_t>(out - numbers.data());
      window_end = pos + std::min(size - pos, SCAN_WINDOW_BYTES);
      make_room(window_end - pos);
    }
    if (size - pos >= BLOCK_READ_BYTES) {
      std::size_t written = 0;
      if (std::size_t done = scan_block(bytes + pos, out, written)) {
        out += written;
        pos += done;
        continue;
      }
    }
    // The common case: a token of ASCII digits followed by white space, parsed as it is read.
    unsigned digit = bytes[pos] - unsigned{'0'};
    if (digit <= 9) {
      const std::size_t start = pos;
      std::uint64_t value = digit;
      ++pos;
      while (pos < size && (digit = bytes[pos] - unsigned{'0'}) <= 9 && pos - start < FAST_DIGITS) {
        value = value * 10 + digit;
        ++pos;
      }
      if (pos < size && value <= MAX_NUMBER) {
        // White space beyond ASCII ends a token as ASCII's does: "12\u3000" is 12.
        const std::size_t space = bytes[pos] < 0x80 ? (is_ascii_white_space(bytes[pos]) ? 1 : 0)
                                                    : white_space_at(text, pos);
        if (space > 0) {
          *out++ = static_cast<std::uint32_t>(value);
          pos += space;
          continue;
        }
      }
      pos = start;
    } else if (is_ascii_white_space(bytes[pos])) {
      ++pos;
      continue;
    }

    // Everything else by the full rules: white space beyond ASCII, a "+", a bad character, a
    // value that is too large.
    if (std::size_t space = white_space_at(text, pos)) {
      pos += space;
      continue;
    }
    const std::size_t end = token_end(text, pos);
    if (end == size && !at_end) return finish({ParseFailure::None, {}, pos});
    std::string_view token = text.substr(pos, end - pos);
    ParsedNumber number = parse_unsigned(token, 32);
    if (number.failure != ParseFailure::None) return finish({number.failure, token, pos});
    *out++ = static_cast<std::uint32_t>(number.value);
    pos = end;
  }
  return finish({ParseFailure::None, {}, size});
}

}  // namespace verdeel
