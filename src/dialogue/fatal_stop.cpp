/*
 * Shows the message part by part, then holds the run open until a key arrives.
 */
#include "dialogue/fatal_stop.h"

#include "dialogue/console.h"

void fatal_stop(std::initializer_list<std::string_view> message) {
  write_text("\n ");
  for (std::string_view part : message) write_text(part);
  write_text("\n\n");
  write_text(" Druk een toets om af te sluiten\n");
  wait_for_key();
  exit_run();
}
