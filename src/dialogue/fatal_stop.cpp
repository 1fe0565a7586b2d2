#include "dialogue/fatal_stop.h"

#include <string>

#include "dialogue/console.h"

void fatal_stop(std::string_view message) {
  std::string text = "\n ";
  text.append(message);
  text.append("\n\n");
  write_text(text);
  write_text(" Druk een toets om af te sluiten\n");
  wait_for_key();
  exit_run();
}
