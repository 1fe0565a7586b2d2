// The platform of the operating system the program runs on: one class, whose methods each build
// defines once, in platform_posix.cpp or platform_windows.cpp. native() gives its one object.
#pragma once

#include "platform/platform.h"

namespace verdeel::platform {

class SystemPlatform final : public Platform {
 public:
  Result<std::size_t> read_stdin(char* buffer, std::size_t capacity) override;
  Result<void> write_stdout(std::string_view bytes) override;
  void write_stderr(std::string_view text) override;
  bool stdin_is_interactive() override;
  Result<File> open_file(const std::string& name) override;
  Result<std::size_t> read_file(const File& file, char* buffer, std::size_t capacity) override;
  Result<std::size_t> read_file_at(const File& file, std::uint64_t offset, char* buffer,
                                   std::size_t capacity) override;
  Result<FileStamp> file_stamp(const File& file) override;
  bool write_guard_held(const File& file) override;
  void release_write_guard(File& file) override;
  void wait_until_settled(const File& file) override;
  void prefer_large_pages(void* memory, std::size_t bytes) override;
  bool start_thread(Thread& thread, void (*body)(void*), void* context, std::size_t stack_bytes,
                    std::size_t processor) override;
  void join_thread(Thread& thread) override;
  std::size_t usable_processors() override;
  std::size_t current_processor() override;
  std::string os_error_text(const OsError& error) override;

 private:
  void close_file(std::intptr_t handle) override;
};

}  // namespace verdeel::platform
