// The platform layer on POSIX systems: plain file descriptors and errno.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

StdinRead read_stdin(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
    if (n >= 0) return {static_cast<std::size_t>(n), false, {}};
    if (errno != EINTR) return {0, true, {errno, false}};
  }
}

bool write_stdout(std::string_view bytes, OsError& error) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = {errno, false};
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

FileContent read_whole_file(const std::string& name) {
  FileContent content;
  if (name.find('\0') != std::string::npos) {
    content.open_failed = true;
    content.error.name_has_nul = true;
    return content;
  }
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    content.open_failed = true;
    content.error.code = errno;
    return content;
  }

  // A regular file is read in one go into a buffer of its size (plus one byte, so that a file
  // that grew since is noticed); anything else in growing blocks.
  std::size_t capacity = 1 << 16;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    capacity = static_cast<std::size_t>(info.st_size) + 1;

  std::string& bytes = content.bytes;
  std::size_t length = 0;
  bytes.resize(capacity);
  for (;;) {
    if (length == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (n > 0) {
      length += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      content.read_failed = true;
      content.error.code = errno;
      break;
    }
  }
  bytes.resize(length);
  ::close(fd);
  return content;
}

std::string os_error_text(const OsError& error) {
  if (error.name_has_nul) return "file names cannot contain NUL characters";
  std::string text = std::strerror(error.code);
  while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) text.pop_back();
  return text + " (os error " + std::to_string(error.code) + ")";
}

void exit_process(int status) { ::_exit(status); }

}  // namespace platform
