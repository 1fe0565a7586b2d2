// How a file name is echoed: between double quotes, with every character that would not show as
// itself written as an escape.
#pragma once

#include <string>
#include <string_view>

// `name` (valid UTF-8) between double quotes. NUL, tab, line feed, carriage return, the double
// quote and the backslash are written as \0 \t \n \r \" \\; characters that extend a grapheme and
// characters that are not printable (controls, format characters, private use, unassigned code
// points, separators other than the space) as \u{hex}; everything else as itself.
std::string render_quoted(std::string_view name);
