// A team of threads that share out one piece of work: the calling thread and as many more as the
// work is worth, all made before any starts, all joined before the team's work returns.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace verdeel::platform {

// Enough for the team's work, which keeps its state in a few registers and small arrays.
constexpr std::size_t TEAM_STACK_BYTES = std::size_t{1} << 20;

// Runs `body(context, member)` on `members` threads at once, member 0 on the calling thread, and
// returns when every one has returned. The members start once all are made: making a thread maps
// its stack, which waits for every page fault of the threads already at work. Where fewer threads
// can be made, fewer members run (member 0 always does), so a body takes its work from what is
// left (an atomic counter, say), never by its member number alone. It returns how many ran.
// A member allocates nothing of its own: what it needs, the caller makes for it before.
std::size_t run_team(Platform& platform, std::size_t members, void (*body)(void*, std::size_t),
                     void* context);

}  // namespace verdeel::platform
