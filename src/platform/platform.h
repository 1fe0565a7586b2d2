// The program's one window on the operating system: standard input and output, reading a file
// by name, threads, and the system's text for an error code. The dialogue is given a Platform:
// the system's own (native(): platform_posix.cpp or platform_windows.cpp, one in each build), or a
// test's (an in-memory one for the fuzz targets, a wrapper that plants faults). Its calls come once
// per line or piece of a file, never per number.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace verdeel::platform {

// An error found while opening or reading a file, or while using standard input or output. The
// platform that gave it words it (os_error_text).
struct OsError {
  int code = 0;               // the system's error number
  bool name_has_nul = false;  // a file name was refused before the system was asked
};

// What a platform call that can fail gives back: its value, or the error that stopped it.
// Both constructors are implicit, so that a call returns its value or its error as it is.
template <class T>
class [[nodiscard]] Result {
 public:
  // cppcheck-suppress noExplicitConstructor ; a value is its result
  Result(T value) : value_(std::move(value)) {}
  // cppcheck-suppress noExplicitConstructor ; an error is its result
  Result(OsError error) : error_(error), failed_(true) {}

  bool ok() const { return !failed_; }
  // REQUIRES: ok().
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  // REQUIRES: !ok().
  const OsError& error() const { return error_; }

 private:
  T value_{};
  OsError error_;
  bool failed_ = false;
};

// The same for a call that gives nothing back but whether it failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  // cppcheck-suppress noExplicitConstructor ; an error is its result
  Result(OsError error) : error_(error), failed_(true) {}
  bool ok() const { return !failed_; }
  const OsError& error() const { return error_; }

 private:
  OsError error_;
  bool failed_ = false;
};

// What says that the content of a regular file may have changed: taken when it is opened and
// compared after it is read. A new name or new permissions leave the content as it was, so the
// time of the last change of attributes is not part of it.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // the time of the last write, in the system's units
  std::uint64_t identity = 0;  // the file's number on its volume
  bool operator==(const FileStamp&) const = default;
};

// How a write by another program to a regular file would show, as the platform found it at the
// open: what it checks after the last read, and how.
struct WriteWatch {
  FileStamp stamp;  // the file's stamp when it was opened
  // The file's last write was at least WRITE_SETTLE_SECONDS before it was opened: no write that
  // began before the open (which the stamp would not show) can still be under way, short of one
  // that lasts longer.
  bool settled = false;
  // No other program had the file open for writing when it was opened, and none can write it
  // while write_guard_held says so: no write can be under way, settled or not.
  bool guarded = false;
  // When WRITE_SETTLE_SECONDS will have passed since the last write, by the platform's own clock
  // (wait_until_settled), and at most that long after the open: counted from the end of the step
  // in which the file system keeps the time (write_time_step).
  std::uint64_t settles_at = 0;

  // A write that began before the open may still be under way, and what is read must be hashed to
  // be compared with the file once it has settled.
  bool may_be_under_way() const { return !settled && !guarded; }
};

class Platform;

// A file open for reading, with what the platform found out about it at the open. It closes itself,
// through the platform that opened it, when it goes: it can be moved, not copied.
class File {
 public:
  File() = default;
  File(Platform& opened_by, std::intptr_t handle) : platform_(&opened_by), handle_(handle) {}
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close(); }

  // The platform's own handle for it (a file descriptor, a HANDLE).
  std::intptr_t handle() const { return handle_; }
  // Takes `handle`, another handle of the same file that the platform opened, in place of the
  // one it holds, which it closes.
  void replace_handle(std::intptr_t handle);
  bool is_open() const { return platform_ != nullptr; }

  std::size_t size_hint = 0;  // its size when it was opened, 0 when unknown (a pipe, say)
  bool regular = false;       // a regular file, which read_file_at can read again from any offset
  WriteWatch writes;          // a regular file's

 private:
  void close();

  Platform* platform_ = nullptr;  // none: nothing is open
  std::intptr_t handle_ = -1;
};

