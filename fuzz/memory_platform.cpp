// The platform over memory (see memory_platform.h): the dialogue fuzz targets and the generated
// dialogues give it to the program's own dialogue in place of the system's.
#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "dialogue/dialogue.h"
#include "platform/platform.h"

namespace {

constexpr int NO_SUCH_FILE = 2;
constexpr int INPUT_OUTPUT_ERROR = 5;

// Serves one run: the read positions only move forward, and both the world and the outcome are
// held by reference, so they must outlive this object.
class MemoryPlatform final : public platform::Platform {
 public:
  MemoryPlatform(const MemoryWorld& world, MemoryOutcome& outcome)
      : world_(world), outcome_(outcome) {}

  // At the end of the input the count is 0 without a failure. input_read_ never passes the input's
  // size, so the subtraction cannot wrap.
  platform::ReadResult read_stdin(char* buffer, std::size_t capacity) override {
    std::size_t count = std::min(capacity, world_.input.size() - input_read_);
    if (world_.input_piece > 0) count = std::min(count, world_.input_piece);
    std::memcpy(buffer, world_.input.data() + input_read_, count);
    input_read_ += count;
    return {count, false, {}};
  }

  bool write_stdout(std::string_view bytes, platform::OsError&) override {
    outcome_.output.append(bytes);
    return true;
  }

  void write_stderr(std::string_view text) override { outcome_.error.append(text); }

  bool stdin_is_interactive() override { return false; }

  platform::FileOpen open_file(const std::string& name) override {
    platform::FileOpen opened;
    // Tested before the name is compared, so a name with a NUL gets its own error instead of
    // NO_SUCH_FILE.
    if (name.find('\0') != std::string::npos) {
      opened.failed = true;
      opened.error.name_has_nul = true;
    } else if (name != world_.file_name) {
      opened.failed = true;
      opened.error.code = NO_SUCH_FILE;
    } else {
      opened.file.handle = 3;
      opened.file.regular = !world_.pipe;
      // A 20-byte file with a claimed size of 1048576 hints at 1048576, while its stamp still
      // gives 20. A pipe hints at 0 and gets no stamp here.
      opened.file.size_hint = world_.pipe ? 0 : std::max(world_.file.size(), world_.claimed_size);
      if (!world_.pipe) opened.file.stamp = file_stamp(opened.file);
    }
    return opened;
  }

  // Reads on from file_read_, which read_file_at neither uses nor moves.
  platform::ReadResult read_file(platform::File, char* buffer, std::size_t capacity) override {
    platform::ReadResult got = read_at(file_read_, buffer, capacity);
    file_read_ += got.count;
    return got;
  }

  platform::ReadResult read_file_at(platform::File, std::uint64_t offset, char* buffer,
                                    std::size_t capacity) override {
    return read_at(static_cast<std::size_t>(offset), buffer, capacity);
  }

  // The same on every call, as the world does not change during a run.
  platform::FileStamp file_stamp(platform::File) override { return {world_.file.size(), 1, 1}; }
  // A file that was just written, which the loader hashes once more after it has loaded it.
  bool write_guard_held(platform::File) override { return false; }
  void wait_until_settled(platform::File) override {}
  void close_file(platform::File) override {}
  void prefer_large_pages(void*, std::size_t) override {}
  // Reports that no thread started and never calls the function, which leaves join_thread nothing
  // to wait for.
  bool start_thread(platform::Thread&, void (*)(void*), void*, std::size_t) override {
    return false;
  }
  void join_thread(platform::Thread&) override {}
  std::size_t usable_processors() override { return 1; }

  std::string os_error_text(const platform::OsError& error) override {
    if (error.name_has_nul) return "file names cannot contain NUL characters";
    const char* text =
        error.code == NO_SUCH_FILE ? "No such file or directory" : "Input/output error";
    return text + std::string(" (os error ") + std::to_string(error.code) + ")";
  }

 private:
  platform::ReadResult read_at(std::size_t offset, char* buffer, std::size_t capacity) const {
    // With fail_at 4, a read at offset 0 gives at most 4 bytes and the next, at 4, fails. The
    // value npos means no failure.
    if (offset >= world_.fail_at) return {0, true, {INPUT_OUTPUT_ERROR, false}};
    // The inner minimum keeps an offset past the end from wrapping the subtraction; the count is
    // then 0, the end of the file.
    std::size_t count =
        std::min(capacity, world_.file.size() - std::min(offset, world_.file.size()));
    if (world_.piece > 0) count = std::min(count, world_.piece);
    // Shortens a read that would cross fail_at, so the bytes before it still arrive.
    if (world_.fail_at != std::string::npos) count = std::min(count, world_.fail_at - offset);
    std::memcpy(buffer, world_.file.data() + offset, count);
    return {count, false, {}};
  }

  const MemoryWorld& world_;
  MemoryOutcome& outcome_;
  std::size_t input_read_ = 0;
  std::size_t file_read_ = 0;
};

}  // namespace

// The platform appends to result while the dialogue runs; the status is known only once it
// returns.
MemoryOutcome run_in_memory(const MemoryWorld& run) {
  MemoryOutcome result;
  MemoryPlatform memory(run, result);
  result.status = run_dialogue(memory);
  return result;
}
