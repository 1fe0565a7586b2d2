/*
 * Serves the platform calls of a dialogue from the strings of a MemoryWorld and gathers what the
 * run writes in a MemoryOutcome. Both are held by reference, so they must outlive the platform,
 * and a change to the world's file shows in the next read. Standard input and sequential file
 * reads each advance a position of their own, while positioned reads leave both alone. Both kinds
 * of file read go through read_at, which applies the piece limit and the planted failure.
 */
#include "memory_platform.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "dialogue/dialogue.h"

namespace verdeel {

namespace {

constexpr int NO_SUCH_FILE = 2;
constexpr int INPUT_OUTPUT_ERROR = 5;

}  // namespace

platform::Result<std::size_t> MemoryPlatform::read_stdin(char* buffer, std::size_t capacity) {
  // input_read_ never passes the input's size, so this cannot wrap; once all is read the count is
  // 0, the end of input.
  std::size_t count = std::min(capacity, world_.input.size() - input_read_);
  if (world_.input_piece > 0) count = std::min(count, world_.input_piece);
  std::memcpy(buffer, world_.input.data() + input_read_, count);
  input_read_ += count;
  return count;
}

platform::Result<void> MemoryPlatform::write_stdout(std::string_view bytes) {
  outcome_.output.append(bytes);
  return {};
}

void MemoryPlatform::write_stderr(std::string_view text) { outcome_.error.append(text); }

platform::Result<platform::File> MemoryPlatform::open_file(const std::string& name) {
  if (name.find('\0') != std::string::npos) return platform::OsError{0, true};
  if (name != world_.file_name) return platform::OsError{NO_SUCH_FILE, false};
  platform::File file(*this, 3);
  ++open_files_;
  file.regular = !world_.pipe;
  if (file.regular) {
    file.size_hint = std::max(world_.file.size(), world_.claimed_size);
    file.writes.stamp = file_stamp(file).value();
  }
  return file;
}

platform::Result<std::size_t> MemoryPlatform::read_file(const platform::File&, char* buffer,
                                                        std::size_t capacity) {
  // The position belongs to the platform, not to the file: opening the file again does not rewind
  // it.
  platform::Result<std::size_t> got = read_at(file_read_, buffer, capacity);
  if (got.ok()) file_read_ += got.value();
  return got;
}

platform::Result<std::size_t> MemoryPlatform::read_file_at(const platform::File&,
                                                           std::uint64_t offset, char* buffer,
                                                           std::size_t capacity) {
  return read_at(static_cast<std::size_t>(offset), buffer, capacity);
}

platform::Result<platform::FileStamp> MemoryPlatform::file_stamp(const platform::File&) {
  return platform::FileStamp{world_.file.size(), 1, 1};
}

// A thread of the standard library: the test platform need not keep the threads' memory apart.
bool MemoryPlatform::start_thread(platform::Thread& thread, void (*body)(void*), void* context,
                                  std::size_t, std::size_t) {
  thread = {body, context, 0, nullptr, 0};
  // The handle owns this heap object until join_thread, which must be called once for each started
  // thread.
  thread.handle = reinterpret_cast<std::intptr_t>(new std::thread(body, context));
  return true;
}

void MemoryPlatform::join_thread(platform::Thread& thread) {
  auto* running = reinterpret_cast<std::thread*>(thread.handle);
  // The join has to come before the delete, since destroying a std::thread that is still joinable
  // ends the process.
  running->join();
  delete running;
  thread = {};
}

std::string MemoryPlatform::os_error_text(const platform::OsError& error) {
  if (error.name_has_nul) return "file names cannot contain NUL characters";
  const char* text =
      error.code == NO_SUCH_FILE ? "No such file or directory" : "Input/output error";
  return text + std::string(" (os error ") + std::to_string(error.code) + ")";
}

platform::Result<std::size_t> MemoryPlatform::read_at(std::size_t offset, char* buffer,
                                                      std::size_t capacity) const {
  if (offset >= world_.fail_at) return platform::OsError{INPUT_OUTPUT_ERROR, false};
  // The inner min keeps the subtraction from wrapping when the offset lies past the end; the count
  // is then 0.
  std::size_t count = std::min(capacity, world_.file.size() - std::min(offset, world_.file.size()));
  if (world_.piece > 0) count = std::min(count, world_.piece);
  // A read that would cross fail_at is cut short there, and the next one fails: with 10 bytes,
  // fail_at 6 and capacity 8, the first read gives 6 bytes and a read from offset 6 gives the
  // error.
  if (world_.fail_at != std::string::npos) count = std::min(count, world_.fail_at - offset);
  std::memcpy(buffer, world_.file.data() + offset, count);
  return count;
}

MemoryOutcome run_in_memory(const MemoryWorld& world) {
  MemoryOutcome result;
  MemoryPlatform memory(world, result);
  result.status = run_dialogue(memory);
  return result;
}

}  // namespace verdeel
