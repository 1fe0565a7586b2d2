// Checks the program's own resolving of file names against the system's (GetFullPathNameW) in
// the current folder, for names of every kind; prints each difference and fails on any.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows_path.h"

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

int main() {
  const char16_t* const names[] = {
      u"g.txt",
      u"data/g.txt",
      u"..\\g.txt",
      u"..\\..\\..\\..\\..\\..\\g.txt",
      u".\\a\\.\\\\b\\..\\g.txt",
      u"\\data\\g.txt",
      u"g.txt. . ",
      u"a. \\g.txt",
      u"map\\",
      u"..",
      u"C:\\x\\..\\y\\g.txt",
      u"c:/x/./g.txt",
      u"\\\\server\\share\\map\\g.txt",
      u"//server/share/../g.txt",
  };
  wchar_t current[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, current);
  const std::u16string folder(current, current + length);
  int differences = 0;
  for (const char16_t* name : names) {
    const std::wstring wide(name, name + std::char_traits<char16_t>::length(name));
    wchar_t full[MAX_PATH * 4];
    const DWORD size = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
    const std::u16string system(full, full + size);
    const std::u16string ours = full_windows_path(name, folder);
    if (ours != system) {
      std::printf("%s: the system resolves it to %s, the program to %s\n", narrow(name).c_str(),
                  narrow(system).c_str(), narrow(ours).c_str());
      ++differences;
    }
  }
  std::printf("%d differences in %d names\n", differences,
              static_cast<int>(sizeof names / sizeof names[0]));
  return differences == 0 ? 0 : 1;
}
