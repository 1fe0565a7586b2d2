// The question into how many groups the numbers are to be divided.
#pragma once

#include <cstdint>

constexpr std::uint64_t MIN_GROUPS = 2;
constexpr std::uint64_t MAX_GROUPS = 12;

// Asks for the group count and returns it when it is a whole number from MIN_GROUPS to
// MAX_GROUPS that divides `count`; otherwise stops the run.
std::uint64_t ask_group_count(std::uint64_t count);
