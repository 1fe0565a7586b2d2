#include "platform/windows_path.h"

#include <vector>

namespace {

constexpr std::u16string_view VERBATIM = u"\\\\?\\";

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

char16_t upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// "C:" for a name that starts with a drive letter and a colon, and "" otherwise.
std::u16string_view drive_of(std::u16string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == u':' ? path.substr(0, 2)
                                                                         : std::u16string_view{};
}

bool is_unc(std::u16string_view path) {
  return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// A full path split into its root ("C:" or "\\server\share") and the text after it.
struct Rooted {
  std::u16string root;
  std::u16string_view rest;
};

Rooted split_root(std::u16string_view path) {
  if (is_unc(path)) {
    // \\server\share: the first two segments after the double separator.
    std::size_t end = 2;
    for (int segment = 0; segment < 2; ++segment) {
      while (end < path.size() && is_separator(path[end])) ++end;
      while (end < path.size() && !is_separator(path[end])) ++end;
    }
    std::u16string root = u"\\\\";
    for (char16_t c : path.substr(2, end - 2)) root += is_separator(c) ? u'\\' : c;
    return {root, path.substr(end)};
  }
  std::u16string_view drive = drive_of(path);
  return {std::u16string(drive.empty() ? u"C:" : drive), path.substr(drive.size())};
}

// Adds the segments of `text` to `segments`, taking . and .. away.
void add_segments(std::vector<std::u16string>& segments, std::u16string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::u16string_view segment = text.substr(start, end - start);
    if (segment == u"..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != u".") {
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
}

}  // namespace

std::u16string full_windows_path(std::u16string_view name, std::u16string_view current) {
  if (name.starts_with(VERBATIM)) return std::u16string(name);

  Rooted base = split_root(current);
  std::vector<std::u16string> segments;
  std::u16string_view rest;
  const std::u16string_view drive = drive_of(name);
  if (is_unc(name) || (!drive.empty() && name.size() > 2 && is_separator(name[2]))) {
    base = split_root(name);  // absolute: nothing of the current folder
    rest = base.rest;
  } else if (!drive.empty()) {
    // C:x: in the current folder when that is on the same drive, on that drive's root otherwise.
    if (upper(drive[0]) == upper(base.root[0]) && base.root[1] == u':')
      add_segments(segments, base.rest);
    else
      base.root = std::u16string(drive);
    rest = name.substr(2);
  } else if (!name.empty() && is_separator(name[0])) {
    rest = name;  // on the root of the current folder's drive
  } else {
    add_segments(segments, base.rest);
    rest = name;
  }
  add_segments(segments, rest);

  // Windows drops trailing dots and spaces of the last segment, unless the name ends in a
  // separator.
  const bool ends_in_separator = !rest.empty() && is_separator(rest.back());
  if (!segments.empty() && !ends_in_separator) {
    std::u16string& last = segments.back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
    if (last.empty()) segments.pop_back();
  }

  std::u16string full = base.root;
  for (const std::u16string& segment : segments) full += u'\\' + segment;
  if (segments.empty() || ends_in_separator) full += u'\\';
  return full;
}

std::u16string windows_system_path(std::u16string_view name, std::u16string_view current) {
  if (name.empty() || name.starts_with(VERBATIM)) return std::u16string(name);
  const std::u16string full = full_windows_path(name, current);
  if (full.size() < CLASSIC_PATH_LIMIT) return std::u16string(name);
  std::u16string verbatim(VERBATIM);
  if (is_unc(full)) verbatim += u"UNC";  // \\server\share becomes \\?\UNC\server\share
  verbatim.append(full, is_unc(full) ? 1 : 0);
  return verbatim;
}
