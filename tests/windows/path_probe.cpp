// Checks which file the program opens for names of every kind against the file the system itself
// opens for them. Two folders hold the same files: a short one, where every name is passed as
// typed, and one whose full path is 256 units long, where most names reach the classic path
// limit and go to the system in the \\?\ form. In the short folder the system opens each name as
// typed, and that is what the program must open, in both folders. Prints each difference and
// fails on any.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/windows_path.h"

using namespace verdeel;  // the program under test

namespace {

constexpr std::size_t DEEP_FOLDER_UNITS = 256;
const wchar_t* const ROOT_FILE = L"verdeel-path-probe.txt";  // on the root of the drive

// The files of each folder, by their names there; the folders a, x and x\y hold them.
const wchar_t* const FILES[] = {L"g.txt", L"a\\b", L"a\\g.txt", L"x\\y\\g.txt"};

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring verbatim(const std::wstring& full) { return L"\\\\?\\" + full; }

HANDLE open_as_typed(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a handle refers to: a file by its volume and index, a character device, or the error of
// an open that failed.
std::string identify(HANDLE handle, DWORD error) {
  if (handle == INVALID_HANDLE_VALUE) return "error " + std::to_string(error);
  std::string what;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) == FILE_TYPE_CHAR)
    what = "a device";
  else if (GetFileInformationByHandle(handle, &info))
    what = "file " + std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow);
  else
    what = "a handle of no file";
  CloseHandle(handle);
  return what;
}

// A folder with the files, and what each of them is called in it.
struct Folder {
  std::wstring path;
  std::map<std::string, std::wstring> names;  // identity -> name in the folder
};

