#include "partitioning/report.h"

#include <string>

#include "dialogue/console.h"
#include "dialogue/text_forms.h"
#include "partitioning/balancer.h"

void print_report(const GroupList& groups) {
  write_text(" \n\n");
  for (const Group& group : groups) {
    // The total first: a total out of range stops the run before its line begins.
    std::string total_text = "   som:  ";
    append_decimal(total_text, group_total(group));
    total_text += '\n';
    write_list(group.members);
    write_text(total_text);
  }
}
