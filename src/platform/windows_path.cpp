#include "platform/windows_path.h"

namespace verdeel {

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// \\?\ (verbatim) and \\.\ (devices): names the system takes as they are.
bool is_verbatim_or_device(std::u16string_view path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == u'?' || path[2] == u'.') && is_separator(path[3]);
}

bool is_network_path(std::u16string_view path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

}  // namespace

std::u16string windows_system_path(std::u16string_view name, std::u16string_view full) {
  if (name.empty() || full.size() < CLASSIC_PATH_LIMIT || is_verbatim_or_device(full))
    return std::u16string(name);
  std::u16string verbatim = u"\\\\?\\";
  if (is_network_path(full)) {
    verbatim += u"UNC";  // \\server\share becomes \\?\UNC\server\share
    // Drops one of the two leading separators; the other stays to part UNC from the server:
    // \\server\share leaves \server\share.
    full.remove_prefix(1);
  }
  verbatim += full;
  return verbatim;
}

}  // namespace verdeel
