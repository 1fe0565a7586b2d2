/*
 * Formats each group's members straight into reserved console output, a stretch of OUTPUT_ROOM at
 * a time, and hands over what was filled with commit_output.
 */
#include "partitioning/report.h"

#include <string>

#include "dialogue/console.h"
#include "dialogue/text_forms.h"
#include "partitioning/balancer.h"

namespace {

void write_members(const GroupList& list, std::size_t group) {
  write_text("[");
  ListItems items;
  MemberCursor cursor;
  std::uint32_t value = 0;
  char* out = reserve_output(OUTPUT_ROOM);
  char* room_end = out + OUTPUT_ROOM;
  while (next_member(list, group, cursor, value)) {
    // Checked before each item, so that LIST_ITEM_ROOM is free when it is appended.
    if (room_end - out < static_cast<std::ptrdiff_t>(LIST_ITEM_ROOM)) {
      commit_output(out);
      out = reserve_output(OUTPUT_ROOM);
      room_end = out + OUTPUT_ROOM;
    }
    out = append_list_item(out, items, value);
  }
  // Commits the last, partly filled stretch before the bracket follows; an empty group commits
  // nothing and shows as [].
  commit_output(out);
  write_text("]");
}

}  // namespace

void print_report(const GroupList& list) {
  write_text(" \n\n");
  for (std::size_t group = 0; group < list.groups.size(); ++group) {
    // The total first: a total out of range stops the run before its line begins.
    std::string total_text = "   som:  ";
    append_decimal(total_text, group_total(list.groups[group]));
    total_text += '\n';
    write_members(list, group);
    write_text(total_text);
  }
}