// A write moves a file's time of last write once, when it begins: one that began before the open
// and is paused part-way moves nothing more when it goes on. This long after its last write a
// file is taken to be written whole.
constexpr std::uint64_t WRITE_SETTLE_SECONDS = 2;

// The step in which the file system keeps a time of last write, told from the time itself, in
// the same units (`ticks_per_second` of them to a second): FAT keeps even seconds, ext4 with
// small inodes and some network file systems whole seconds, exFAT hundredths. A write that began
// in a step is dated at its start, up to a step earlier, so the wait for a file to settle counts
// from the end of the step. A time that falls on a step by chance only makes that wait longer.
//   12.340000000 s: 10 ms;  13.000000000 s: 1 s;  14.000000000 s: 2 s;  12.345678901 s: 1 ns.
constexpr std::uint64_t write_time_step(std::uint64_t time, std::uint64_t ticks_per_second) {
  const std::uint64_t within = time % ticks_per_second;
  if (within == 0)
    return (time / ticks_per_second) % 2 == 0 ? 2 * ticks_per_second : ticks_per_second;
  std::uint64_t step = 1;
  while (step * 10 < ticks_per_second && within % (step * 10) == 0) step *= 10;
  return step;
}

// How long from `now` until a file last written at `modified` has settled, both in the system's
// units (`ticks_per_second` to a second): WRITE_SETTLE_SECONDS after the end of the time's step,
// and all of that when the last write lies ahead.
constexpr std::uint64_t time_until_settled(std::uint64_t modified, std::uint64_t now,
                                           std::uint64_t ticks_per_second) {
  const std::uint64_t settle =
      WRITE_SETTLE_SECONDS * ticks_per_second + write_time_step(modified, ticks_per_second);
  return now < modified ? settle : settle - std::min(settle, now - modified);
}

// A new thread's processor left to the system (start_thread).
constexpr std::size_t ANY_PROCESSOR = ~std::size_t{0};

// A thread made by start_thread.
struct Thread {
  void (*body)(void*) = nullptr;
  void* context = nullptr;
  std::intptr_t handle = 0;
  void* stack = nullptr;  // where the platform makes the stack itself
  std::size_t stack_bytes = 0;
  bool placed = false;  // started on a processor given to it, and to be let move from there
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Reads at most `capacity` bytes of standard input with one system read: how many it read, 0
  // at the end of input.
  virtual Result<std::size_t> read_stdin(char* buffer, std::size_t capacity) = 0;

  // Writes all of `bytes` to standard output.
  virtual Result<void> write_stdout(std::string_view bytes) = 0;

  // Writes `text` to standard error, ignoring failures: it only ever carries a last word.
  virtual void write_stderr(std::string_view text) = 0;

  // True when standard input is a console or terminal, where a person types the answers.
  virtual bool stdin_is_interactive() = 0;

  // Opens the file called `name` (UTF-8) for reading only, following links and letting other
  // programs read and delete it meanwhile. Where the system can, a regular file is guarded
  // against writers while it is open (WriteWatch::guarded); where it cannot, other programs may
  // write it too.
  virtual Result<File> open_file(const std::string& name) = 0;

  // Reads at most `capacity` bytes of `file` with one system read: how many it read, 0 at the
  // end of the file.
  virtual Result<std::size_t> read_file(const File& file, char* buffer, std::size_t capacity) = 0;

  // Reads at most `capacity` bytes of the regular file `file` from `offset`, with one system
  // read. Safe to call from several threads at once; it may move the position read_file reads
  // from.
  virtual Result<std::size_t> read_file_at(const File& file, std::uint64_t offset, char* buffer,
                                           std::size_t capacity) = 0;

  // The stamp of the regular file `file` now.
  virtual Result<FileStamp> file_stamp(const File& file) = 0;

  // True while no other program can have written `file` since it was opened guarded: on Linux a
  // read lease that no open for writing has broken and the system still grants, on Windows an
  // open that denies writing.
  virtual bool write_guard_held(const File& file) = 0;

