// The answer to the question into how many groups the numbers are to be divided: what it must
// be, checked. Only computes; the dialogue asks and reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "numbers/scan/number_text.h"

namespace verdeel {

enum class GroupCountCheck {
  Accepted,     // a whole number from MIN_GROUPS to MAX_GROUPS that divides the count
  NotANumber,   // with the failure of parsing it
  OutOfRange,   // below MIN_GROUPS or above MAX_GROUPS
  NotADivisor,  // of the count of numbers
};

struct GroupCountAnswer {
  GroupCountCheck check = GroupCountCheck::Accepted;
  std::uint64_t value = 0;
  ParseFailure failure = ParseFailure::None;  // NotANumber
};

// The answer `line` (as typed, its line end included) for `count` numbers: trimmed of white
// space and parsed as a 64-bit number, then checked in that order.
GroupCountAnswer check_group_count(std::string_view line, std::uint64_t count);

}  // namespace verdeel
