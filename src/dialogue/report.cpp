/*
 * Streams number lists to the console from their compact forms, streak by streak. One `ListItems`
 * runs through all the writes of a list, so that separators and repeats carry on from one write to
 * the next.
 */
#include "dialogue/report.h"

#include <cstdint>

#include "dialogue/list_in_parallel.h"
#include "dialogue/list_writer.h"

namespace verdeel {

void write_sorted_numbers(Console& console, const SortedNumbers& numbers,
                          platform::ThreadTeam& team) {
  write_list_open(console);
  ListItems items;
  // The index is the value, so walking up the counts gives ascending order without a sort.
  for (std::size_t value = 0; value < numbers.counts.size(); ++value)
    write_list_streak(console, items, static_cast<std::uint32_t>(value), numbers.counts[value]);
  // The listed values, after every counted one: a long list on the team's threads.
  if (numbers.list.size() >= PARALLEL_LIST_VALUES)
    write_list_items_in_parallel(console, items, numbers.list, team);
  else
    write_list_items(console, items, numbers.list);
  write_list_close(console);
}

void write_members(Console& console, const GroupList& list, std::size_t group) {
  write_list_open(console);
  ListItems items;
  MemberCursor cursor;
  MemberStreak streak;
  // `cursor` keeps the place in the group between calls, and `streak` is refilled by each call
  // that returns true.
  while (next_streak(list, group, cursor, streak))
    write_list_streak(console, items, streak.value, streak.count);
  write_list_close(console);
}

}  // namespace verdeel
