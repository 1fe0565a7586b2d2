// A team of threads that share out one piece of work after another: the calling thread and as
// many more as the work is worth, made once for the first piece of work and kept, asleep, for the
// next, until the team ends. Making a thread and giving its stack back cost a millisecond or more
// on a busy machine, which the loader, the sort and the list writer would each pay again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace verdeel::platform {

// Enough for the team's work, which keeps its state in a few registers and small arrays.
constexpr std::size_t TEAM_STACK_BYTES = std::size_t{1} << 20;

// How long a member done with its work stays awake, looking for the next, before it sleeps: the
// loader, the sort and the list writer give their work one after another, a fraction of a
// millisecond apart, and a thread woken from sleep takes the system a millisecond and more when
// it is busy.
constexpr std::chrono::microseconds TEAM_AWAKE_WAIT{2000};

class ThreadTeam {
 public:
  // A team of at most `members` threads, one of them the caller's; none is made yet. A member
  // done with its work stays awake for `awake_wait` before it sleeps.
  ThreadTeam(Platform& platform, std::size_t members,
             std::chrono::microseconds awake_wait = TEAM_AWAKE_WAIT);
  ~ThreadTeam();
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;

  Platform& platform() { return platform_; }
  std::size_t members() const { return members_; }

  // Runs `body(context, member)` on the members at once, member 0 on the calling thread, and
  // returns when member 0 has returned and so has every member that began. The first call makes
  // the threads, and they start once all are made: making a thread maps its stack, which waits for
  // every page fault of the threads already at work. A member woken only after member 0 is done
  // does not begin, and where fewer threads can be made, fewer members run: so a body takes its
  // work from what is left (an atomic counter, say), never by its member number alone, and member
  // 0 goes on until none is left. Only the members below `taking` take part: the work has room
  // (buffers, scratch) for that many. Returns how many threads the team has, member 0 among them.
  // A member allocates nothing of its own: what it needs, the caller makes for it before.
  std::size_t run(void (*body)(void*, std::size_t), void* context,
                  std::size_t taking = ~std::size_t{0});

  // Keeps `memory`, which the members worked in, until the team ends. Memory given back to the
  // system while the threads live makes every processor they ran on drop it from its TLB (an
  // interrupt each, costly under a hypervisor); once they have ended, only this thread's does.
  // Where there is no room to keep it, it is given back now.
  void keep_until_end(std::shared_ptr<void> memory) noexcept;

  // Ends the threads, gives their stacks back, and then the memory kept; a later run makes them
  // again.
  void end();

 private:
  struct Member;
  static void serve(void* context);

  Platform& platform_;
  std::size_t members_;
  std::chrono::microseconds awake_wait_;
  std::vector<Member> others_;  // members 1 and up, once made
  std::vector<std::shared_ptr<void>> kept_;
  std::size_t made_ = 0;
  std::mutex lock_;
  std::condition_variable work_done_;
  // Changed under lock_: the work given and the members it takes, which `generation_` numbers,
  // whether members may still begin it (`open_`), how many of the threads are at it, and whether
  // they are to end. The three a member looks for while it waits awake are atomic.
  void (*body_)(void*, std::size_t) = nullptr;
  void* context_ = nullptr;
  std::size_t taking_ = 0;
  std::atomic<std::size_t> generation_{0};
  std::atomic<bool> open_{false};
  std::size_t busy_ = 0;
  std::atomic<bool> ending_{false};
  bool once_ = false;  // the threads end after their first work (run_team)

  friend std::size_t run_team(Platform& platform, std::size_t members,
                              void (*body)(void*, std::size_t), void* context);
};

// Runs `body` once on a team of its own of `members` threads (ThreadTeam::run), whose threads end
// as each is done with it: none waits to be woken for its end, which costs a millisecond and more
// on a busy machine.
std::size_t run_team(Platform& platform, std::size_t members, void (*body)(void*, std::size_t),
                     void* context);

}  // namespace verdeel::platform
