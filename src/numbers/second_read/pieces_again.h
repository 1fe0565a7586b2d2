// The second read before a bad token that the loading threads found: the file read again a piece
// at a time, each piece on whichever thread takes it, and checked against what was loaded before
// its numbers are handed out. Only computes, and returns what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "base/line_aligned.h"
#include "numbers/bad_token.h"
#include "numbers/load/parallel_load.h"
#include "numbers/numbers.h"
#include "numbers/second_read/numbers_again.h"
#include "platform/platform.h"

namespace verdeel {

class PiecesAgain final : public NumbersAgain {
 public:
  // REQUIRES: `file` is the file load_numbers loaded `before` from, still open.
  PiecesAgain(platform::Platform& platform, const platform::File& file, BadToken token,
              PiecesBefore before);

  // As many threads as loaded the file: the most worth taking pieces at once.
  std::size_t threads() const override { return before_.threads; }

  // A section for each piece up to the token's. Piece k must hash as it did (and so must the
  // bytes past its end that its last token takes), hold as many values (the token's piece those
  // before the token, and then the token, at the same offset), or it is not handed out, and the
  // read ends as Changed (or ReadFailed, with the error of a read that failed).
  std::size_t sections() const override { return before_.hashes.size(); }
  std::size_t most_values() const override;
  std::size_t most_text_bytes() const override;
  bool ready(std::size_t takers) override;
  bool take(std::size_t k, std::size_t taker, std::span<const std::uint32_t>& values) override;

  // The first piece that was not as loaded decides; then the stamp must hold.
  // REQUIRES: ready(n) with n >= 1.
  ReadAgainOutcome outcome() override;

 private:
  struct Taker {
    LineAlignedBytes bytes;
    NumberList values;
  };
  bool fail(std::size_t k, ReadAgainOutcome failure);

  platform::Platform& platform_;
  const platform::File& file_;
  BadToken token_;
  PiecesBefore before_;
  std::vector<Taker> takers_;
  std::vector<unsigned char> taken_;  // a byte a piece, set by the thread that took it
  std::mutex lock_;                   // over the first failure
  std::size_t failed_piece_;
  ReadAgainOutcome failure_;
};

}  // namespace verdeel
