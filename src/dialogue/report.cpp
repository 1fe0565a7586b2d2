#include "dialogue/report.h"

#include <cstdint>

#include "dialogue/list_writer.h"

void write_sorted_numbers(Console& console, const SortedNumbers& numbers) {
  if (numbers.counts.empty()) {
    write_list(console, numbers.list);
    return;
  }
  write_list_open(console);
  ListItems items;
  for (std::size_t value = 0; value < numbers.counts.size(); ++value)
    write_list_streak(console, items, static_cast<std::uint32_t>(value), numbers.counts[value]);
  // The large values, which follow every counted one.
  const NumberList& large = numbers.list;
  for (std::size_t i = 0, next = 0; i < large.size(); i = next) {
    while (next < large.size() && large[next] == large[i]) ++next;
    write_list_streak(console, items, large[i], next - i);
  }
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
