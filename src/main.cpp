// verdeel: reads a file of whole numbers, asks into how many groups to divide them, and places
// the numbers largest first into the group with the smallest total.
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "groups/balancer.h"
#include "dialogue/group_count.h"
#include "numbers/number_file.h"
#include "dialogue/report.h"

namespace {

[[noreturn]] void run_dialogue() {
  // What the run is doing, for the message when memory runs out: a numbers file can be larger
  // than the memory there is (or endless, like /dev/zero).
  const char* step = "reading the file name";
  try {
    write_text("Vul bestandsnaam in: \n");
    platform::File file = read_input_file();
    step = "reading the numbers file";
    LoadedNumbers loaded = parse_numbers(file);
    step = "sorting the numbers";
    SortedNumbers numbers = sort_loaded(std::move(loaded));

    step = "showing the numbers";
    write_text("getallen:  ");
    print_numbers(numbers);
    write_text("\n");
    const std::uint64_t count = numbers.count;
    if (count == 0) fatal_stop(" bestand is leeg!");

    step = "reading the group count";
    const std::uint64_t group_count = ask_group_count(count);
    step = "dividing the numbers";
    const GroupList groups = assign_numbers(std::move(numbers), group_count);
    step = "showing the groups";
    print_report(groups);

    write_text(" \nDruk een toets om af te sluiten\n\n");
    wait_for_key();
    exit_run();
  } catch (const std::bad_alloc&) {
    // Everything the run held is released by now, so there is memory for the message and the
    // pause.
    stop_failed_run(std::string("out of memory while ") + step);
  }
}

}  // namespace

int main() { run_dialogue(); }
