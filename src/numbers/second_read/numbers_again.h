// The second read before a bad token: the numbers before the token handed out a section at a time
// (number_sections.h), in file order, each read again from the file and checked against what was
// loaded before it is handed out, whichever way the loader found them. The caller writes them one
// way; how many threads may take sections at once, and how each is checked, is the read's own. Only
// computes, and returns what happened.
#pragma once

#include <cstddef>
#include <memory>
#include <variant>

#include "numbers/bad_token.h"
#include "numbers/load/number_file.h"
#include "numbers/number_sections.h"
#include "platform/platform.h"

namespace verdeel {

// The file was read again up to the bad token, and every number before it handed out; the token
// comes back.
struct ReadAgain {
  BadToken token;
};
using ReadAgainOutcome = std::variant<ReadAgain, ReadFailed, Changed>;

class NumbersAgain : public NumberSections {
 public:
  virtual ~NumbersAgain() = default;
  // The most threads worth taking sections at once: as many as loaded the file, or one where the
  // sections must be taken in order.
  virtual std::size_t threads() const = 0;
  // How the read ended, once the threads are done taking sections. What the file holds now must be
  // what was loaded, up to the end of the bad token, with the same stamp, or it ends as Changed
  // (or ReadFailed, with the error of a read that failed); a section not as loaded is not handed
  // out, and ends the numbers before it. A section not taken yet (as when the console failed on the
  // way) is read and checked here first. Once only.
  virtual ReadAgainOutcome outcome() = 0;
};

// The second read of the numbers before the bad token of `found`, which it takes over.
// REQUIRES: `file` is the file load_numbers loaded `found` from, still open.
std::unique_ptr<NumbersAgain> read_numbers_before(platform::Platform& platform,
                                                  const platform::File& file, BadTokenFound found);

}  // namespace verdeel
