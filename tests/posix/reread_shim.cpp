// Preloaded into the program (LD_PRELOAD) by changed_file_test.py: it changes what the program
// reads when it reads its numbers file again, to show that the program notices. The read that
// changes is the first positioned read from offset 0 after one that found the end of the file.
//   VERDEEL_REREAD_FAKE=PATH   from then on, positioned reads return PATH's bytes instead, while
//                              the file itself (and so its stamp) stays as it is
//   VERDEEL_REREAD_WRITE=PATH  then, after a pause that lets the clock move on, PATH's bytes are
//                              written over the file itself
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

bool end_seen = false;
bool changed = false;
int fake_fd = -1;

ssize_t real_pread(int fd, void* buffer, size_t count, off_t offset) {
  static auto real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, "pread64"));
  return real(fd, buffer, count, offset);
}

void copy_over(int target, const char* from) {
  int source = ::open(from, O_RDONLY);
  char bytes[65536];
  if (source < 0 || ::ftruncate(target, 0) != 0) std::abort();
  off_t at = 0;
  for (ssize_t n; (n = ::read(source, bytes, sizeof bytes)) > 0; at += n)
    if (::pwrite(target, bytes, static_cast<size_t>(n), at) != n) std::abort();
  ::close(source);
}

// The file `fd` reads, opened again for writing.
int reopen_for_writing(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 0) return -1;
  path[length] = '\0';
  return ::open(path, O_WRONLY);
}

ssize_t shimmed_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (offset == 0 && end_seen && !changed) {
    changed = true;
    if (const char* fake = std::getenv("VERDEEL_REREAD_FAKE")) fake_fd = ::open(fake, O_RDONLY);
    if (const char* replacement = std::getenv("VERDEEL_REREAD_WRITE")) {
      const timespec pause{0, 100'000'000};
      nanosleep(&pause, nullptr);
      int target = reopen_for_writing(fd);
      copy_over(target, replacement);
      ::close(target);
    }
  }
  const ssize_t got = real_pread(fake_fd >= 0 ? fake_fd : fd, buffer, count, offset);
  if (got == 0 && count > 0) end_seen = true;
  return got;
}

}  // namespace

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return shimmed_pread(fd, buffer, count, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return shimmed_pread(fd, buffer, count, offset);
}
