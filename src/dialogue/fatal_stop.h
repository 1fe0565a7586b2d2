// The one way a handled failure ends the run.
#pragma once

#include <string_view>

// Writes "\n " + message + "\n\n" and " Druk een toets om af te sluiten\n", waits for one byte
// of input and ends the process with EXIT_STATUS.
[[noreturn]] void fatal_stop(std::string_view message);
