// A hash of the whole content of a regular file, for telling whether a file that was being
// written when it was opened held still while it was read.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The hash of what `file` holds now, from its first byte to its end, read a piece at a time. A
// failed read makes it a hash of the bytes before the failure and of where it happened.
// REQUIRES: file.regular
std::uint64_t hash_file(platform::Platform& platform, const platform::File& file);
