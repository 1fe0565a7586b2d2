// Writing lists of numbers, "[6, 3, 2]": the one place that writes their items, their brackets
// and the copies of a repeated item, straight into the console's output room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dialogue/console.h"

namespace verdeel {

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

// The items' state once `value` was the last item written, where they were written elsewhere (as
// the list's threads write theirs): what the next write takes up.
ListItems items_after(std::uint32_t value);

// Writes `count` more copies of the last item (", value"), count * items.length bytes, and
// returns their end. There must be an item before.
char* append_list_repeats(char* out, ListItems& items, std::size_t count);

// Writes `values` as the next items at `out` and returns their end: at most
// values.size() * LIST_ITEM_BYTES bytes.
char* append_list_items(char* out, ListItems& items, std::span<const std::uint32_t> values);

// Writes `values` as one list, brackets and all, without building it whole.
void write_list(Console& console, std::span<const std::uint32_t> values);

// Writes `values` as the next items of a list whose items so far `items` wrote.
void write_list_items(Console& console, ListItems& items, std::span<const std::uint32_t> values);

// A list written a streak of equal values at a time: write_list_open, then write_list_streak for
// each streak (with the same `items`), then write_list_close.
void write_list_open(Console& console);
void write_list_streak(Console& console, ListItems& items, std::uint32_t value, std::size_t count);
void write_list_close(Console& console);

}  // namespace verdeel