  // Lets other programs write `file` again, once what was loaded has been checked: the lease is
  // given up (Linux), or the file is opened again letting others write and the handle that denied
  // it closed (Windows). From then on the file counts as unguarded (WriteWatch::guarded), and what
  // is read of it must be checked against what was loaded. Where Windows cannot open it again,
  // the guard stays.
  virtual void release_write_guard(File& file) = 0;

  // Waits until `file` has settled (WriteWatch::settles_at).
  virtual void wait_until_settled(const File& file) = 0;

  // Advises that the `bytes` at `memory`, a large block about to be filled, be backed by large
  // pages where the system offers them to a program; nothing happens where it does not.
  virtual void prefer_large_pages(void* memory, std::size_t bytes) = 0;

  // Runs `body(context)` on a new thread with a stack of `stack_bytes`, made here. `thread` must
  // stay where it is until join_thread. False when no thread can be made (no memory for its
  // stack, say). The thread's stack is all it gets: what else it needs, its caller makes for it,
  // so that nothing of it (such as an allocator's arena for the thread) stays reserved once it
  // has ended.
  // Unless `processor` is ANY_PROCESSOR, the thread starts on the processor-th (from 0, and in
  // turn) of those this process may run on, and once it runs, it may run on any of them: so a
  // team spreads over processors of its own from its start, and a member whose processor other
  // programs take moves away. Windows gives each new thread of a process the next processor in
  // turn by itself, and leaves `processor` aside. Where the system refuses, the thread runs where
  // it puts it. (HACKING.md, "Where the threads run", tells what each choice measured.)
  virtual bool start_thread(Thread& thread, void (*body)(void*), void* context,
                            std::size_t stack_bytes, std::size_t processor) = 0;

  // Waits for `thread` to end and gives its stack back to the system.
  virtual void join_thread(Thread& thread) = 0;

  // How many processors this process may run on (at least 1).
  virtual std::size_t usable_processors() = 0;

  // Which of those (from 0, in the system's order) the calling thread runs on now; 0 where the
  // system does not say, or on Windows, which places the threads itself.
  virtual std::size_t current_processor() = 0;

  // The system's message for `error`, trailing white space removed, then " (os error N)".
  virtual std::string os_error_text(const OsError& error) = 0;

 protected:
  friend class File;
  // Closes the file whose handle this platform's open_file gave; only File calls it.
  virtual void close_file(std::intptr_t handle) = 0;
};

inline File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    size_hint = other.size_hint;
    regular = other.regular;
    writes = other.writes;
    platform_ = std::exchange(other.platform_, nullptr);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

inline void File::replace_handle(std::intptr_t handle) {
  const std::intptr_t old = std::exchange(handle_, handle);
  if (platform_ != nullptr) platform_->close_file(old);
}

inline void File::close() {
  if (platform_ != nullptr) std::exchange(platform_, nullptr)->close_file(handle_);
}

// Reads `size` bytes of the regular file `file` from `offset` whole, in as many reads as it takes,
// or what there is of them before its end: how many it read, or the first failed read's error.
inline Result<std::size_t> read_file_range(Platform& platform, const File& file,
                                           std::uint64_t offset, char* into, std::size_t size) {
  std::size_t whole = 0;
  while (whole < size) {
    const Result<std::size_t> read =
        platform.read_file_at(file, offset + whole, into + whole, size - whole);
    if (!read.ok()) return read.error();
    if (read.value() == 0) break;
    whole += read.value();
  }
  return whole;
}

// True when nothing but this program has been seen to write `file` since it was opened: its stamp
// is as it was then, and no open for writing broke the guard. A stamp that cannot be taken again
// vouches for nothing.
inline bool stamp_holds(Platform& platform, const File& file) {
  const Result<FileStamp> stamp = platform.file_stamp(file);
  return stamp.ok() && stamp.value() == file.writes.stamp &&
         (!file.writes.guarded || platform.write_guard_held(file));
}

// The operating system the program runs on.
Platform& native();

}  // namespace verdeel::platform
