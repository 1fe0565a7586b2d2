#include "dialogue/list_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/words.h"
#include "dialogue/console.h"

namespace verdeel {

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

// Writes `value` in decimal at `out`, which has room for 10 bytes, and returns its end.
char* format_decimal(char* out, std::uint32_t value) {
  if (value >= 100000000) {
    const std::uint32_t high = value / 100000000;  // 1 to 42
    if (high >= 10) *out++ = static_cast<char>('0' + high / 10);
    *out++ = static_cast<char>('0' + high % 10);
    store_word(out, eight_digits(value % 100000000));
    return out + 8;
  }
  // The number of digits, from the bit width and one comparison (0 counts as one digit).
  constexpr std::uint32_t POWERS[] = {0,      10,      100,      1000,     10000,
                                      100000, 1000000, 10000000, 100000000};
  const auto width = static_cast<unsigned>(std::bit_width(value | 1));
  unsigned length = (width * 1233) >> 12;  // log10(2^width), a little low
  length += value >= POWERS[length] ? 1 : 0;
  store_word(out, eight_digits(value) >> (8 * (8 - length)));
  return out + length;
}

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

// Writes `value` (below 10000) at `out` from the table, and returns its end: its length from three
// comparisons, and four bytes copied from where its digits start in its entry (and run on into the
// next entry, or past the last digit, which the item's room takes):
//   value 42 → entry "0042", length 2 → "42" and two bytes of the entry for 43, "00"
// A table lookup with a branch-free length, for lists of small values that are not sorted (the
// numbers before a bad token).
// REQUIRES: value < 10000; `out` has room for 4 bytes.
// Guarded by the row "a bad token after its last number" of bench/run_bench.py.
char* format_small(char* out, std::uint32_t value) {
  const std::size_t length = 1 + static_cast<std::size_t>(value >= 10) +
                             static_cast<std::size_t>(value >= 100) +
                             static_cast<std::size_t>(value >= 1000);
  std::memcpy(out, &FOUR_DIGITS.digits[value][4 - length], 4);
  return out + length;
}

// The last value's item, ", " and its digits, for the copies of it.
void make_item(ListItems& items) {
  if (items.item_ready) return;
  items.item[0] = ',';
  items.item[1] = ' ';
  items.length = static_cast<std::size_t>(format_decimal(items.item + 2, items.value) - items.item);
  items.item_ready = true;
}

}  // namespace

ListItems items_after(std::uint32_t value) {
  ListItems items;
  items.started = true;
  items.value = value;
  make_item(items);
  return items;
}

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
  char* end = value < 10000     ? format_small(digits, value)
              : items.keep_high ? format_with_kept_high(digits, items, value)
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

void write_list_streak(Console& console, ListItems& items, std::uint32_t value, std::size_t count) {
  if (count == 0) return;
  console.output_written(append_list_item(console.output_room(LIST_ITEM_BYTES), items, value));
  // The rest of the streak copies the item just written, in pieces as large as the buffer takes.
  for (std::size_t left = count - 1; left > 0;) {
    std::size_t piece = std::min(left, OUTPUT_RESERVE_BYTES / items.length);
    console.output_written(
        append_list_repeats(console.output_room(piece * items.length), items, piece));
    left -= piece;
  }
}

void write_list_open(Console& console) { console.write("["); }

void write_list_close(Console& console) { console.write("]"); }

