// A team of threads that share out one piece of work after another: the calling thread and as
// many more as the work is worth, made once for the first piece of work and kept, asleep, for the
// next, until the team ends. Making a thread and giving its stack back cost a millisecond or more
// on a busy machine, which the loader, the sort and the list writer would each pay again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace verdeel::platform {

// Enough for the team's work, which keeps its state in a few registers and small arrays.
constexpr std::size_t TEAM_STACK_BYTES = std::size_t{1} << 20;

class ThreadTeam {
 public:
  // A team of at most `members` threads, one of them the caller's; none is made yet.
  ThreadTeam(Platform& platform, std::size_t members);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  Platform& platform() { return platform_; }
  std::size_t members() const { return members_; }

  // Runs `body(context, member)` on every member at once, member 0 on the calling thread, and
  // returns when every one has returned. The first run makes the threads, and they start once all
  // are made: making a thread maps its stack, which waits for every page fault of the threads
  // already at work. Where fewer threads can be made, fewer members run (member 0 always does),
  // so a body takes its work from what is left (an atomic counter, say), never by its member
  // number alone. Returns how many ran. A member allocates nothing of its own: what it needs, the
  // caller makes for it before.
  std::size_t run(void (*body)(void*, std::size_t), void* context);

  // Ends the threads and gives their stacks back; a later run makes them again.
  void end();

 private:
  struct Member;
  static void serve(void* context);

  Platform& platform_;
  std::size_t members_;
  std::unique_ptr<Member[]> others_;  // members 1 and up, once made
  std::size_t made_ = 0;
  std::mutex lock_;
  std::condition_variable work_given_;
  std::condition_variable work_done_;
  // Under lock_: the work of the current run, which run `generation_` numbers, how many of the
  // threads are still at it, and whether they are to end.
  void (*body_)(void*, std::size_t) = nullptr;
  void* context_ = nullptr;
  std::size_t generation_ = 0;
  std::size_t busy_ = 0;
  bool ending_ = false;
};

// Runs `body` once on a team of its own of `members` threads (ThreadTeam::run), which ends when it
// returns.
std::size_t run_team(Platform& platform, std::size_t members, void (*body)(void*, std::size_t),
                     void* context);

}  // namespace verdeel::platform
