// A platform over memory, shared by the unit tests, the dialogue fuzz targets and the generated
// dialogues: standard input, the one numbers file, standard output and standard error are
// strings, and each read of the file returns as much as the world says. It gives the program's
// own code what the system would, without the system: where only a file's content matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace verdeel {

// What one run sees.
struct MemoryWorld {
  std::string input;                // all of standard input
  std::size_t input_piece = 0;      // the most one read of it returns, as a console gives
                                    // a line at a time; 0 for all that is asked
  std::string file_name = "g.txt";  // the one file there is; any other name is not found
  std::string file;                 // its bytes, which a test may change between two reads
  std::size_t piece = 0;            // the most one read of it returns; 0 for all that is asked
  std::size_t fail_at = std::string::npos;  // a read of it from this offset on fails (EIO)
  bool pipe = false;                        // it reads like a pipe: once, from start to end
  std::size_t claimed_size = 0;             // the size it claims when larger than its own, so
                                            // that the loader treats it as a large file
  std::size_t processors = 1;               // how many the loader may use, each a thread
};

// How a run ended.
struct MemoryOutcome {
  std::string output;  // standard output
  std::string error;   // standard error
  int status = -1;     // the exit status
};

class MemoryPlatform final : public platform::Platform {
 public:
  MemoryPlatform(const MemoryWorld& world, MemoryOutcome& outcome)
      : world_(world), outcome_(outcome) {}

  platform::Result<std::size_t> read_stdin(char* buffer, std::size_t capacity) override;
  platform::Result<void> write_stdout(std::string_view bytes) override;
  void write_stderr(std::string_view text) override;
  bool stdin_is_interactive() override { return false; }
  platform::Result<platform::File> open_file(const std::string& name) override;
  platform::Result<std::size_t> read_file(const platform::File& file, char* buffer,
                                          std::size_t capacity) override;
  platform::Result<std::size_t> read_file_at(const platform::File& file, std::uint64_t offset,
                                             char* buffer, std::size_t capacity) override;
  // The file's stamp is its size: a change of content that keeps it shows in the hashes only.
  platform::Result<platform::FileStamp> file_stamp(const platform::File& file) override;
  // A file that was just written and is unguarded, which the loader hashes once more after it
  // has loaded it; the wait for it to settle takes no time.
  bool write_guard_held(const platform::File&) override { return false; }
  void release_write_guard(platform::File& file) override { file.writes.guarded = false; }
  void wait_until_settled(const platform::File&) override {}
  void prefer_large_pages(void*, std::size_t) override {}
  bool start_thread(platform::Thread& thread, void (*body)(void*), void* context,
                    std::size_t stack_bytes, std::size_t processor) override;
  void join_thread(platform::Thread& thread) override;
  std::size_t usable_processors() override { return world_.processors; }
  std::size_t current_processor() override { return 0; }
  std::string os_error_text(const platform::OsError& error) override;

  // The world's one file, open: what open_file(world.file_name) gives.
  platform::File open_world_file() { return open_file(world_.file_name).value(); }

  // How many files are open now.
  int open_files() const { return open_files_; }

 private:
  void close_file(std::intptr_t) override { --open_files_; }
  platform::Result<std::size_t> read_at(std::size_t offset, char* buffer,
                                        std::size_t capacity) const;

  const MemoryWorld& world_;
  MemoryOutcome& outcome_;
  std::size_t input_read_ = 0;
  std::size_t file_read_ = 0;
  int open_files_ = 0;
};

// Runs the program's dialogue once in `world`.
MemoryOutcome run_in_memory(const MemoryWorld& world);

}  // namespace verdeel
