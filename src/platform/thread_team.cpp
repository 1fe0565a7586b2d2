#include "platform/thread_team.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace verdeel::platform {

namespace {

struct Team {
  void (*body)(void*, std::size_t) = nullptr;
  void* context = nullptr;
  // The members wait asleep until all are made: one that spun, yielding, would take the processor
  // from the thread making the others.
  std::mutex lock;
  std::condition_variable made;
  bool all_made = false;
};

struct Member {
  Team* team = nullptr;
  std::size_t number = 0;
  Thread thread;
};

void run_member(void* context) {
  const Member& member = *static_cast<Member*>(context);
  {
    std::unique_lock<std::mutex> hold(member.team->lock);
    member.team->made.wait(hold, [&member] { return member.team->all_made; });
  }
  member.team->body(member.team->context, member.number);
}

}  // namespace

std::size_t run_team(Platform& platform, std::size_t members, void (*body)(void*, std::size_t),
                     void* context) {
  Team team;
  team.body = body;
  team.context = context;
  // No memory for the other members leaves the work to this thread.
  std::unique_ptr<Member[]> others(members > 1 ? new (std::nothrow) Member[members - 1] : nullptr);
  std::size_t made = 0;
  for (; others != nullptr && made + 1 < members; ++made) {
    Member& member = others[made];
    member.team = &team;
    member.number = made + 1;
    if (!platform.start_thread(member.thread, run_member, &member, TEAM_STACK_BYTES)) break;
  }
  {
    const std::lock_guard<std::mutex> hold(team.lock);
    team.all_made = true;
  }
  team.made.notify_all();
  body(context, 0);
  for (std::size_t m = 0; m < made; ++m) platform.join_thread(others[m].thread);
  return made + 1;
}

}  // namespace verdeel::platform
