#include "dialogue/report.h"

#include <string>

#include "dialogue/console.h"
#include "dialogue/list_writer.h"
#include "base/text_forms.h"
#include "numbers/number_text.h"
#include "groups/balancer.h"

namespace {

void write_members(const GroupList& list, std::size_t group) {
  write_list_open();
  ListItems items;
  MemberCursor cursor;
  MemberStreak streak;
  while (next_streak(list, group, cursor, streak))
    write_list_streak(items, streak.value, streak.count);
  write_list_close();
}

}  // namespace

void print_numbers(const SortedNumbers& numbers) {
  if (numbers.counts.empty()) {
    write_list(numbers.list);
    return;
  }
  write_list_open();
  ListItems items;
  for (std::size_t value = 0; value < numbers.counts.size(); ++value)
    write_list_streak(items, static_cast<std::uint32_t>(value), numbers.counts[value]);
  write_list_close();
}

void print_report(const GroupList& list) {
  write_text(" \n\n");
  for (std::size_t group = 0; group < list.totals.size(); ++group) {
    // The total first: a total out of range stops the run before its line begins.
    std::string total_text = "   som:  ";
    append_decimal(total_text, group_total(list.totals[group]));
    total_text += '\n';
    write_members(list, group);
    write_text(total_text);
  }
}
