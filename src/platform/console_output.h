// What is written to the Windows console: UTF-8 that arrives a write at a time, turned into UTF-16
// for the console only in whole characters. Plain standard C++, so that it is tested everywhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace verdeel {

// How many leading bytes of `bytes` end on the end of a character: all of them, or those before
// a character that the last bytes only begin (one of two, three or four bytes cut off), which
// waits for the rest in the next write.
std::size_t whole_characters(std::string_view bytes);

}  // namespace verdeel
