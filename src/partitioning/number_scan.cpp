#include "partitioning/number_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "dialogue/utf8.h"
#include "partitioning/words.h"

namespace {

constexpr std::uint64_t MAX_VALUE = 4294967295U;

// Digits that always fit in 64 bits; a longer run of digits takes the full rules.
constexpr std::size_t FAST_DIGITS = 19;

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The length of the white space character at `pos`, or 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return is_ascii_white_space(byte) ? 1 : 0;
  DecodedChar c = decode_utf8(text, pos);
  return is_white_space(c.code_point) ? c.length : 0;
}

// The end of the token that starts at `pos`: the next white space or the end of the text.
std::size_t token_end(std::string_view text, std::size_t pos) {
  while (pos < text.size() && white_space_at(text, pos) == 0)
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode_utf8(text, pos).length;
  return pos;
}

// The block fast path works on eight 8-byte words at a time.
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr std::size_t BLOCK = 64;
// A block is looked at only with this many bytes left: a token's digits are loaded as a word.
constexpr std::size_t BLOCK_READ = BLOCK + 8;

// The high bit of each byte of `word` that lies in [low, high]. Every byte must be below 0x80,
// so that no sum carries into the next byte.
std::uint64_t bytes_in_range(std::uint64_t word, unsigned low, unsigned high) {
  const std::uint64_t at_least_low = word + EVERY_BYTE * (0x80 - low);
  const std::uint64_t above_high = word + EVERY_BYTE * (0x80 - high - 1);
  return at_least_low & ~above_high & HIGH_BITS;
}

// The high bits of the eight bytes as eight bits, the first byte's lowest.
std::uint64_t gather_high_bits(std::uint64_t bytes) { return ((bytes >> 7) * 0x0102040810204080ULL) >> 56; }

// The value of the `length` (1 to 8) ASCII digits that start the little-endian `word`: the
// digits are moved to the top, behind leading zeros, and combined in pairs, fours and eights.
std::uint32_t parse_eight(std::uint64_t word, unsigned length) {
  std::uint64_t x = (word - EVERY_BYTE * '0') << (8 * (8 - length));
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFULL;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFULL;
  x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFULL;
  return static_cast<std::uint32_t>(x);
}

// Parses the tokens of up to 64 bytes at `bytes` as far as they hold only ASCII digits and
// ASCII white space, and returns how many bytes it is done with: 0 when it cannot tell, and the
// ordinary path must take the next step. It stops before a token longer than ten digits or too
// large, which the ordinary path reports. `bytes` must start a token or white space and have
// BLOCK_READ bytes.
std::size_t scan_plain_block(const unsigned char* bytes, NumberList& numbers) {
  std::uint64_t digits = 0;
  std::size_t plain = 0;  // the bytes of whole words of digits and white space
  for (; plain < BLOCK; plain += 8) {
    const std::uint64_t word = load_word(bytes + plain);
    if ((word & HIGH_BITS) != 0) break;
    const std::uint64_t digit = bytes_in_range(word, '0', '9');
    const std::uint64_t space = bytes_in_range(word, 0x09, 0x0D) | bytes_in_range(word, ' ', ' ');
    if ((digit | space) != HIGH_BITS) break;
    digits |= gather_high_bits(digit) << plain;
  }
  if (plain == 0) return 0;

  // A token ends at a digit followed by white space; the last byte of the stretch may go on.
  const std::uint64_t stretch = plain == BLOCK ? ~std::uint64_t{0} : (std::uint64_t{1} << plain) - 1;
  std::uint64_t starts = digits & ~(digits << 1);
  std::uint64_t ends = digits & ~(digits >> 1) & (stretch >> 1);
  if (digits == 0) return plain;
  std::size_t done = static_cast<std::size_t>(std::countr_zero(starts));  // the white space before
  while (ends != 0) {
    const auto end = static_cast<unsigned>(std::countr_zero(ends));
    const auto start = static_cast<unsigned>(std::countr_zero(starts));
    const unsigned length = end - start + 1;
    std::uint64_t value = parse_eight(load_word(bytes + start), std::min(length, 8U));
    if (length > 8) {
      if (length > 10) break;
      for (unsigned i = start + 8; i <= end; ++i) value = value * 10 + (bytes[i] - unsigned{'0'});
      if (value > MAX_VALUE) break;
    }
    numbers.push_back(static_cast<std::uint32_t>(value));
    ends &= ends - 1;
    starts &= starts - 1;
    done = end + 2;  // past the white space after it
  }
  return done;
}

}  // namespace

NumberScan scan_numbers(std::string_view text, bool at_end, NumberList& numbers) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos >= BLOCK_READ) {
      if (std::size_t done = scan_plain_block(bytes + pos, numbers)) {
        pos += done;
        continue;
      }
    }
    // The common case: a token of ASCII digits followed by ASCII white space, parsed as it is
    // read.
    unsigned digit = bytes[pos] - unsigned{'0'};
    if (digit <= 9) {
      const std::size_t start = pos;
      std::uint64_t value = digit;
      ++pos;
      while (pos < size && (digit = bytes[pos] - unsigned{'0'}) <= 9 && pos - start < FAST_DIGITS) {
        value = value * 10 + digit;
        ++pos;
      }
      if (pos < size && is_ascii_white_space(bytes[pos]) && value <= MAX_VALUE) {
        numbers.push_back(static_cast<std::uint32_t>(value));
        ++pos;
        continue;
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
    if (end == size && !at_end) return {ParseFailure::None, {}, pos};
    std::string_view token = text.substr(pos, end - pos);
    ParsedNumber number = parse_unsigned(token, 32);
    if (number.failure != ParseFailure::None) return {number.failure, token, pos};
    numbers.push_back(static_cast<std::uint32_t>(number.value));
    pos = end;
  }
  return {ParseFailure::None, {}, size};
}
