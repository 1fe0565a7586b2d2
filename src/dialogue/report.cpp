#include "dialogue/report.h"

#include <cstdint>

#include "dialogue/list_writer.h"

namespace verdeel {

void write_sorted_numbers(Console& console, const SortedNumbers& numbers) {
  if (numbers.counts.empty()) {
    write_list(console, numbers.list);
    return;
  }
  write_list_open(console);
  ListItems items;
  for (std::size_t value = 0; value < numbers.counts.size(); ++value)
    write_list_streak(console, items, static_cast<std::uint32_t>(value), numbers.counts[value]);
  write_list_items(console, items, numbers.list);  // the large values, after every counted one
  write_list_close(console);
}

void write_members(Console& console, const GroupList& list, std::size_t group) {
  write_list_open(console);
  ListItems items;
  MemberCursor cursor;
  MemberStreak streak;
  while (next_streak(list, group, cursor, streak))
    write_list_streak(console, items, streak.value, streak.count);
  write_list_close(console);
}

}  // namespace verdeel
