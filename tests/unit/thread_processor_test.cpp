// The POSIX platform's threads each kept to a processor of their own (start_thread's `processor`):
// the system's own scheduler may otherwise leave a new thread on its maker's processor while both
// work. Built for POSIX systems only: Windows spreads a process's threads by itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

#include "platform/platform.h"

using namespace verdeel;  // the program under test

namespace {

// What a thread sees of itself: the processors it may run on.
struct Seen {
  cpu_set_t allowed;
};

void look(void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  CPU_ZERO(&seen.allowed);
  ::sched_getaffinity(0, sizeof seen.allowed, &seen.allowed);
}

int only_processor(const cpu_set_t& set) {
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) return cpu;
  return -1;
}

// Starts a thread with `processor` and returns what it saw of itself.
Seen start_and_look(std::size_t processor) {
  Seen seen{};
  platform::Thread thread;
  EXPECT_TRUE(
      platform::native().start_thread(thread, look, &seen, std::size_t{1} << 20, processor));
  platform::native().join_thread(thread);
  return seen;
}

// The processors the calling thread may run on other than `here`, in order.
std::vector<int> others_than(const cpu_set_t& allowed, int here) {
  std::vector<int> others;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && cpu != here) others.push_back(cpu);
  return others;
}

// A thread given processor k is kept to the k-th, in turn, of the others than its maker's, and so
// to one of its own for each k below their number; one given ANY_PROCESSOR may run wherever its
// maker may.
TEST(StartThread, KeepsEachThreadToAProcessorOfItsOwn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int processors = CPU_COUNT(&allowed);
  const Seen anywhere = start_and_look(platform::ANY_PROCESSOR);
  EXPECT_TRUE(CPU_EQUAL(&anywhere.allowed, &allowed));
  if (processors < 2) GTEST_SKIP() << "one processor: there is no other to keep a thread to";
  for (std::size_t processor = 0; processor <= static_cast<std::size_t>(processors); ++processor) {
    // The maker's processor before and after: the system may move it meanwhile.
    int here = -1;
    Seen seen{};
    for (int tried = 0; tried < 100; ++tried) {
      here = ::sched_getcpu();
      seen = start_and_look(processor);
      if (::sched_getcpu() == here) break;
    }
    const std::vector<int> others = others_than(allowed, here);
    EXPECT_EQ(CPU_COUNT(&seen.allowed), 1) << processor;
    EXPECT_EQ(only_processor(seen.allowed), others[processor % others.size()]) << processor;
  }
}

}  // namespace
