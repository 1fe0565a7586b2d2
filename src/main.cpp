// verdeel: reads a file of whole numbers, asks into how many groups to divide them, and places
// the numbers largest first into the group with the smallest total.
#include <cstdint>
#include <utility>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "partitioning/balancer.h"
#include "partitioning/group_count.h"
#include "partitioning/number_file.h"
#include "partitioning/report.h"

namespace {

[[noreturn]] void run_dialogue() {
  write_text("Vul bestandsnaam in: \n");
  platform::File file = read_input_file();
  NumberList numbers = parse_numbers(file);

  write_text("getallen:  ");
  write_list(numbers);
  write_text("\n");
  const std::uint64_t count = numbers.size();
  if (count == 0) fatal_stop(" bestand is leeg!");

  const std::uint64_t group_count = ask_group_count(count);
  const GroupList groups = assign_numbers(std::move(numbers), group_count);
  print_report(groups);

  write_text(" \nDruk een toets om af te sluiten\n\n");
  wait_for_key();
  exit_run();
}

}  // namespace

int main() { run_dialogue(); }
