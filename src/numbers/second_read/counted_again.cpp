#include "numbers/second_read/counted_again.h"

#include <string_view>
#include <utility>

#include "numbers/load/file_pieces.h"
#include "numbers/scan/number_scan.h"

namespace verdeel {

namespace {

std::uint64_t token_end(const BadToken& token) { return token.offset + token.text.size(); }

}  // namespace

CountedAgain::CountedAgain(platform::Platform& platform, const platform::File& file,
                           // cppcheck-suppress passedByValue ; moved in: its token kept
                           BadToken token,
                           // cppcheck-suppress passedByValue ; moved in: its counts used up
                           CountedBefore before)
    : platform_(platform),
      file_(file),
      token_(std::move(token)),
      before_(std::move(before)),
      reader_(platform, file),
      pieces_(pieces_in(token_end(token_))) {
  reader_.piece_hashes = &before_.piece_hashes;
}

// A piece's text is its own bytes and the start of a token that the piece before it cut off,
// which gives at most one value more. The values are never formatted ahead of their turn, on one
// thread, so no bound on that token's bytes is needed.
std::size_t CountedAgain::most_values() const { return most_numbers_in(PIECE_BYTES) + 1; }
std::size_t CountedAgain::most_text_bytes() const { return 0; }

bool CountedAgain::fail(ReadAgainOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool CountedAgain::take(std::size_t, std::size_t, std::span<const std::uint32_t>& values) {
  ++taken_;
  values_.clear();
  values = {};
  // The numbers lie before the bad token, and each piece is checked up to the token's end.
  if (reader_.at_end) return fail(Changed{});  // the file ends before the token's end
  std::string_view text = read_text(reader_);
  if (reader_.failed) return fail(ReadFailed{reader_.error});
  if (reader_.differs || reader_.malformed) return fail(Changed{});
  const std::uint64_t text_start = reader_.offset - reader_.size;
  if (text_start >= token_.offset) {
    consume(reader_, text.size());
    return true;
  }
  const bool to_token = text_start + text.size() >= token_.offset;
  if (to_token) text = text.substr(0, static_cast<std::size_t>(token_.offset - text_start));
  const NumberScan scan = scan_numbers(text, to_token, values_);
  if (scan.failure != ParseFailure::None || seen_ + values_.size() > before_.count)
    return fail(Changed{});
  // Each value must be one of those loaded: a small one one that was counted, a large one the
  // next of the list.
  for (const std::uint32_t value : values_) {
    if (value < COUNTED_VALUES) {
      if (before_.counts[value] == 0) return fail(Changed{});
      --before_.counts[value];
    } else {
      if (large_seen_ == before_.large.size() || before_.large[large_seen_] != value)
        return fail(Changed{});
      ++large_seen_;
    }
  }
  seen_ += values_.size();
  consume(reader_, scan.consumed);
  values = values_;
  return true;
}

ReadAgainOutcome CountedAgain::outcome() {
  std::span<const std::uint32_t> unused;
  while (!failure_ && taken_ < pieces_) take(taken_, 0, unused);
  if (failure_) return std::move(*failure_);
  if (reader_.offset < token_end(token_) || seen_ != before_.count ||
      large_seen_ != before_.large.size() || !platform::stamp_holds(platform_, file_))
    return Changed{};
  return ReadAgain{std::move(token_)};
}

}  // namespace verdeel
