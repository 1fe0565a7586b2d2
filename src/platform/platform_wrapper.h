// A platform that passes every call on to another: a test derives from it and changes the calls
// it is about, such as planting a fault in what reaches standard output. A file it opens is the
// other platform's, and closes itself there.
#pragma once

#include "platform/platform.h"

namespace verdeel::platform {

class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}

  Result<std::size_t> read_stdin(char* buffer, std::size_t capacity) override {
    return target_.read_stdin(buffer, capacity);
  }
  Result<void> write_stdout(std::string_view bytes) override { return target_.write_stdout(bytes); }
  void write_stderr(std::string_view text) override { target_.write_stderr(text); }
  bool stdin_is_interactive() override { return target_.stdin_is_interactive(); }
  Result<File> open_file(const std::string& name) override { return target_.open_file(name); }
  Result<std::size_t> read_file(const File& file, char* buffer, std::size_t capacity) override {
    return target_.read_file(file, buffer, capacity);
  }
  Result<std::size_t> read_file_at(const File& file, std::uint64_t offset, char* buffer,
                                   std::size_t capacity) override {
    return target_.read_file_at(file, offset, buffer, capacity);
  }
  Result<FileStamp> file_stamp(const File& file) override { return target_.file_stamp(file); }
  bool write_guard_held(const File& file) override { return target_.write_guard_held(file); }
  void release_write_guard(File& file) override { target_.release_write_guard(file); }
  void wait_until_settled(const File& file) override { target_.wait_until_settled(file); }
  void prefer_large_pages(void* memory, std::size_t bytes) override {
    target_.prefer_large_pages(memory, bytes);
  }
  bool start_thread(Thread& thread, void (*body)(void*), void* context, std::size_t stack_bytes,
                    std::size_t processor) override {
    return target_.start_thread(thread, body, context, stack_bytes, processor);
  }
  void join_thread(Thread& thread) override { target_.join_thread(thread); }
  std::size_t usable_processors() override { return target_.usable_processors(); }
  std::size_t current_processor() override { return target_.current_processor(); }
  std::string os_error_text(const OsError& error) override { return target_.os_error_text(error); }

 protected:
  // Never called: the files are the other platform's.
  void close_file(std::intptr_t) override {}

 private:
  Platform& target_;
};

}  // namespace verdeel::platform