bool make_folder(const std::wstring& path) {
  return CreateDirectoryW(verbatim(path).c_str(), nullptr) ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

bool make_file(const std::wstring& full) {
  HANDLE file = CreateFileW(verbatim(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, "1 2\n", 4, &written, nullptr);
  CloseHandle(file);
  return true;
}

bool fill(Folder& folder) {
  for (const wchar_t* sub : {L"\\a", L"\\x", L"\\x\\y"})
    if (!make_folder(folder.path + sub)) return false;
  for (const wchar_t* name : FILES) {
    if (!make_file(folder.path + L"\\" + name)) return false;
    folder.names[identify(open_as_typed(verbatim(folder.path + L"\\" + name)), 0)] = name;
  }
  return true;
}

// The name of what `handle` refers to, in `folder` where it is one of its files.
std::string describe(const Folder& folder, const std::string& identity) {
  auto found = folder.names.find(identity);
  return found == folder.names.end() ? identity : "the folder's " + narrow(found->second);
}

std::string opened_by_the_program(const Folder& folder, const std::wstring& name) {
  const platform::Result<platform::File> opened = platform::native().open_file(narrow(name));
  if (!opened.ok()) return "error " + std::to_string(opened.error().code);
  return describe(folder, identify(reinterpret_cast<HANDLE>(opened.value().handle()), 0));
}

std::string opened_by_the_system(const Folder& folder, const std::wstring& name) {
  HANDLE handle = open_as_typed(name);
  const DWORD error = GetLastError();
  return describe(folder, identify(handle, error));
}

std::wstring replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  for (std::size_t at; (at = text.find(from)) != std::wstring::npos;)
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring root = std::wstring(temp) + L"verdeel-path-probe";
  Folder shallow{root + L"\\s", {}};
  Folder deep{root + L"\\d", {}};
  bool made = make_folder(root) && make_folder(shallow.path) && make_folder(deep.path);
  while (made && deep.path.size() < DEEP_FOLDER_UNITS) {
    const std::size_t room = DEEP_FOLDER_UNITS - deep.path.size() - 1;
    deep.path += L"\\" + std::wstring(room > 100 ? (room > 150 ? 100 : room - 50) : room, L'd');
    made = make_folder(deep.path);
  }
  wchar_t drive[MAX_PATH];
  GetFullPathNameW((root + L"\\..\\..\\..\\..\\..\\..\\..\\..").c_str(), MAX_PATH, drive, nullptr);
  made = made && fill(shallow) && fill(deep) && make_file(std::wstring(drive) + ROOT_FILE);
  if (!made) {
    std::printf("could not make the folders of the probe under %s\n", narrow(root).c_str());
    return 1;
  }

  std::wstring above_root;  // "..\" sixty times
  for (int i = 0; i < 60; ++i) above_root += L"..\\";
  // {cwd} is the folder the name is typed in, {path} its path without the drive, {leaf} the last
  // segment of its path.
  const std::vector<std::wstring> names = {
      L"g.txt",
      L"a\\b",
      L"a/b",
      L"./a/b",
      L"a\\\\b",
      L"a.\\b",
      L"a.\\.\\b",
      L"a..\\b",
      L"a\\...\\b",
      L"a\\.\\.\\b",
      L"a\\b.",
      L"a\\b..",
      L"a\\b . .",
      L"g.txt   ",
      L"a \\b",
      L"a. \\b",
      L"a\\",
      L"a",
      L".",
      L"x\\y\\..\\..\\g.txt",
      L"x\\y\\..\\..\\a\\b",
      L"x\\..\\a\\..\\g.txt",
      L"a\\b\\..\\..\\g.txt",
      L"..\\{leaf}\\g.txt",
      L"..\\{leaf}\\a.\\b",
      above_root + ROOT_FILE,
      above_root + L"{path}\\g.txt",
      std::wstring(L"\\") + ROOT_FILE,
      std::wstring(L"/") + ROOT_FILE,
      L"C:g.txt",
      L"c:a\\b",
      L"C:..\\{leaf}\\g.txt",
      L"{cwd}\\g.txt",
      L"{cwd}/a/b",
      L"{cwd}\\x\\y\\..\\..\\a.\\b",
      L"\\\\?\\{cwd}\\g.txt",
      L"\\\\?\\{cwd}\\a\\b",
      L"\\\\?\\{cwd}\\a.\\b",
      L"\\\\.\\{cwd}\\g.txt",
      L"NUL",
      L"nul.txt",
      L"a\\nul",
      L"a\\NUL.txt",
      L"a.\\nul",
      L"x\\y\\nul   ",
      L"a\\CON",
      L"a\\con.txt",
      L"\\\\server\\share\\g.txt",
      L"//server/share/../g.txt",
      L"\\\\server\\share\\" + std::wstring(300, L'n'),
      L"ontbreekt.txt",
      L"ontbreekt\\g.txt",
      L"",
  };
  int differences = 0;
  int verbatim_names = 0;
  for (const std::wstring& typed : names) {
    std::string system_answer;
    for (const Folder* folder : {&shallow, &deep}) {
      if (!SetCurrentDirectoryW(folder->path.c_str())) {
        std::printf("cannot go to the folder %s\n", narrow(folder->path).c_str());
        return 1;
      }
      const std::wstring leaf = folder->path.substr(folder->path.rfind(L'\\') + 1);
      const std::wstring name =
          replace(replace(replace(typed, L"{cwd}", folder->path), L"{leaf}", leaf), L"{path}",
                  folder->path.substr(3));
      wchar_t full[4 * MAX_PATH];
      const DWORD length = GetFullPathNameW(name.c_str(), 4 * MAX_PATH, full, nullptr);
      if (length >= CLASSIC_PATH_LIMIT && length < 4 * MAX_PATH) ++verbatim_names;
      if (folder == &shallow) system_answer = opened_by_the_system(*folder, name);
      const std::string program_answer = opened_by_the_program(*folder, name);
      if (program_answer != system_answer) {
        std::printf("%s in the %s folder: the system opens %s, the program %s\n",
                    narrow(typed).c_str(), folder == &shallow ? "short" : "deep",
                    system_answer.c_str(), program_answer.c_str());
        ++differences;
      }
    }
  }
  std::printf(
      "%d differences in %d names, each typed in two folders (%d times at the limit or "
      "past it)\n",
      differences, static_cast<int>(names.size()), verbatim_names);
  return differences == 0 && verbatim_names >= 20 ? 0 : 1;
}
