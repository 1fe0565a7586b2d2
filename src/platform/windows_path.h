// How a file name typed on Windows is given to the system. Windows limits a name by the length
// of the full path it resolves to, not by the name as typed: at 260 UTF-16 units or more it takes
// the name only in the \\?\ form, which skips its own resolving of the name. The full path comes
// from the system itself (GetFullPathNameW, which knows every rule: trailing periods and spaces,
// DOS device names in any folder, the current folder of each drive); what is decided here is
// which form to pass. Plain standard C++ over UTF-16, so that it is tested everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace verdeel {

// Full paths this long or longer need the \\?\ form (Windows' MAX_PATH).
constexpr std::size_t CLASSIC_PATH_LIMIT = 260;

// The name to give the system for `name`, whose full path the system resolves to `full`: as typed
// when `full` is shorter than CLASSIC_PATH_LIMIT, and when `name` is empty or `full` is in the
// \\?\ or \\.\ form already (a verbatim name, or a device such as \\.\CON); otherwise `full` in
// the \\?\ form (\\?\UNC\server\share\... for a network path).
std::u16string windows_system_path(std::u16string_view name, std::u16string_view full);

}  // namespace verdeel
