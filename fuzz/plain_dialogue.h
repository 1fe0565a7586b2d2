// The dialogue written out plainly for the fuzz targets to compare the program against, sharing
// no code with it: the file decoded whole, split on white space character by character, parsed
// digit by digit, sorted with the standard library, every group total summed afresh from its
// members, and every text built as a std::string.
#pragma once

#include "memory_platform.h"

namespace verdeel {

// What the program must do in `world`. File names are echoed by the ASCII rules only (control
// characters escaped, everything else as itself), so the worlds it is given use names for which
// those are the whole rules.
MemoryOutcome plain_dialogue(const MemoryWorld& world);

}  // namespace verdeel
