// The platform layer on Linux: plain file descriptors and errno, read leases (F_SETLEASE), and
// the processors a thread runs on (sched_getcpu, CPU affinity).
#include "platform/system_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/text_forms.h"

namespace verdeel::platform {

namespace {

Result<std::size_t> read_descriptor(int fd, char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return OsError{errno, false};
  }
}

std::uint64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::uint64_t>(time.tv_sec) * 1000000000U +
         static_cast<std::uint64_t>(time.tv_nsec);
}

// The size, the time of the last write and the inode: not the change time (st_ctim), which moves
// when the file is renamed or its mode changes and its content stays.
FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
          static_cast<std::uint64_t>(info.st_ino)};
}

// The one file with a read lease, and whether an open for writing has broken it since.
std::atomic<int> leased{-1};
std::atomic<bool> lease_broken{false};

// A program that opens the leased file for writing (or truncates it) waits in its open until the
// lease is given up, and the system says so with SIGIO: it is given up at once, so that no writer
// waits on this program, and the content loaded meanwhile counts as changed.
void lease_breaking(int) {
  const int saved = errno;
  const int fd = leased.load();
  if (fd >= 0) {
    lease_broken.store(true);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  errno = saved;
}

// A read lease on `fd`: the system grants it only while no program has the file open for writing
// or mapped writable, to the file's owner (or a process that may take leases), on the file systems
// that keep leases. Then no write can be under way, and none can begin unseen. The break must
// reach lease_breaking at once, or a writer waits for the system to take the lease back (45 s by
// default): so SIGIO is let through to this thread, and to the threads it makes after, whatever
// mask the program was started with (a launcher may block it), and where it cannot be, no lease
// is taken.
bool take_lease(int fd) {
  static const bool handled = [] {
    struct sigaction action {};
    action.sa_handler = lease_breaking;
    action.sa_flags = SA_RESTART;  // a read or an open it lands in goes on
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGIO, &action, nullptr) == 0;
  }();
  sigset_t io;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  if (!handled || ::pthread_sigmask(SIG_UNBLOCK, &io, nullptr) != 0) return false;
  int none = -1;
  if (!leased.compare_exchange_strong(none, fd)) return false;
  lease_broken.store(false);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return true;
  leased.store(-1);
  return false;
}

}  // namespace

Result<std::size_t> SystemPlatform::read_stdin(char* buffer, std::size_t capacity) {
  return read_descriptor(STDIN_FILENO, buffer, capacity);
}

Result<void> SystemPlatform::write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError{errno, false};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void SystemPlatform::write_stderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool SystemPlatform::stdin_is_interactive() { return ::isatty(STDIN_FILENO) == 1; }

Result<File> SystemPlatform::open_file(const std::string& name) {
  if (name.find('\0') != std::string::npos) return OsError{0, true};
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OsError{errno, false};
  File opened(*this, fd);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    opened.regular = true;
    opened.size_hint = static_cast<std::size_t>(info.st_size);
    opened.writes.stamp = stamp_of(info);
    opened.writes.guarded = take_lease(fd);
    // The time left until the file has settled (all of it where the clock cannot be read or the
    // time of last write lies before 1970), from now by the clock that wait_until_settled sleeps
    // by.
    struct timespec now {};
    struct timespec steady {};
    const bool dated = ::clock_gettime(CLOCK_REALTIME, &now) == 0 && info.st_mtim.tv_sec >= 0;
    const std::uint64_t left =
        time_until_settled(nanoseconds(info.st_mtim), dated ? nanoseconds(now) : 0, 1000000000U);
    ::clock_gettime(CLOCK_MONOTONIC, &steady);
    opened.writes.settled = left == 0;
    opened.writes.settles_at = nanoseconds(steady) + left;
  }
  return opened;
}

Result<std::size_t> SystemPlatform::read_file(const File& file, char* buffer,
                                              std::size_t capacity) {
  return read_descriptor(static_cast<int>(file.handle()), buffer, capacity);
}

Result<std::size_t> SystemPlatform::read_file_at(const File& file, std::uint64_t offset,
                                                 char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n =
        ::pread(static_cast<int>(file.handle()), buffer, capacity, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return OsError{errno, false};
  }
}

Result<FileStamp> SystemPlatform::file_stamp(const File& file) {
  struct stat info {};
  if (::fstat(static_cast<int>(file.handle()), &info) != 0) return OsError{errno, false};
  return stamp_of(info);
}

bool SystemPlatform::write_guard_held(const File& file) {
  const int fd = static_cast<int>(file.handle());
  return file.writes.guarded && leased.load() == fd && !lease_broken.load() &&
         ::fcntl(fd, F_GETLEASE) == F_RDLCK;
}

