// Runs one command the way the benchmark wants it measured and prints "SECONDS PEAK_BYTES STATUS":
// standard input from a file (or /dev/null), standard output to /dev/null, and with --cpus N on
// the first N processors this process may use (the command sees only those). Its own footprint
// is small, so the peak resident memory it reports is the command's, not a large parent's.
//   measure [--cpus N] INPUT_FILE COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--cpus") == 0) {
    int wanted = std::atoi(argv[2]);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0; cpu < CPU_SETSIZE && wanted > 0; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &chosen);
        --wanted;
      }
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) return 1;
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure [--cpus N] INPUT_FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, argv[1], O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[2], &files, nullptr, argv + 2, environ) != 0) {
    std::perror("posix_spawnp");
    return 1;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 1;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.6f %ld %d\n", seconds.count(), usage.ru_maxrss * 1024L,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
