#include "platform/thread_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "memory_platform.h"
#include "platform/platform_wrapper.h"

using namespace verdeel;  // the program under test

namespace {

// A platform that counts the threads made and those still there (`live`, not yet joined), and
// makes none after the first `most`.
class CountedThreads final : public platform::PlatformWrapper {
 public:
  CountedThreads(platform::Platform& target, int most) : PlatformWrapper(target), most_(most) {}
  bool start_thread(platform::Thread& thread, void (*body)(void*), void* context,
                    std::size_t stack_bytes, std::size_t processor) override {
    ++asked;
    if (made == most_) return false;
    ++made;
    ++live;
    processors.push_back(processor);
    return PlatformWrapper::start_thread(thread, body, context, stack_bytes, processor);
  }
  void join_thread(platform::Thread& thread) override {
    PlatformWrapper::join_thread(thread);
    --live;
  }
  // The caller's processor, as if the system moved it on one each time it is asked.
  std::size_t current_processor() override { return here++; }
  std::size_t here = 5;
  int asked = 0;
  int made = 0;
  int live = 0;                         // only the calling thread, member 0, makes, joins and reads
  std::vector<std::size_t> processors;  // each thread's, as made

 private:
  int most_;
};

// Work shared out by a counter, as the program's bodies take it: each item once, whoever runs.
// Member 0 waits until as many members have begun as there are threads (and itself), or as the
// work takes (`taking`), so that every
// member there is takes part however late the system wakes it; a team with fewer threads than it
// should have so fails the test rather than hanging it. A member that is never woken fails it too,
// once member 0 has waited a minute for it: far longer than any system takes to wake a thread.
struct Items {
  explicit Items(const CountedThreads& counted, std::size_t work_takes = ~std::size_t{0})
      : threads(counted.live), taking(work_takes) {}
  const int& threads;
  std::size_t taking;
  std::atomic<std::size_t> begun{0};
  std::atomic<std::size_t> next{0};
  std::vector<std::atomic<int>> done = std::vector<std::atomic<int>>(1000);
  std::atomic<std::size_t> members_seen{0};
};

void take_items(void* context, std::size_t member) {
  Items& items = *static_cast<Items*>(context);
  items.members_seen.fetch_or(std::size_t{1} << member);
  ++items.begun;
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (member == 0 &&
         items.begun < std::min(static_cast<std::size_t>(items.threads) + 1, items.taking) &&
         std::chrono::steady_clock::now() < given_up)
    std::this_thread::yield();
  for (std::size_t item; (item = items.next.fetch_add(1)) < items.done.size();) ++items.done[item];
}

bool each_once(const Items& items) {
  for (const std::atomic<int>& done : items.done)
    if (done != 1) return false;
  return true;
}

// The threads are made at the first run, each for a processor of its own, other than the
// caller's and chosen once however the caller moves, and kept for the next; every member can take
// part each time, work that takes fewer members runs on those alone, and a team that ends makes
// them again for a later run.
TEST(ThreadTeam, KeepsItsThreadsFromOneRunToTheNext) {
  MemoryWorld world;
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  CountedThreads counted(memory, 100);
  platform::ThreadTeam team(counted, 4);
  EXPECT_EQ(counted.asked, 0);
  for (int run = 0; run < 3; ++run) {
    Items items(counted);
    EXPECT_EQ(team.run(take_items, &items), 4U);
    EXPECT_TRUE(each_once(items)) << run;
    EXPECT_EQ(items.members_seen, 0b1111U) << run;
  }
  for (std::size_t taking : {2U, 1U, 4U, 3U}) {
    Items items(counted, taking);
    team.run(take_items, &items, taking);
    EXPECT_TRUE(each_once(items)) << taking;
    EXPECT_EQ(items.members_seen, (std::size_t{1} << taking) - 1) << taking;
  }
  EXPECT_EQ(counted.asked, 3);
  team.end();
  Items items(counted);
  team.run(take_items, &items);
  EXPECT_TRUE(each_once(items));
  EXPECT_EQ(counted.asked, 6);
  // Asked once for each making, the caller was on processor 5, then on 6 (of the four, 1 and 2):
  // the members start on the next three after it, each on one of its own.
  EXPECT_EQ(counted.processors, (std::vector<std::size_t>{6, 7, 8, 7, 8, 9}));
  EXPECT_EQ(counted.here, 7U);
}

// Each run wakes every member, the caller two of them and each member two more, with no member
// awake to see the work by itself: a member left out of the wake-ups sleeps on, and fails the run
// after member 0's minute.
TEST(ThreadTeam, WakesEveryMemberForEachRun) {
  MemoryWorld world;
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  CountedThreads counted(memory, 100);
  for (std::size_t members : {2U, 3U, 8U, 13U}) {
    platform::ThreadTeam team(counted, members, std::chrono::microseconds(0));
    for (int run = 0; run < 3; ++run) {
      Items items(counted);
      EXPECT_EQ(team.run(take_items, &items), members);
      EXPECT_TRUE(each_once(items)) << members << " members, run " << run;
      EXPECT_EQ(items.members_seen, (std::size_t{1} << members) - 1)
          << members << " members, run " << run;
    }
  }
}

// Where fewer threads can be made than asked for, the members there are do all the work; with
// none, the calling thread does it alone.
TEST(ThreadTeam, DoesTheWorkWithTheThreadsThereAre) {
  for (int most : {0, 1, 2}) {
    MemoryWorld world;
    MemoryOutcome unused;
    MemoryPlatform memory(world, unused);
    CountedThreads counted(memory, most);
    platform::ThreadTeam team(counted, 6);
    Items items(counted);
    EXPECT_EQ(team.run(take_items, &items), static_cast<std::size_t>(most) + 1);
    EXPECT_TRUE(each_once(items)) << most;
    EXPECT_EQ(items.members_seen, (std::size_t{1} << (most + 1)) - 1) << most;
  }
}

}  // namespace