void SystemPlatform::release_write_guard(File& file) {
  if (!file.writes.guarded) return;
  const int fd = static_cast<int>(file.handle());
  int held = fd;
  if (leased.compare_exchange_strong(held, -1)) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  file.writes.guarded = false;
}

void SystemPlatform::wait_until_settled(const File& file) {
  struct timespec until {};
  until.tv_sec = static_cast<time_t>(file.writes.settles_at / 1000000000U);
  until.tv_nsec = static_cast<long>(file.writes.settles_at % 1000000000U);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void SystemPlatform::close_file(std::intptr_t handle) {
  const int fd = static_cast<int>(handle);
  int held = fd;
  leased.compare_exchange_strong(held, -1);  // closing gives the lease up
  ::close(fd);
}

void SystemPlatform::prefer_large_pages(void* memory, std::size_t bytes) {
  // Whole pages only: from the first page boundary in the block to the last.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(memory) % page) % page;
  if (bytes <= skip) return;
  ::madvise(static_cast<char*>(memory) + skip, (bytes - skip) / page * page, MADV_HUGEPAGE);
}

namespace {

// The processors this process may run on: the main thread's, which the program leaves as it
// was given (by taskset, a cpuset).
bool process_processors(cpu_set_t& allowed) {
  CPU_ZERO(&allowed);
  return ::sched_getaffinity(::getpid(), sizeof allowed, &allowed) == 0;
}

// A thread started on a processor given to it is let run on any of the process's once it is
// there: it stays where it started unless the system moves it away (off a processor other
// programs keep busy, say).
void* run_thread(void* thread) {
  auto* started = static_cast<Thread*>(thread);
  cpu_set_t allowed;
  if (started->placed && process_processors(allowed))
    ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
  started->body(started->context);
  return nullptr;
}

// The processor-th, in turn, of the processors in `allowed`, or -1 when there is none.
int nth_processor(const cpu_set_t& allowed, std::size_t processor) {
  const int count = CPU_COUNT(&allowed);
  if (count <= 0) return -1;
  std::size_t left = processor % static_cast<std::size_t>(count);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && left-- == 0) return cpu;
  return -1;
}

// Starts the thread on the processor-th of the process's processors (nth_processor) unless it is
// ANY_PROCESSOR, or where the system refuses that, on any the process may run on.
bool create_thread(pthread_t& made, pthread_attr_t& attributes, Thread& thread,
                   std::size_t processor) {
  cpu_set_t allowed;
  const int cpu = processor == ANY_PROCESSOR || !process_processors(allowed)
                      ? -1
                      : nth_processor(allowed, processor);
  if (cpu >= 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    thread.placed = true;
    if (::pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0 &&
        ::pthread_create(&made, &attributes, run_thread, &thread) == 0)
      return true;
    thread.placed = false;
    if (::pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed) != 0) return false;
  }
  return ::pthread_create(&made, &attributes, run_thread, &thread) == 0;
}

}  // namespace

bool SystemPlatform::start_thread(Thread& thread, void (*body)(void*), void* context,
                                  std::size_t stack_bytes, std::size_t processor) {
  // The stack is the caller's, not the C library's: a stack of its own making would be kept in a
  // cache after the thread ends. The lowest page is left unmapped, to stop an overflow.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = (stack_bytes + page - 1) / page * page + page;
  void* stack = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  thread = {body, context, 0, stack, bytes};
  pthread_attr_t attributes;
  pthread_t made{};
  bool started = ::mprotect(stack, page, PROT_NONE) == 0 && ::pthread_attr_init(&attributes) == 0;
  if (started) {
    started =
        ::pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, bytes - page) == 0 &&
        create_thread(made, attributes, thread, processor);
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    ::munmap(stack, bytes);
    thread = {};
    return false;
  }
  thread.handle = static_cast<std::intptr_t>(made);
  return true;
}

void SystemPlatform::join_thread(Thread& thread) {
  ::pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  ::munmap(thread.stack, thread.stack_bytes);
  thread = {};
}

std::size_t SystemPlatform::usable_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

std::size_t SystemPlatform::current_processor() {
  cpu_set_t allowed;
  const int here = ::sched_getcpu();
  if (here < 0 || !process_processors(allowed)) return 0;
  std::size_t index = 0;
  for (int cpu = 0; cpu < here && cpu < CPU_SETSIZE; ++cpu)
    index += CPU_ISSET(cpu, &allowed) ? 1 : 0;
  return index;
}

std::string SystemPlatform::os_error_text(const OsError& error) {
  if (error.name_has_nul) return "file names cannot contain NUL characters";
  std::string text = std::strerror(error.code);
  while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return text + " (os error " + std::to_string(error.code) + ")";
}

Platform& native() {
  static SystemPlatform system;
  return system;
}

}  // namespace verdeel::platform
