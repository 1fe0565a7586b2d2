// The program's one window on the operating system: standard input and output, reading a file
// by name, the system's text for an error code, and ending the process. Each build links exactly
// one implementation of this header (platform_posix.cpp or platform_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An error found while opening or reading a file, or while using standard input or output.
struct OsError {
  int code = 0;               // the system's error number
  bool name_has_nul = false;  // a file name was refused before the system was asked
};

struct ReadResult {
  std::size_t count = 0;  // bytes read; 0 without a failure means the end of the data
  bool failed = false;
  OsError error;
};

// Reads at most `capacity` bytes of standard input with one system read.
ReadResult read_stdin(char* buffer, std::size_t capacity);

// Writes all of `bytes` to standard output; returns false and sets `error` when it cannot.
bool write_stdout(std::string_view bytes, OsError& error);

// Writes `text` to standard error, ignoring failures: it only ever carries a last word.
void write_stderr(std::string_view text);

// True when standard input is a console or terminal, where a person types the answers.
bool stdin_is_interactive();

// A file open for reading.
struct File {
  std::intptr_t handle = -1;
  std::size_t size_hint = 0;  // its size when it was opened, 0 when unknown (a pipe, say)
  bool regular = false;       // a regular file, which read_file_at can read again from any offset
};

// What changes when a regular file is written: compared before and after a file is read again.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // the time of the last write, in the system's units
  std::uint64_t changed = 0;   // the time of the last change of content or attributes, where kept
  std::uint64_t identity = 0;  // the file's number on its volume
  bool operator==(const FileStamp&) const = default;
};

struct FileOpen {
  File file;
  bool failed = false;
  OsError error;
};

// Opens the file called `name` (UTF-8) for reading only, following links and letting other
// programs read, write and delete it meanwhile.
FileOpen open_file(const std::string& name);

// Reads at most `capacity` bytes of `file` with one system read.
ReadResult read_file(File file, char* buffer, std::size_t capacity);

// Reads at most `capacity` bytes of the regular file `file` from `offset`, with one system read.
// Safe to call from several threads at once; it may move the position that read_file reads from.
ReadResult read_file_at(File file, std::uint64_t offset, char* buffer, std::size_t capacity);

// The stamp of the regular file `file` now.
FileStamp file_stamp(File file);

void close_file(File file);

// Advises that the `bytes` at `memory`, a large block about to be filled, be backed by large
// pages where the system offers them to a program; nothing happens where it does not.
void prefer_large_pages(void* memory, std::size_t bytes);

// How many processors this process may run on (at least 1).
std::size_t usable_processors();

// The system's message for `error`, trailing white space removed, then " (os error N)".
std::string os_error_text(const OsError& error);

// Ends the process at once with `status`. Pending output must have been written already.
[[noreturn]] void exit_process(int status);

}  // namespace platform
