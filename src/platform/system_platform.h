// The platform of the operating system the program runs on: one class, whose methods each build
// defines once, in platform_posix.cpp or platform_windows.cpp. native() gives its one object.
#pragma once

#include "platform/platform.h"

namespace platform {

class SystemPlatform final : public Platform {
 public:
  ReadResult read_stdin(char* buffer, std::size_t capacity) override;
  bool write_stdout(std::string_view bytes, OsError& error) override;
  void write_stderr(std::string_view text) override;
  bool stdin_is_interactive() override;
  FileOpen open_file(const std::string& name) override;
  ReadResult read_file(File file, char* buffer, std::size_t capacity) override;
  ReadResult read_file_at(File file, std::uint64_t offset, char* buffer,
                          std::size_t capacity) override;
  FileStamp file_stamp(File file) override;
  bool write_guard_held(File file) override;
  void wait_until_settled(File file) override;
  void close_file(File file) override;
  void prefer_large_pages(void* memory, std::size_t bytes) override;
  bool start_thread(Thread& thread, void (*body)(void*), void* context,
                    std::size_t stack_bytes) override;
  void join_thread(Thread& thread) override;
  std::size_t usable_processors() override;
  std::string os_error_text(const OsError& error) override;
};

}  // namespace platform
