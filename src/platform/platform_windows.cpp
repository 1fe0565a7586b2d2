// The platform layer on Windows: Win32 handles, the console's wide-character interface, and
// GetLastError codes. Nothing here goes through the C runtime's streams, so no line feed is ever
// translated.
#include "platform/system_platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/text_forms.h"
#include "base/utf8.h"
#include "platform/console_input.h"
#include "platform/console_output.h"
#include "platform/windows_path.h"

namespace verdeel::platform {

namespace {

// Wide characters asked for by one console read, and written by one console write.
constexpr DWORD CONSOLE_CALL_UNITS = 8192;

// The largest piece ReadFile and WriteFile are given at once.
constexpr std::size_t FILE_CALL_BYTES = std::size_t{1} << 30;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// The UTF-16 of the system as UTF-8; wchar_t is a UTF-16 unit on Windows.
bool utf16_to_utf8(const wchar_t* units, std::size_t count, wchar_t& carried_high,
                   std::string& out) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  auto high = static_cast<char16_t>(carried_high);
  const bool valid =
      verdeel::utf16_to_utf8(reinterpret_cast<const char16_t*>(units), count, high, out);
  carried_high = static_cast<wchar_t>(high);
  return valid;
}

constexpr std::size_t MAX_NAME_UNITS = 32767;

// How many UTF-16 units the valid UTF-8 `text` takes: one for each character, two for one of four
// bytes (one beyond the Basic Multilingual Plane).
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80 ? 1 : 0;  // a character's first byte
    units += byte >= 0xF0 ? 1 : 0;
  }
  return units;
}

std::wstring utf8_to_utf16(std::string_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

OsError last_error() { return {static_cast<int>(GetLastError()), false}; }

Result<std::size_t> read_console(HANDLE handle, char* buffer, std::size_t capacity) {
  static ConsoleInput input;
  while (input.served == input.ready.size()) {
    if (input.ended) return std::size_t{0};
    wchar_t units[CONSOLE_CALL_UNITS];
    DWORD count = 0;
    if (!ReadConsoleW(handle, units, CONSOLE_CALL_UNITS, &count, nullptr)) return last_error();
    switch (take_console_read(input, reinterpret_cast<const char16_t*>(units), count)) {
      case ConsoleTake::End: return std::size_t{0};
      case ConsoleTake::Invalid: return OsError{ERROR_NO_UNICODE_TRANSLATION, false};
      case ConsoleTake::Text: break;
    }
  }
  std::size_t count = std::min(capacity, input.ready.size() - input.served);
  input.ready.copy(buffer, count, input.served);
  input.served += count;
  return count;
}

Result<void> write_console(HANDLE handle, std::string_view bytes) {
  // A character split between two writes is held back until the rest of it arrives.
  static std::string carried;
  carried.append(bytes);
  const std::size_t complete = whole_characters(carried);
  std::wstring wide = utf8_to_utf16(std::string_view(carried).substr(0, complete));
  carried.erase(0, complete);

  for (std::size_t done = 0; done < wide.size();) {
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, CONSOLE_CALL_UNITS));
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0)
      return last_error();
    done += written;
  }
  return {};
}

Result<void> write_file(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD piece = static_cast<DWORD>(std::min(bytes.size(), FILE_CALL_BYTES));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void> write_handle(HANDLE handle, std::string_view bytes) {
  return is_console(handle) ? write_console(handle, bytes) : write_file(handle, bytes);
}

// The name as the system wants it: UTF-16, and when the full path the system resolves it to
// reaches the classic path limit, that full path in the \\?\ form, which the system takes
// without the limit. A name the system cannot resolve goes as typed, and the open says why.
std::wstring system_path(const std::string& name) {
  const std::wstring wide = utf8_to_utf16(name);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  const std::u16string chosen = windows_system_path(std::u16string(wide.begin(), wide.end()),
                                                    std::u16string(full.begin(), full.end()));
  return std::wstring(chosen.begin(), chosen.end());
}

// The size, the last write time and the file index: not the change or access times, which move
// when the file is renamed or its attributes change and its content stays.
Result<FileStamp> stamp_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return last_error();
  auto join = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
  return FileStamp{join(info.nFileSizeHigh, info.nFileSizeLow),
                   join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
                   join(info.nFileIndexHigh, info.nFileIndexLow)};
}

Result<std::size_t> read_handle(HANDLE handle, char* buffer, std::size_t capacity) {
  DWORD count = 0;
  DWORD piece = static_cast<DWORD>(std::min(capacity, FILE_CALL_BYTES));
  if (!ReadFile(handle, buffer, piece, &count, nullptr)) {
    // The writing end of a pipe was closed: that is the end of input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error();
  }
  return std::size_t{count};
}

}  // namespace

Result<std::size_t> SystemPlatform::read_stdin(char* buffer, std::size_t capacity) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(handle)) return read_console(handle, buffer, capacity);
  return read_handle(handle, buffer, capacity);
}

