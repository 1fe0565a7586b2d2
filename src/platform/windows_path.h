// How a file name typed on Windows is given to the system. Windows limits a name by the length
// of the full path it resolves to (the current folder and the name), not by the name as typed:
// at 260 UTF-16 units or more it takes the name only in the \\?\ form, which skips its own
// resolving of the name. Plain standard C++ over UTF-16, so that it is tested everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Full paths this long or longer need the \\?\ form (Windows' MAX_PATH).
constexpr std::size_t CLASSIC_PATH_LIMIT = 260;

// The full path that `name` resolves to in the folder `current` (itself a full path, such as
// C:\Users\an or \\server\share\map), by the rules Windows resolves names with: / is \, runs of
// separators are one, . and .. segments are taken away (never above the root), trailing dots and
// spaces of the last segment are dropped, and a drive letter keeps its case. C:\x and
// \\server\share\x are absolute; \x is on the root of the current folder's drive; C:x is in the
// current folder when that is on C: and on the root of C: otherwise. A name in the \\?\ form is
// returned as it is.
std::u16string full_windows_path(std::u16string_view name, std::u16string_view current);

// The name to give the system for `name` typed in the folder `current`: as typed when its full
// path is shorter than CLASSIC_PATH_LIMIT, when it is empty and when it is in the \\?\ form
// already; otherwise its full path in the \\?\ form (\\?\UNC\server\share\... for a network
// path).
std::u16string windows_system_path(std::u16string_view name, std::u16string_view current);
