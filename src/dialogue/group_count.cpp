/*
 * Checks a typed group count in stages, the first failed one deciding the result.
 */
#include "dialogue/group_count.h"

#include "base/text_forms.h"
#include "groups/group_list.h"

namespace verdeel {

GroupCountAnswer check_group_count(std::string_view line, std::uint64_t count) {
  const ParsedNumber answer = parse_unsigned(trim_white_space(line), 64);
  if (answer.failure != ParseFailure::None) return {GroupCountCheck::NotANumber, 0, answer.failure};
  if (answer.value < MIN_GROUPS || answer.value > MAX_GROUPS)
    return {GroupCountCheck::OutOfRange, answer.value};
  // For 10 numbers an answer of 3 leaves 1 and is refused; zero numbers leave no remainder.
  if (count % answer.value != 0) return {GroupCountCheck::NotADivisor, answer.value};
  return {GroupCountCheck::Accepted, answer.value};
}

}  // namespace verdeel
