// What a line typed on the Windows console becomes: the UTF-16 units of each console read turned
// into UTF-8, and the end of the input. Ctrl+Z typed at the start of a line ends the input, as a
// read of nothing does; anywhere else it is a character like another, also at the start of a
// read that goes on a line longer than one read. Plain standard C++, so that it is tested
// everywhere.
#pragma once

#include <cstddef>
#include <string>

namespace verdeel {

// Appends the UTF-16 `units` to `out` as UTF-8. A high surrogate at the very end is left in
// `carried_high` for the next call. False on a surrogate without its partner.
bool utf16_to_utf8(const char16_t* units, std::size_t count, char16_t& carried_high,
                   std::string& out);

// The typed text not yet handed out, and where the typing stands.
struct ConsoleInput {
  std::string ready;  // UTF-8, handed out from `served` on
  std::size_t served = 0;
  char16_t carried_high = 0;
  bool at_line_start = true;
  bool ended = false;
};

enum class ConsoleTake { Text, End, Invalid };

// Takes the `count` units that one console read returned, in place of what `input` held ready.
ConsoleTake take_console_read(ConsoleInput& input, const char16_t* units, std::size_t count);

}  // namespace verdeel
