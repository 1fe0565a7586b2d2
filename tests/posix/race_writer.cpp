// Test helper for race_test.py: rewrites a file in place between two versions of equal size, back
// to back, each with one positioned write, until it is killed. It runs on one processor beside a
// busy loop of its own, so that the system takes the processor from it part-way through its
// writes, as on a loaded machine: a write then stays half done for a while, with the file's time
// of last write already set.
//   race_writer FILE ONE TWO
// Prints "writing" once it has begun.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string read_all(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::atomic<unsigned long> spins{0};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string versions[2] = {read_all(argv[2]), read_all(argv[3])};
  const int fd = ::open(argv[1], O_WRONLY);
  if (fd < 0 || versions[0].size() != versions[1].size()) return 1;
  // The first processor this process may use, for this thread and the busy loop alike.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) return 1;
  std::thread busy([] {
    for (;;) spins.fetch_add(1, std::memory_order_relaxed);
  });
  busy.detach();
  std::printf("writing\n");
  std::fflush(stdout);
  for (int turn = 0;; turn ^= 1) {
    const std::string& version = versions[turn];
    if (::pwrite(fd, version.data(), version.size(), 0) != static_cast<ssize_t>(version.size()))
      return 1;
  }
}
