// The POSIX platform's threads each started on a processor given to them (start_thread's
// `processor`) and then let move: the system's own scheduler may otherwise start a new thread on
// its maker's processor and leave it there while both work. Built for POSIX systems only: Windows
// spreads a process's threads by itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

#include "platform/platform.h"

using namespace verdeel;  // the program under test

namespace {

// What a thread sees of itself as it begins: the processors it may run on, and the one it runs on.
struct Seen {
  cpu_set_t allowed;
  int on = -1;
};

void look(void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  seen.on = ::sched_getcpu();
  CPU_ZERO(&seen.allowed);
  ::sched_getaffinity(0, sizeof seen.allowed, &seen.allowed);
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

// The processors this process may run on, in order.
std::vector<int> processors_of(const cpu_set_t& allowed) {
  std::vector<int> all;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) all.push_back(cpu);
  return all;
}

// A thread given processor k starts on the k-th, in turn, of the processors the process may run
// on, and may then run on any of them, as may one given ANY_PROCESSOR. (The system may move a
// thread between its start and its first look, so each k has a few tries to be seen where it
// started.)
TEST(StartThread, StartsEachThreadOnItsProcessorAndLetsItMove) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const Seen anywhere = start_and_look(platform::ANY_PROCESSOR);
  EXPECT_TRUE(CPU_EQUAL(&anywhere.allowed, &allowed));
  const std::vector<int> all = processors_of(allowed);
  for (std::size_t processor = 0; processor <= all.size(); ++processor) {
    const int given = all[processor % all.size()];
    Seen seen{};
    for (int tried = 0; tried < 20 && seen.on != given; ++tried) {
      seen = start_and_look(processor);
      EXPECT_TRUE(CPU_EQUAL(&seen.allowed, &allowed)) << processor << ": not let move";
    }
    EXPECT_EQ(seen.on, given) << processor;
  }
  const std::size_t here = platform::native().current_processor();
  EXPECT_LT(here, all.size());
}

}  // namespace