Result<void> SystemPlatform::write_stdout(std::string_view bytes) {
  return write_handle(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void SystemPlatform::write_stderr(std::string_view text) {
  (void)write_handle(GetStdHandle(STD_ERROR_HANDLE),
                     text);  // a last word: nothing to do if it fails
}

bool SystemPlatform::stdin_is_interactive() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

Result<File> SystemPlatform::open_file(const std::string& name) {
  if (name.find('\0') != std::string::npos) return OsError{0, true};
  // No Windows name is longer than 32,767 UTF-16 units: a longer one is refused as the system
  // refuses a name too long, before it is made into UTF-16 and a full path (copies as long).
  if (utf16_length(name) > MAX_NAME_UNITS) return OsError{ERROR_FILENAME_EXCED_RANGE, false};
  // First with writing denied to every other program, so that none can write the file while it
  // is read; deleting it or renaming another file over its name, which leaves what this handle
  // reads as it was, stays allowed. Only when another program holds it open for writing is it
  // opened as they do, letting them write on, with the stamp and the hash to tell.
  const std::wstring path = system_path(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool guarded = file != INVALID_HANDLE_VALUE;
  if (!guarded && GetLastError() == ERROR_SHARING_VIOLATION)
    file = CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  File opened(*this, reinterpret_cast<std::intptr_t>(file));
  if (GetFileType(file) == FILE_TYPE_DISK) {
    opened.regular = true;
    opened.writes.guarded = guarded;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
      opened.size_hint = static_cast<std::size_t>(size.QuadPart);
    // Without a stamp to compare, nothing could tell a change: the open fails instead.
    const Result<FileStamp> stamp = stamp_of(file);
    if (!stamp.ok()) return stamp.error();
    opened.writes.stamp = stamp.value();
    // The last write time and the clock, both in 100-nanosecond units, and the time left until
    // the file has settled (two seconds more on FAT32 and exFAT drives, whose times are even).
    FILETIME clock{};
    GetSystemTimeAsFileTime(&clock);
    const std::uint64_t now = std::uint64_t{clock.dwHighDateTime} << 32 | clock.dwLowDateTime;
    const std::uint64_t left = time_until_settled(opened.writes.stamp.modified, now, 10'000'000);
    opened.writes.settled = left == 0;
    opened.writes.settles_at = GetTickCount64() + (left + 9'999) / 10'000;  // in milliseconds
  }
  return opened;
}

Result<std::size_t> SystemPlatform::read_file(const File& file, char* buffer,
                                              std::size_t capacity) {
  return read_handle(reinterpret_cast<HANDLE>(file.handle()), buffer, capacity);
}

Result<std::size_t> SystemPlatform::read_file_at(const File& file, std::uint64_t offset,
                                                 char* buffer, std::size_t capacity) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  DWORD piece = static_cast<DWORD>(std::min(capacity, FILE_CALL_BYTES));
  if (ReadFile(reinterpret_cast<HANDLE>(file.handle()), buffer, piece, &count, &at))
    return std::size_t{count};
  if (GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
  return last_error();
}

Result<FileStamp> SystemPlatform::file_stamp(const File& file) {
  return stamp_of(reinterpret_cast<HANDLE>(file.handle()));
}

// An open that denies writing holds until the handle is closed.
bool SystemPlatform::write_guard_held(const File& file) { return file.writes.guarded; }

// A handle of the same file that lets others write, and then the one that denied it closed: with
// both open for a moment, no writer can slip in between.
void SystemPlatform::release_write_guard(File& file) {
  if (!file.writes.guarded) return;
  HANDLE shared = ReOpenFile(reinterpret_cast<HANDLE>(file.handle()), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (shared == INVALID_HANDLE_VALUE) return;
  file.replace_handle(reinterpret_cast<std::intptr_t>(shared));
  file.writes.guarded = false;
}

void SystemPlatform::wait_until_settled(const File& file) {
  for (std::uint64_t now; (now = GetTickCount64()) < file.writes.settles_at;)
    Sleep(static_cast<DWORD>(file.writes.settles_at - now));
}

void SystemPlatform::close_file(std::intptr_t handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Large pages on Windows need a privilege that programs do not have by default.
void SystemPlatform::prefer_large_pages(void*, std::size_t) {}

namespace {

DWORD WINAPI run_thread(LPVOID thread) {
  auto* started = static_cast<Thread*>(thread);
  started->body(started->context);
  return 0;
}

}  // namespace

// Windows places a process's threads itself.
std::size_t SystemPlatform::current_processor() { return 0; }

// Windows makes the stack and takes it back when the thread ends. It gives each new thread of a
// process the next of its processors in turn (its ideal processor), so `processor` is not needed.
bool SystemPlatform::start_thread(Thread& thread, void (*body)(void*), void* context,
                                  std::size_t stack_bytes, std::size_t) {
  thread = {body, context, 0, nullptr, stack_bytes};
  HANDLE made = CreateThread(nullptr, stack_bytes, run_thread, &thread,
                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (made == nullptr) {
    thread = {};
    return false;
  }
  thread.handle = reinterpret_cast<std::intptr_t>(made);
  return true;
}

void SystemPlatform::join_thread(Thread& thread) {
  const auto handle = reinterpret_cast<HANDLE>(thread.handle);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  thread = {};
}

std::size_t SystemPlatform::usable_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  std::size_t count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

std::string SystemPlatform::os_error_text(const OsError& error) {
  if (error.name_has_nul) return "strings passed to WinAPI cannot contain NULs";
  std::string code = std::to_string(error.code);
  wchar_t message[2048];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error.code), 0, message, 2048, nullptr);
  if (length == 0)
    return "OS Error " + code + " (FormatMessageW() returned error " +
           std::to_string(GetLastError()) + ")";
  std::string text;
  wchar_t carried_high = 0;
  if (!utf16_to_utf8(message, length, carried_high, text) || carried_high != 0)
    return "OS Error " + code + " (FormatMessageW() returned invalid UTF-16)";
  while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return text + " (os error " + code + ")";
}

Platform& native() {
  static SystemPlatform system;
  return system;
}

}  // namespace verdeel::platform
