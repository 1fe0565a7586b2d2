// Preloaded into the program (LD_PRELOAD) by changed_file_test.py, to change the numbers file at a
// chosen moment of its reading and show that the program notices. It counts the program's
// positioned reads (pread), from every thread.
//   VERDEEL_CHANGE_AT=N       after the Nth positioned read
//   VERDEEL_CHANGE_AT=end+K   after the Kth positioned read that follows the first one to find the
//                             end of the file (end+0: right after that one)
//   VERDEEL_CHANGE_AT=settle  when the program first sleeps (clock_nanosleep): as it waits for
//                             the file to settle
//   VERDEEL_CHANGE_AT=woken   when that first sleep ends: as the wait for the file ends
//   VERDEEL_CHANGE=HOW        what is done then, with VERDEEL_CHANGE_WITH=PATH:
//     rewrite   PATH's bytes written over the file in place, from its start
//     append    PATH's bytes added at its end
//     truncate  the file cut to half its size
//     rename    a copy of PATH renamed over the file's name (the open file keeps its content)
//     chmod     the file's permissions set to 0600
//     open      the file opened for writing and closed again, with nothing written
//     fake      from then on, positioned reads return PATH's bytes, while the file (and so its
//               stamp) stays as it is
//     release   a paused write (paused_write.cpp) goes on: a byte into the FIFO PATH/go, and back
//               once it is done, a byte from PATH/done
//     release-after-settle
//               the same, but only when WRITE_SETTLE_SECONDS (2) have passed since the paused write
//               began (PATH/began): one paused for less must have been let go by then, and one
//               paused for longer need not be seen; otherwise it stays paused
// A write comes after a short pause, so that the clock has moved on since the file was opened.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

std::atomic<long> reads{0};        // positioned reads so far
std::atomic<long> end_read{-1};    // the number of the first read that found the end
std::atomic<bool> changed{false};  // the change is made once
std::atomic<int> fake_fd{-1};

ssize_t real_pread(int fd, void* buffer, size_t count, off_t offset) {
  static auto real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, "pread64"));
  return real(fd, buffer, count, offset);
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

std::string read_all(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) std::abort();
  char piece[65536];
  for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) bytes.append(piece, n);
  std::fclose(file);
  return bytes;
}

void write_all(int fd, const std::string& bytes, off_t at) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
}

// The name of the file that `fd` reads.
std::string path_of(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 0) std::abort();
  return std::string(path, static_cast<size_t>(length));
}

void change(int fd) {
  const std::string how = env("VERDEEL_CHANGE");
  const std::string with = env("VERDEEL_CHANGE_WITH");
  if (how == "fake") {
    fake_fd = ::open(with.c_str(), O_RDONLY);
    return;
  }
  if (how == "release-after-settle") {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long began = std::atoll(read_all(with + "/began").c_str());
    if (now.tv_sec * 1'000'000'000LL + now.tv_nsec < began + 2'000'000'000LL) return;
  }
  if (how.rfind("release", 0) == 0) {
    const int go = ::open((with + "/go").c_str(), O_WRONLY);
    const char byte = 1;
    if (go < 0 || ::write(go, &byte, 1) != 1) std::abort();
    ::close(go);
    const int done = ::open((with + "/done").c_str(), O_RDONLY);
    char back = 0;
    if (done < 0 || ::read(done, &back, 1) != 1) std::abort();
    ::close(done);
    return;
  }
  const timespec pause{0, 20'000'000};
  nanosleep(&pause, nullptr);
  const std::string path = path_of(fd);
  if (how == "chmod") {
    if (::chmod(path.c_str(), 0600) != 0) std::abort();
  } else if (how == "open") {
    const int target = ::open(path.c_str(), O_WRONLY);
    if (target < 0) std::abort();
    ::close(target);
  } else if (how == "rename") {
    const std::string copy = path + ".copy";
    int target = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write_all(target, read_all(with), 0);
    ::close(target);
    if (::rename(copy.c_str(), path.c_str()) != 0) std::abort();
  } else {
    int target = ::open(path.c_str(), O_WRONLY);
    struct stat info {};
    if (target < 0 || ::fstat(target, &info) != 0) std::abort();
    if (how == "rewrite")
      write_all(target, read_all(with), 0);
    else if (how == "append")
      write_all(target, read_all(with), info.st_size);
    else if (how == "truncate" && ::ftruncate(target, info.st_size / 2) != 0)
      std::abort();
    ::close(target);
  }
}

// True when the read numbered `read` is the one after which the change is made.
bool is_the_moment(long read) {
  const std::string at = env("VERDEEL_CHANGE_AT");
  if (at.rfind("end+", 0) == 0) {
    const long end = end_read.load();
    return end >= 0 && read == end + std::atol(at.c_str() + 4);
  }
  return !at.empty() && read == std::atol(at.c_str());
}

ssize_t shimmed_pread(int fd, void* buffer, size_t count, off_t offset) {
  const int fake = fake_fd.load();
  const ssize_t got = real_pread(fake >= 0 ? fake : fd, buffer, count, offset);
  const long read = ++reads;
  if (got == 0 && count > 0) {
    long none = -1;
    end_read.compare_exchange_strong(none, read);
  }
  if (is_the_moment(read) && !changed.exchange(true)) change(fd);
  return got;
}

}  // namespace

using SleepFunction = int (*)(clockid_t, int, const struct timespec*, struct timespec*);

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec* until,
                               struct timespec* left) {
  static auto real = reinterpret_cast<SleepFunction>(dlsym(RTLD_NEXT, "clock_nanosleep"));
  const std::string at = env("VERDEEL_CHANGE_AT");
  if (at == "settle" && !changed.exchange(true)) change(-1);
  const int slept = real(clock, flags, until, left);
  if (at == "woken" && !changed.exchange(true)) change(-1);
  return slept;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return shimmed_pread(fd, buffer, count, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return shimmed_pread(fd, buffer, count, offset);
}
