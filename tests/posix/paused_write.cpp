// Test helper for torn_write_test.py: one write of a new version over a file that stops part-way
// until it is told to go on, as a write does whose buffer the system must first page in. The
// second half of the buffer is memory that userfaultfd serves: the write copies the first half
// into the file (which sets the file's time of last write, once), faults on the second, and waits.
//   paused_write FILE WITH DIR [append] [at-hundredths=H]
// writes WITH's bytes over FILE from its start (or at its end, with "append"); with at-hundredths,
// it begins once the clock's second is H hundredths through. Just before the write it puts the time
// in DIR/began (nanoseconds since the epoch, by the system's clock). It prints "paused" once the
// write waits; a byte written into the FIFO DIR/go lets it go on, and once it is done it writes a
// byte into the FIFO DIR/done. Exits with 77 where userfaultfd cannot be had (it needs root, or
// vm.unprivileged_userfaultfd).
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string read_all(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int unavailable(const char* what) {
  std::printf("no userfaultfd: %s: %s\n", what, std::strerror(errno));
  std::fflush(stdout);
  return 77;
}

void signal_fifo(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  const char byte = 1;
  if (fd < 0 || ::write(fd, &byte, 1) != 1) std::_Exit(3);
  ::close(fd);
}

void await_fifo(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  char byte = 0;
  if (fd < 0 || ::read(fd, &byte, 1) != 1) std::_Exit(3);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string data = read_all(argv[2]);
  const std::string directory = argv[3];
  bool append = false;
  long hundredths = -1;
  for (int arg = 4; arg < argc; ++arg) {
    if (std::strcmp(argv[arg], "append") == 0) append = true;
    if (std::strncmp(argv[arg], "at-hundredths=", 14) == 0) hundredths = std::atol(argv[arg] + 14);
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t split = data.size() / 2 / page * page;
  if (split == 0) return 2;
  const std::size_t rounded = (data.size() + page - 1) / page * page;
  if (::mkfifo((directory + "/go").c_str(), 0600) != 0 ||
      ::mkfifo((directory + "/done").c_str(), 0600) != 0)
    return 1;

  const int fd = ::open(argv[1], O_WRONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return 1;
  auto* buffer = static_cast<char*>(
      ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  auto* rest = static_cast<char*>(
      ::mmap(nullptr, rounded - split, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (buffer == MAP_FAILED || rest == MAP_FAILED) return 1;

  const int faults = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC));
  if (faults < 0) return unavailable("userfaultfd");
  uffdio_api api{};
  api.api = UFFD_API;
  if (::ioctl(faults, UFFDIO_API, &api) != 0) return unavailable("UFFDIO_API");
  uffdio_register region{};
  region.range.start = reinterpret_cast<std::uintptr_t>(buffer + split);
  region.range.len = rounded - split;
  region.mode = UFFDIO_REGISTER_MODE_MISSING;
  if (::ioctl(faults, UFFDIO_REGISTER, &region) != 0) return unavailable("UFFDIO_REGISTER");
  std::memcpy(buffer, data.data(), split);  // only the first half is paged in
  std::memcpy(rest, data.data() + split, data.size() - split);

  std::thread server([&] {
    pollfd wait_for{faults, POLLIN, 0};
    uffd_msg message{};
    if (::poll(&wait_for, 1, -1) != 1 ||
        ::read(faults, &message, sizeof message) != sizeof message ||
        message.event != UFFD_EVENT_PAGEFAULT)
      std::_Exit(3);
    std::printf("paused\n");
    std::fflush(stdout);
    await_fifo(directory + "/go");
    uffdio_copy copy{};
    copy.dst = reinterpret_cast<std::uintptr_t>(buffer + split);
    copy.src = reinterpret_cast<std::uintptr_t>(rest);
    copy.len = rounded - split;
    if (::ioctl(faults, UFFDIO_COPY, &copy) != 0) std::_Exit(3);
  });
  const off_t at = append ? info.st_size : 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (hundredths >= 0) {
    const long wanted = hundredths * 10'000'000L;
    timespec until{now.tv_sec + (now.tv_nsec < wanted ? 0 : 1), wanted};
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    ::clock_gettime(CLOCK_REALTIME, &now);
  }
  std::ofstream(directory + "/began") << now.tv_sec * 1'000'000'000LL + now.tv_nsec << "\n";
  if (::pwrite(fd, buffer, data.size(), at) != static_cast<ssize_t>(data.size())) return 1;
  server.join();
  signal_fifo(directory + "/done");
  return 0;
}
