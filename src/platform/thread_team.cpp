#include "platform/thread_team.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace verdeel::platform {

// A member sleeps on a condition of its own, so that the member woken is always the one meant: on
// one condition for all, a member already done with the work, and asleep again, could take the
// wake-up meant for the next, which then never woke.
struct ThreadTeam::Member {
  ThreadTeam* team = nullptr;
  std::size_t number = 0;
  std::size_t made_at = 0;  // the generation of work done when it was made
  std::condition_variable woken;
  Thread thread;
};

ThreadTeam::ThreadTeam(Platform& platform, std::size_t members,
                       std::chrono::microseconds awake_wait)
    : platform_(platform), members_(members == 0 ? 1 : members), awake_wait_(awake_wait) {}

ThreadTeam::~ThreadTeam() { end(); }

namespace {

// Waits awake for `given`, letting other threads run, for at most `wait`.
template <class Given>
void wait_awake(const Given& given, std::chrono::microseconds wait) {
  if (wait.count() == 0) return;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!given() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

}  // namespace

// A member's thread: it sleeps until a run gives it work, does it, and sleeps again, until the
// team ends.
void ThreadTeam::serve(void* context) {
  Member& member = *static_cast<Member*>(context);
  ThreadTeam& team = *member.team;
  std::size_t done = member.made_at;  // the last generation of work it did, or none since made
  const auto given = [&] { return team.ending_ || (team.open_ && team.generation_ != done); };
  std::unique_lock<std::mutex> hold(team.lock_);
  for (;;) {
    if (!given()) {
      hold.unlock();
      wait_awake(given, team.awake_wait_);
      hold.lock();
    }
    member.woken.wait(hold, given);
    if (team.ending_) return;
    done = team.generation_;
    // Each member wakes two more (member m wakes 2m + 1 and 2m + 2), so that the thread that gave
    // the work goes on with its own at once instead of waking every member in turn (each a call
    // into the system), and the last is woken after a few wake-ups instead of one a member.
    for (std::size_t next = 2 * member.number + 1; next <= 2 * member.number + 2; ++next)
      if (next <= team.made_) team.others_[next - 1].woken.notify_one();
    if (member.number >= team.taking_) {  // work without room for this member
      if (team.once_) return;
      continue;
    }
    ++team.busy_;
    auto* const body = team.body_;
    void* const work = team.context_;
    hold.unlock();
    body(work, member.number);
    hold.lock();
    if (--team.busy_ == 0) team.work_done_.notify_one();
    if (team.once_) return;  // a team for one piece of work: its threads end with it
  }
}

std::size_t ThreadTeam::run(void (*body)(void*, std::size_t), void* context, std::size_t taking) {
  if (members_ > 1 && others_.empty()) {
    // No memory for the other members leaves the work to this thread.
    try {
      std::vector<Member>(members_ - 1).swap(others_);
    } catch (const std::bad_alloc&) {
    }
    // A processor of its own for each: member m starts on the m-th after this thread's, which is
    // asked once, so that however the system moves this thread meanwhile, no two share one.
    const std::size_t here = platform_.current_processor();
    for (; !others_.empty() && made_ + 1 < members_; ++made_) {
      Member& member = others_[made_];
      member.team = this;
      member.number = made_ + 1;
      member.made_at = generation_;  // no member is at work, so none changes it
      if (!platform_.start_thread(member.thread, serve, &member, TEAM_STACK_BYTES,
                                  here + member.number))
        break;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    body_ = body;
    context_ = context;
    taking_ = taking;
    ++generation_;
    open_ = true;
  }
  for (std::size_t next = 1; next <= std::min<std::size_t>(made_, 2); ++next)
    others_[next - 1].woken.notify_one();
  body(context, 0);
  // The work is done once member 0 is done with it and so is every member that took part: a
  // member woken after that (waking takes the system a millisecond and more when it is busy)
  // finds the work closed and goes back to sleep.
  std::unique_lock<std::mutex> hold(lock_);
  open_ = false;
  work_done_.wait(hold, [this] { return busy_ == 0; });
  return made_ + 1;
}

void ThreadTeam::keep_until_end(std::shared_ptr<void> memory) noexcept {
  if (others_.empty()) return;  // no thread to wait for: given back now
  try {
    kept_.push_back(std::move(memory));
  } catch (const std::bad_alloc&) {  // given back now
  }
}

void ThreadTeam::end() {
  if (others_.empty()) {
    kept_.clear();
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  for (std::size_t m = 0; m < made_; ++m) others_[m].woken.notify_one();
  for (std::size_t m = 0; m < made_; ++m) platform_.join_thread(others_[m].thread);
  std::vector<Member>().swap(others_);
  made_ = 0;
  ending_ = false;
  kept_.clear();
}

std::size_t run_team(Platform& platform, std::size_t members, void (*body)(void*, std::size_t),
                     void* context) {
  ThreadTeam team(platform, members);
  team.once_ = true;  // before any thread is made
  return team.run(body, context);
}

}  // namespace verdeel::platform
