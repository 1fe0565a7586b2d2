#include "dialogue/text_forms.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/utf8.h"

bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  if (c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_utf8(text, pos);
    if (!is_white_space(c.code_point)) {
      if (start == text.size()) start = pos;
      end = pos + c.length;
    }
    pos += c.length;
  }
  return start < end ? text.substr(start, end - start) : std::string_view();
}

ParsedNumber parse_unsigned(std::string_view text, int bits) {
  if (text.empty()) return {0, ParseFailure::Empty};
  if (text == "+" || text == "-") return {0, ParseFailure::InvalidDigit};
  if (text.front() == '+') text.remove_prefix(1);

  const std::uint64_t max = bits == 32 ? std::numeric_limits<std::uint32_t>::max()
                                       : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char ch : text) {
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(ch) - '0');
    if (digit > 9) return {0, ParseFailure::InvalidDigit};
    if (value > (max - digit) / 10) return {0, ParseFailure::PosOverflow};
    value = value * 10 + digit;
  }
  return {value, ParseFailure::None};
}

std::string_view parse_error_text(ParseFailure failure) {
  switch (failure) {
    case ParseFailure::Empty: return "cannot parse integer from empty string";
    case ParseFailure::InvalidDigit: return "invalid digit found in string";
    case ParseFailure::PosOverflow: return "number too large to fit in target type";
    case ParseFailure::None: break;
  }
  return "";
}

void append_decimal(std::string& out, std::uint64_t value) {
  char digits[20];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

namespace {

// The eight decimal digits of `value` (below 10^8) as ASCII, the most significant in the lowest
// byte: the value is split into two halves of four digits, each half into two pairs, each pair
// into two digits, every split done in all lanes of the word at once (SWAR). A division by 100 or
// 10 is a multiply and a shift, exact in the range a lane holds:
//   12345678 → lanes 1234 | 5678 → 12 | 34 | 56 | 78 → 1 | 2 | 3 | ... | 8 → "12345678"
std::uint64_t eight_digits(std::uint32_t value) {
  std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
  std::uint64_t tens = ((x * 5243) >> 19) & 0x0000007F0000007FULL;  // each lane / 100
  x = tens | (x - tens * 100) << 16;
  tens = ((x * 103) >> 10) & 0x000F000F000F000FULL;  // each lane / 10
  x = tens | (x - tens * 10) << 8;
  return x + 0x3030303030303030ULL;
}

// Writes the eight bytes of `word` at `out`, the lowest first.
void store_bytes(char* out, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(word >> (8 * i));
  } else {
    std::memcpy(out, &word, 8);
  }
}

// Writes `value` in decimal at `out`, which has room for 10 bytes, and returns its end.
char* format_decimal(char* out, std::uint32_t value) {
  if (value >= 100000000) {
    const std::uint32_t high = value / 100000000;  // 1 to 42
    if (high >= 10) *out++ = static_cast<char>('0' + high / 10);
    *out++ = static_cast<char>('0' + high % 10);
    store_bytes(out, eight_digits(value % 100000000));
    return out + 8;
  }
  // The number of digits, from the bit width and one comparison (0 counts as one digit).
  constexpr std::uint32_t POWERS[] = {0,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};
  const auto width = static_cast<unsigned>(std::bit_width(value | 1));
  unsigned length = (width * 1233) >> 12;  // log10(2^width), a little low
  length += value >= POWERS[length] ? 1 : 0;
  store_bytes(out, eight_digits(value) >> (8 * (8 - length)));
  return out + length;
}

}  // namespace

namespace {

// The four digits of every number below 10000, "0000" to "9999".
struct FourDigits {
  char digits[10000][4];
};
constexpr FourDigits make_four_digits() {
  FourDigits table{};
  for (int n = 0; n < 10000; ++n) {
    table.digits[n][0] = static_cast<char>('0' + n / 1000);
    table.digits[n][1] = static_cast<char>('0' + n / 100 % 10);
    table.digits[n][2] = static_cast<char>('0' + n / 10 % 10);
    table.digits[n][3] = static_cast<char>('0' + n % 10);
  }
  return table;
}
constexpr FourDigits FOUR_DIGITS = make_four_digits();

// Writes `value` (10000 or more) at `out` as its digits above the last four, kept from the value
// before when they are the same, and the last four from a table: in a sorted list of large values
// most items so cost one division and two copies.
//   1234567, 1234890 → high 123 ("123", rendered once), then "4567" and "4890"
char* format_with_kept_high(char* out, ListItems& items, std::uint32_t value) {
  const std::uint32_t high = value / 10000;
  if (high != items.high) {
    items.high = high;
    items.high_length =
        static_cast<std::size_t>(format_decimal(items.high_digits, high) - items.high_digits);
  }
  std::memcpy(out, items.high_digits, 8);
  out += items.high_length;
  std::memcpy(out, FOUR_DIGITS.digits[value - high * 10000], 4);
  return out + 4;
}

// The last value's item, ", " and its digits, for the copies of it.
void make_item(ListItems& items) {
  if (items.item_ready) return;
  items.item[0] = ',';
  items.item[1] = ' ';
  format_decimal(items.item + 2, items.value);
  items.item_ready = true;
}

}  // namespace

char* append_list_item(char* out, ListItems& items, std::uint32_t value) {
  if (items.started && value == items.value) {
    make_item(items);
    std::memcpy(out, items.item, LIST_ITEM_BYTES);
    return out + items.length;
  }
  // A new value goes straight to `out`: its item is made only if a copy of it follows.
  char* digits = out;
  if (items.started) {
    out[0] = ',';
    out[1] = ' ';
    digits += 2;
  }
  char* end = items.keep_high && value >= 10000 ? format_with_kept_high(digits, items, value)
                                                : format_decimal(digits, value);
  items.length = static_cast<std::size_t>(end - digits) + 2;
  items.value = value;
  items.started = true;
  items.item_ready = false;
  return end;
}

char* append_list_repeats(char* out, ListItems& items, std::size_t count) {
  if (count == 0) return out;
  make_item(items);
  // One copy, then double what is written until the count is reached.
  const std::size_t total = count * items.length;
  std::memcpy(out, items.item, items.length);
  for (std::size_t done = items.length; done < total; done *= 2)
    std::memcpy(out + done, out, std::min(done, total - done));
  return out + total;
}

std::string render_list(std::span<const std::uint32_t> values) {
  std::string out = "[";
  ListItems items;
  char item[LIST_ITEM_BYTES];
  for (std::uint32_t value : values) out.append(item, append_list_item(item, items, value));
  out += ']';
  return out;
}
