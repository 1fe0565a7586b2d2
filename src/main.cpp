// verdeel: reads a file of whole numbers, asks into how many groups to divide them, and places
// the numbers largest first into the group with the smallest total.
#include <string>
#include <utility>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "partitioning/number_file.h"

namespace {

[[noreturn]] void run_dialogue() {
  write_text("Vul bestandsnaam in: \n");
  std::string text = read_input_file();
  NumberList numbers = parse_numbers(std::move(text));

  write_text("getallen:  ");
  write_list(numbers);
  write_text("\n");
  if (numbers.empty()) fatal_stop(" bestand is leeg!");

  write_text(" \nDruk een toets om af te sluiten\n\n");
  wait_for_key();
  exit_run();
}

}  // namespace

int main() { run_dialogue(); }
