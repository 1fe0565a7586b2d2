// The one way a handled failure ends the run.
#pragma once

#include <initializer_list>
#include <string_view>

// Writes "\n " + message + "\n\n" and " Druk een toets om af te sluiten\n", waits for one byte
// of input and ends the process with EXIT_STATUS. The message may come in parts, written one
// after the other, so that a long one (a line of input in it, say) is never copied whole.
[[noreturn]] void fatal_stop(std::initializer_list<std::string_view> message);
[[noreturn]] inline void fatal_stop(std::string_view message) { fatal_stop({message}); }
