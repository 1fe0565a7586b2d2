// The second read of the numbers before a bad token that one thread found and counted: the file
// read again from its first byte, a piece at a time and in order, each piece hashing as it did when
// it was loaded, and its numbers checked against those counted (each small value one that was
// counted, each large value the next of the list) before they are handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "numbers/load/number_file.h"
#include "numbers/load/text_reader.h"
#include "numbers/second_read/numbers_again.h"

namespace verdeel {

class CountedAgain final : public NumbersAgain {
 public:
  // REQUIRES: `file` is the file load_numbers loaded `before` from, still open.
  CountedAgain(platform::Platform& platform, const platform::File& file, BadToken token,
               CountedBefore before);

  // One thread, taking the sections in order: section k is piece k of the file, up to the end of
  // the bad token.
  std::size_t threads() const override { return 1; }
  std::size_t sections() const override { return pieces_; }
  std::size_t most_values() const override;
  std::size_t most_text_bytes() const override;
  bool ready(std::size_t) override { return true; }
  // REQUIRES: k is the section after the last one taken.
  bool take(std::size_t k, std::size_t taker, std::span<const std::uint32_t>& values) override;
  ReadAgainOutcome outcome() override;

 private:
  bool fail(ReadAgainOutcome failure);

  platform::Platform& platform_;
  const platform::File& file_;
  BadToken token_;
  CountedBefore before_;
  TextReader reader_;
  std::size_t pieces_;
  std::size_t taken_ = 0;
  std::uint64_t seen_ = 0;
  std::size_t large_seen_ = 0;
  NumberList values_;                        // the last piece's
  std::optional<ReadAgainOutcome> failure_;  // the first piece not as loaded, once one was
};

}  // namespace verdeel
