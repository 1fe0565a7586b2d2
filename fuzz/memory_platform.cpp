// The platform layer over memory (see memory_platform.h): it takes the place of the POSIX or
// Windows layer in the dialogue fuzz targets, and runs the program's own main, renamed
// verdeel_main by the build.
#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "dialogue/console.h"
#include "platform/platform.h"

int verdeel_main();

namespace {

constexpr int NO_SUCH_FILE = 2;
constexpr int INPUT_OUTPUT_ERROR = 5;

struct RunEnded {
  int status;
};

const MemoryWorld* world = nullptr;
MemoryOutcome* outcome = nullptr;
std::size_t input_read = 0;
std::size_t file_read = 0;

}  // namespace

namespace platform {

ReadResult read_stdin(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, world->input.size() - input_read);
  if (world->input_piece > 0) count = std::min(count, world->input_piece);
  std::memcpy(buffer, world->input.data() + input_read, count);
  input_read += count;
  return {count, false, {}};
}

bool write_stdout(std::string_view bytes, OsError&) {
  outcome->output.append(bytes);
  return true;
}

void write_stderr(std::string_view text) { outcome->error.append(text); }

bool stdin_is_interactive() { return false; }

FileOpen open_file(const std::string& name) {
  FileOpen opened;
  if (name.find('\0') != std::string::npos) {
    opened.failed = true;
    opened.error.name_has_nul = true;
  } else if (name != world->file_name) {
    opened.failed = true;
    opened.error.code = NO_SUCH_FILE;
  } else {
    opened.file.handle = 3;
    opened.file.regular = !world->pipe;
    opened.file.size_hint = world->pipe ? 0 : std::max(world->file.size(), world->claimed_size);
    if (!world->pipe) opened.file.stamp = file_stamp(opened.file);
  }
  return opened;
}

namespace {

ReadResult read_memory_file(std::size_t offset, char* buffer, std::size_t capacity) {
  if (offset >= world->fail_at) return {0, true, {INPUT_OUTPUT_ERROR, false}};
  std::size_t count = std::min(capacity, world->file.size() - std::min(offset, world->file.size()));
  if (world->piece > 0) count = std::min(count, world->piece);
  if (world->fail_at != std::string::npos) count = std::min(count, world->fail_at - offset);
  std::memcpy(buffer, world->file.data() + offset, count);
  return {count, false, {}};
}

}  // namespace

ReadResult read_file(File, char* buffer, std::size_t capacity) {
  ReadResult got = read_memory_file(file_read, buffer, capacity);
  file_read += got.count;
  return got;
}

ReadResult read_file_at(File, std::uint64_t offset, char* buffer, std::size_t capacity) {
  return read_memory_file(static_cast<std::size_t>(offset), buffer, capacity);
}

FileStamp file_stamp(File) { return {world->file.size(), 1, 1}; }

void close_file(File) {}

void prefer_large_pages(void*, std::size_t) {}

bool start_thread(Thread&, void (*)(void*), void*, std::size_t) { return false; }

void join_thread(Thread&) {}

std::size_t usable_processors() { return 1; }

std::string os_error_text(const OsError& error) {
  if (error.name_has_nul) return "file names cannot contain NUL characters";
  const char* text =
      error.code == NO_SUCH_FILE ? "No such file or directory" : "Input/output error";
  return text + std::string(" (os error ") + std::to_string(error.code) + ")";
}

void exit_process(int status) { throw RunEnded{status}; }

}  // namespace platform

MemoryOutcome run_in_memory(const MemoryWorld& run) {
  MemoryOutcome result;
  world = &run;
  outcome = &result;
  input_read = 0;
  file_read = 0;
  reset_console();
  try {
    verdeel_main();
  } catch (const RunEnded& end) {
    result.status = end.status;
  }
  world = nullptr;
  outcome = nullptr;
  return result;
}
