// The driver with the file it opens: closed on every way the load ends, out of memory too, and
// before any question or pause waits for input.
#include "dialogue/dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "platform/platform_wrapper.h"

using namespace verdeel;  // the program under test

namespace {

// The memory platform, noting how many files are open and how many threads of its own the
// program has at each read of standard input after the first (the name line), and running out
// of memory at a read of the file where asked.
class Watched final : public platform::PlatformWrapper {
 public:
  Watched(MemoryPlatform& memory, bool out_of_memory)
      : PlatformWrapper(memory), memory_(memory), out_of_memory_(out_of_memory) {}
  platform::Result<std::size_t> read_stdin(char* buffer, std::size_t capacity) override {
    if (reads_++ > 0) {
      open_at_reads.push_back(memory_.open_files());
      threads_at_reads.push_back(threads_);
    }
    return PlatformWrapper::read_stdin(buffer, capacity);
  }
  bool start_thread(platform::Thread& thread, void (*body)(void*), void* context,
                    std::size_t stack_bytes, std::size_t processor) override {
    const bool started =
        PlatformWrapper::start_thread(thread, body, context, stack_bytes, processor);
    threads_ += started ? 1 : 0;
    most_threads = std::max(most_threads, threads_);
    return started;
  }
  void join_thread(platform::Thread& thread) override {
    PlatformWrapper::join_thread(thread);
    --threads_;
  }
  platform::Result<std::size_t> read_file_at(const platform::File& file, std::uint64_t offset,
                                             char* buffer, std::size_t capacity) override {
    if (out_of_memory_) throw std::bad_alloc();
    return PlatformWrapper::read_file_at(file, offset, buffer, capacity);
  }
  std::vector<int> open_at_reads;
  std::vector<int> threads_at_reads;  // besides the program's own
  int most_threads = 0;

 private:
  MemoryPlatform& memory_;
  bool out_of_memory_;
  int reads_ = 0;
  int threads_ = 0;  // made and not yet joined; only the program's thread makes and joins them
};

// At every wait for a person (the question, the pause), the file is closed and the threads that
// loaded, sorted and listed the numbers have ended: small files, and large ones that several
// threads load, on every way the load ends.
TEST(Dialogue, ClosesTheFileAndEndsItsThreadsBeforeItWaitsAndOnEveryStop) {
  struct Case {
    const char* name;
    std::string file;
    std::size_t fail_at;
    bool out_of_memory;
    const char* error;  // what ends standard error
  };
  std::string large = "70000 ";  // loaded by threads: 9 MB, counted, and one value listed
  for (int n = 0; n < 2'250'000; ++n) large += "1 2 ";
  const std::size_t at_the_end = large.size() - 4;
  const Case cases[] = {
      {"loaded", "4 2 2", std::string::npos, false, ""},
      {"a bad token", "4 x 2", std::string::npos, false, ""},
      {"a failed read", "4 2 2", 2, false, ""},
      {"out of memory", "4 2 2", std::string::npos, true,
       "verdeel: out of memory while reading the numbers file\n"},
      {"large, loaded", large, std::string::npos, false, ""},
      {"large, a bad token", large + "x", std::string::npos, false, ""},
      {"large, a failed read", large, at_the_end, false, ""},
  };
  for (const Case& c : cases) {
    MemoryWorld world;
    world.input = "g.txt\n2\n\n";
    world.input_piece = 6;  // the name line, then the rest
    world.file = c.file;
    world.fail_at = c.fail_at;
    world.processors = 4;
    MemoryOutcome outcome;
    MemoryPlatform memory(world, outcome);
    Watched watched(memory, c.out_of_memory);
    const int status = run_dialogue(watched);
    EXPECT_EQ(memory.open_files(), 0) << c.name;
    // Every stop but the one out of memory (whose input is not a console) waits for input.
    EXPECT_EQ(watched.open_at_reads.empty(), c.out_of_memory) << c.name;
    for (int open : watched.open_at_reads) EXPECT_EQ(open, 0) << c.name;
    for (int threads : watched.threads_at_reads) EXPECT_EQ(threads, 0) << c.name;
    if (c.file.size() > 1'000'000) {
      EXPECT_GT(watched.most_threads, 0) << c.name << ": no threads";
    }
    EXPECT_EQ(outcome.error, c.error) << c.name;
    EXPECT_EQ(status, c.out_of_memory ? UNHANDLED_STATUS : EXIT_STATUS) << c.name;
  }
}

}  // namespace
