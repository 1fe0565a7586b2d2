// How a file name is echoed: between double quotes, with every character that would not show as
// itself written as an escape.
#pragma once

#include <string>
#include <string_view>

namespace verdeel {

// `name` (valid UTF-8) between double quotes. NUL, tab, line feed, carriage return, the double
// quote and the backslash are written as \0 \t \n \r \" \\; characters that extend a grapheme and
// characters that are not printable (controls, format characters, private use, unassigned code
// points, separators other than the space) as \u{hex}; everything else as itself.
std::string render_quoted(std::string_view name);

// The characters of `name` from `pos` on, escaped as render_quoted does, appended to `out` until
// `out` holds at least `enough` bytes or the name ends: a long name is so echoed a piece at a
// time. Returns the position of the first character not yet appended.
std::size_t append_escaped(std::string_view name, std::size_t pos, std::string& out,
                           std::size_t enough);

}  // namespace verdeel
