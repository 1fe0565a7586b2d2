/*
 * Each take() rereads one piece into its taker's own buffers, which ready() must have set up, and
 * checks it before handing out a view of its values. The earliest failure is shared under a lock.
 * outcome() comes after the threads: it takes the pieces left over, then moves out that failure or
 * the token.
 */
#include "numbers/second_read/pieces_again.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "numbers/load/file_pieces.h"
#include "numbers/scan/number_scan.h"

namespace verdeel {

// failed_piece_ starts at the number of pieces, which stands for no failure.
PiecesAgain::PiecesAgain(platform::Platform& platform, const platform::File& file,
                         // cppcheck-suppress passedByValue ; moved in: its token kept
                         BadToken token,
                         // cppcheck-suppress passedByValue ; moved in: its pieces kept
                         PiecesBefore before)
    : platform_(platform),
      file_(file),
      token_(std::move(token)),
      before_(std::move(before)),
      taken_(before_.hashes.size(), 0),
      failed_piece_(before_.hashes.size()),
      failure_(Changed{}) {}

std::size_t PiecesAgain::most_values() const {
  return most_numbers_in(PIECE_BYTES + PIECE_TAIL_BYTES);
}

std::size_t PiecesAgain::most_text_bytes() const { return PIECE_BYTES + PIECE_TAIL_BYTES; }

bool PiecesAgain::ready(std::size_t takers) {
  try {
    while (takers_.size() < takers) {
      takers_.emplace_back();
      takers_.back().bytes = line_aligned_bytes(PIECE_BUFFER_BYTES);
      takers_.back().values.reserve(scan_room(PIECE_BUFFER_BYTES));
    }
  } catch (const std::bad_alloc&) {
    // A taker left without its reserved list is dropped, so that those that remain are complete
    // and a later call can go on from them.
    if (!takers_.empty() && takers_.back().values.capacity() == 0) takers_.pop_back();
    return false;
  }
  return true;
}

bool PiecesAgain::fail(std::size_t k, ReadAgainOutcome failure) {
  const std::lock_guard<std::mutex> hold(lock_);
  // The lowest piece wins, whatever order the threads finish in: after failures of 5, 3 and 4,
  // piece 3's is kept.
  if (k < failed_piece_) {
    failed_piece_ = k;
    failure_ = std::move(failure);
  }
  return false;
}

bool PiecesAgain::take(std::size_t k, std::size_t taker, std::span<const std::uint32_t>& values) {
  // Set before the read, so that outcome() does not take a failed piece again.
  taken_[k] = 1;
  Taker& own = takers_[taker];
  own.values.clear();
  PieceRead read;
  const platform::Result<bool> whole =
      read_piece_bytes(platform_, file_, before_.size, k, own.bytes.get(), read);
  if (!whole.ok()) return fail(k, ReadFailed{whole.error()});
  const unsigned char* bytes = own.bytes.get();
  // cut_piece fills this, so it must run before tail_hash uses text.last.
  PieceText text;
  // The piece's bytes, and those past its end that its last token takes, as they were loaded.
  if (!whole.value() || own_bytes_hash(k, bytes, read) != before_.hashes[k] ||
      !cut_piece(bytes, read, text) || tail_hash(k, bytes, read, text.last) != before_.tails[k])
    return fail(k, Changed{});
  NumberScan scan;
  if (text.first < text.last) scan = scan_numbers(piece_chars(bytes, text), true, own.values);
  // The token's piece ends with the token, where it was; every other piece holds numbers only.
  const bool token_piece = k + 1 == sections();
  const bool as_loaded =
      own.values.size() == before_.values[k] &&
      (token_piece ? scan.failure == token_.failure && scan.bad_token == token_.text &&
                         offset_in_file(read, bytes, scan.bad_token.data()) == token_.offset
                   : scan.failure == ParseFailure::None);
  if (!as_loaded) return fail(k, Changed{});
  // The view lasts until this taker's next take, which clears the list.
  values = own.values;
  return true;
}

ReadAgainOutcome PiecesAgain::outcome() {
  std::span<const std::uint32_t> unused;
  // Pieces past the first failure cannot change the result: with piece 3 failed, only 0 to 2 are
  // still looked at.
  for (std::size_t k = 0; k < std::min(failed_piece_, sections()); ++k)
    if (taken_[k] == 0 && !take(k, 0, unused)) break;
  if (failed_piece_ < sections()) return std::move(failure_);
  // Checked after the last read, so that it covers them all.
  if (!platform::stamp_holds(platform_, file_)) return Changed{};
  return ReadAgain{std::move(token_)};
}

}  // namespace verdeel
