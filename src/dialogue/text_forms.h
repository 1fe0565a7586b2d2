// The text forms the whole program shares: white space, unsigned numbers and number lists. These
// functions only compute; they never write to the console or end the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// True for the 25 characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` (UTF-8) without the white space at both ends.
std::string_view trim_white_space(std::string_view text);

enum class ParseFailure { None, Empty, InvalidDigit, PosOverflow };

struct ParsedNumber {
  std::uint64_t value = 0;
  ParseFailure failure = ParseFailure::None;
};

// Parses an optional "+" and decimal digits into a value of `bits` (32 or 64) bits. White space
// is not skipped. The first failing position decides the failure.
ParsedNumber parse_unsigned(std::string_view text, int bits);

// "cannot parse integer from empty string" and its kin.
std::string_view parse_error_text(ParseFailure failure);

// Appends `value` in plain decimal.
void append_decimal(std::string& out, std::uint64_t value);

// "[6, 3, 2]"; "[]" for no values.
std::string render_list(std::span<const std::uint32_t> values);

// Renders the items of a list one at a time, straight into an output buffer: "6", then ", 3",
// ", 2". The brackets are the caller's. A value equal to the one before is copied, not rendered
// again, since sorted lists are full of streaks.
struct ListItems {
  char item[16] = {};       // ", " and the digits of the last value, once a repeat needs them
  std::size_t length = 0;   // of ", " and the digits of the last value
  std::uint32_t value = 0;  // the last value
  bool started = false;     // an item has been written
  bool item_ready = false;  // `item` holds the last value's item
  // Whether to keep the digits of the last value above its last four: set for a sorted list whose
  // values are close together, which changes them only every few values. Then those digits, and
  // that value / 10000 (~0 for none yet).
  bool keep_high = false;
  char high_digits[8] = {};
  std::size_t high_length = 0;
  std::uint32_t high = ~std::uint32_t{0};
};

// Room `out` must have for one item: always this much, though an item takes at most 12 bytes.
constexpr std::size_t LIST_ITEM_BYTES = sizeof(ListItems::item);

// Writes the next item at `out` and returns its end.
char* append_list_item(char* out, ListItems& items, std::uint32_t value);

// Writes `count` more copies of the last item (", value"), count * items.length bytes, and
// returns their end. There must be an item before.
char* append_list_repeats(char* out, ListItems& items, std::size_t count);
