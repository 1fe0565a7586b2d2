// The program's one window on the operating system: standard input and output, reading a file by
// name, the system's text for an error code, and ending the process. Each build links exactly one
// implementation of this header (platform_posix.cpp or platform_windows.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// An error found while opening or reading a file, or while using standard input or output.
struct OsError {
  int code = 0;               // the system's error number
  bool name_has_nul = false;  // a file name was refused before the system was asked
};

struct StdinRead {
  std::size_t count = 0;  // bytes read; 0 without a failure means the end of input
  bool failed = false;
  OsError error;
};

// Reads at most `capacity` bytes of standard input with one system read.
StdinRead read_stdin(char* buffer, std::size_t capacity);

// Writes all of `bytes` to standard output; returns false and sets `error` when it cannot.
bool write_stdout(std::string_view bytes, OsError& error);

// Writes `text` to standard error, ignoring failures: it only ever carries a last word.
void write_stderr(std::string_view text);

struct FileContent {
  bool open_failed = false;
  bool read_failed = false;
  OsError error;      // set when opening or reading failed
  std::string bytes;  // everything read before the end of the file or a failing read
};

// Opens the file called `name` (UTF-8) for reading only, reads it whole and closes it.
FileContent read_whole_file(const std::string& name);

// The system's message for `error`, trailing white space removed, then " (os error N)".
std::string os_error_text(const OsError& error);

// Ends the process at once with `status`. Pending output must have been written already.
[[noreturn]] void exit_process(int status);

}  // namespace platform
