// The dialogue: the program's one run, from the first prompt to the closing pause.
#pragma once

#include "platform/platform.h"

namespace verdeel {

// The exit status of every ordinary end of a run, completed or stopped at a message.
constexpr int EXIT_STATUS = 403;

// The exit status of a run that cannot go on and that the dialogue has no message for: the
// console failed, a group total left 32 bits, memory ran out, the numbers file changed while it
// was read.
constexpr int UNHANDLED_STATUS = 1;

// Runs the whole dialogue once on `platform` and returns the status the process ends with.
int run_dialogue(platform::Platform& platform);

}  // namespace verdeel