namespace {

// Sorted values a few thousand apart or closer share their digits above the last four with the
// values around them (in any other list this only costs time).
void choose_kept_high(ListItems& items, std::span<const std::uint32_t> values) {
  constexpr std::uint32_t CLOSE = 2500;
  items.keep_high = values.size() > 1 && (values.back() - values.front()) / values.size() < CLOSE;
}

// A streak of one value this long (in a sorted list) is copied, not written item by item.
constexpr std::size_t LONG_STREAK = 64;

bool long_streak_at(std::span<const std::uint32_t> values, std::size_t i) {
  return i + LONG_STREAK < values.size() && values[i + LONG_STREAK] == values[i];
}

// Writes the items of values[i], values[i + 1], ... while they are below 10000 and start no long
// streak, and `out` has not passed `last`, and returns the index of the first it did not write.
// A list of small values that is not sorted (the numbers before a bad token) is written so: each
// item ", " and its digits from the table, with nothing of the items' state kept but at the end
// (a value equal to the one before is written, not copied: the bytes are the same).
// REQUIRES: an item was written before (items.started); room for LIST_ITEM_BYTES past `last`.
// Guarded by the row "a bad token after its last number" of bench/run_bench.py.
std::size_t append_small_items(char*& out, const char* last, ListItems& items,
                               std::span<const std::uint32_t> values, std::size_t i) {
  const std::size_t first = i;
  char* at = out;
  for (; i < values.size() && at <= last; ++i) {
    const std::uint32_t value = values[i];
    if (value >= 10000 || long_streak_at(values, i)) break;
    at[0] = ',';
    at[1] = ' ';
    at = format_small(at + 2, value);
  }
  if (i > first) {
    items.value = values[i - 1];
    items.item_ready = false;  // its item and length are made if a copy of it follows
  }
  out = at;
  return i;
}

// Writes the items of values[i], values[i + 1], ... while they are 10000 or more and each differs
// from the one before, and `out` has not passed `last`, and returns the index of the first it did
// not write. A sorted list of values close together (items.keep_high) is written so: ", ", the
// digits above the last four, kept from the value before (format_with_kept_high), and the last
// four from the table, with nothing of the items' state kept but at the end. A value equal to
// the one before goes back to the caller, which copies its item, or a long streak of it.
//   ..., 1234567 then 1234890 → ", " "123" "4890" (the high 123 kept from 1234567)
// REQUIRES: an item was written before (items.started) and items.keep_high; room for
// LIST_ITEM_BYTES past `last`.
// Guarded by the row "10M values below 2^32" of bench/run_bench.py.
std::size_t append_close_items(char*& out, const char* last, ListItems& items,
                               std::span<const std::uint32_t> values, std::size_t i) {
  const std::size_t first = i;
  std::uint32_t before = items.value;
  char* at = out;
  for (; i < values.size() && at <= last; ++i) {
    const std::uint32_t value = values[i];
    if (value < 10000 || value == before) break;
    before = value;
    at[0] = ',';
    at[1] = ' ';
    at = format_with_kept_high(at + 2, items, value);
  }
  if (i > first) {
    items.value = before;
    items.item_ready = false;  // its item and length are made if a copy of it follows
  }
  out = at;
  return i;
}

// The items of `values` at `out`, and with SMALL_RUNS each run of values below 10000 from the
// table (append_small_items): the values before a bad token, which are in file order. A sorted
// list of large values goes without, since the test for a run costs each of its items (its
// threads took 258 against 284 ms without it for 10M values below 2^32 on two processors).
template <bool SMALL_RUNS>
char* append_items(char* out, ListItems& items, std::span<const std::uint32_t> values) {
  // No item takes more than LIST_ITEM_BYTES, so the room ends nowhere before the last.
  const char* const last = out + values.size() * LIST_ITEM_BYTES;
  for (std::size_t i = 0; i < values.size();) {
    if (long_streak_at(values, i)) {
      std::size_t streak = 1;
      while (i + streak < values.size() && values[i + streak] == values[i]) ++streak;
      out = append_list_repeats(append_list_item(out, items, values[i]), items, streak - 1);
      i += streak;
    } else if (SMALL_RUNS && items.started && values[i] < 10000) {
      i = append_small_items(out, last, items, values, i);
    } else if (items.keep_high && items.started && values[i] >= 10000 && values[i] != items.value) {
      i = append_close_items(out, last, items, values, i);
    } else {
      out = append_list_item(out, items, values[i++]);
    }
  }
  return out;
}

}  // namespace

char* append_list_items(char* out, ListItems& items, std::span<const std::uint32_t> values) {
  choose_kept_high(items, values);
  // A list that starts and ends below 10000 is no sorted list of large values.
  if (!values.empty() && values.front() < 10000 && values.back() < 10000)
    return append_items<true>(out, items, values);
  return append_items<false>(out, items, values);
}

void write_list_items(Console& console, ListItems& items, std::span<const std::uint32_t> values) {
  choose_kept_high(items, values);
  // Items straight into the buffer, OUTPUT_RESERVE_BYTES at a time; a long streak of one value (in
  // a sorted list) is copied by write_list_streak in large pieces instead.
  for (std::size_t i = 0; i < values.size();) {
    char* out = console.output_room(OUTPUT_RESERVE_BYTES);
    const char* const last = out + OUTPUT_RESERVE_BYTES - LIST_ITEM_BYTES;
    while (i < values.size() && out <= last && !long_streak_at(values, i)) {
      if (items.started && values[i] < 10000)
        i = append_small_items(out, last, items, values, i);
      else if (items.keep_high && items.started && values[i] != items.value)
        i = append_close_items(out, last, items, values, i);
      else
        out = append_list_item(out, items, values[i++]);
    }
    console.output_written(out);
    if (long_streak_at(values, i)) {
      std::size_t streak = 1;
      while (i + streak < values.size() && values[i + streak] == values[i]) ++streak;
      write_list_streak(console, items, values[i], streak);
      i += streak;
    }
  }
}

void write_list(Console& console, std::span<const std::uint32_t> values) {
  write_list_open(console);
  ListItems items;
  write_list_items(console, items, values);
  write_list_close(console);
}

}  // namespace verdeel
