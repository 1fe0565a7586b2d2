// The first pass of the loading threads over the file, each piece on whichever thread takes it:
// read (its hash kept where the content is hashed, and so is the hash of the bytes past its end
// that its last token takes), cut, checked and parsed; its small values counted, and its large
// values counted by their high halves and kept, in the pool or in a short first list. It keeps the
// first token that is not a number and the count of values of each piece up to it, and after it
// only checks the pieces as UTF-8.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/line_aligned.h"
#include "base/zeroed.h"
#include "numbers/bad_token.h"
#include "numbers/load/large_pool.h"
#include "numbers/load/piece_loop.h"
#include "numbers/load/piece_source.h"
#include "numbers/load/value_counts.h"

namespace verdeel {

// What a thread of the first pass counts in and keeps large values with, beside its workspace,
// made before the threads start; on cache lines of its own, since its thread writes it with every
// piece.
struct alignas(CACHE_LINE_BYTES) FirstPassThread {
  ThreadCounts counts;
  PoolCursor cursor;
};

class FirstPass final : public PiecePass {
 public:
  static constexpr std::size_t NO_PIECE = ~std::size_t{0};

  // A pass over the `pieces` pieces of `source`, member m working in workspaces[m] and threads[m],
  // adding to `counts`. Throws std::bad_alloc without room for what it keeps of each piece and of
  // a bad token.
  FirstPass(const PieceSource& source, std::size_t pieces, PieceWorkspace* workspaces,
            FirstPassThread* threads, SharedCounts& counts);

  // Where the large values go: all of them into `pool`; or the first `room` into `list`, after
  // which they are only counted (scattering()); or, with neither, nowhere, and a piece with a
  // large value is refused.
  void keep_large_in(LargePool& pool) { pool_ = &pool; }
  void keep_large_in(std::uint32_t* list, std::size_t room) {
    list_ = list;
    room_ = room;
  }

  bool take(std::size_t member, std::size_t piece) override;
  void end(std::size_t member) override;

  // Once the pass is done: the first piece with a bad token (NO_PIECE when none has one) and the
  // token; each piece's count of values (of the bad token's piece, those before the token); which
  // pieces hold a large value (a byte a piece, 1 when it does); and, without a pool, how many
  // large values the first list holds, or whether they were too many for it.
  std::size_t bad_piece() const { return bad_piece_.load(std::memory_order_relaxed); }
  BadToken take_bad_token() { return std::move(bad_); }
  const std::uint32_t* piece_values() const { return piece_values_.get(); }
  const unsigned char* with_large() const { return with_large_.get(); }
  std::size_t listed() const { return taken_.load(); }
  bool scattering() const { return scattering_.load(); }

 private:
  bool load_piece(std::size_t member, std::size_t piece);
  bool check_piece(std::size_t member, std::size_t piece);
  std::size_t split_piece(std::size_t member, std::uint32_t lowest);
  bool take_large_values(std::size_t member, std::size_t piece, std::size_t large,
                         std::uint32_t lowest, std::uint32_t highest);
  void note_bad_token(std::size_t piece, const ScannedPiece& scanned, const unsigned char* bytes);

  const PieceSource& source_;
  PieceWorkspace* workspaces_;
  FirstPassThread* threads_;
  SharedCounts& counts_;
  ZeroedArray<std::uint32_t> piece_values_;
  ZeroedArray<unsigned char> with_large_;
  // The first bad token so far, copied into its bytes (PIECE_BUFFER_BYTES long), under bad_lock_.
  std::atomic<std::size_t> bad_piece_{NO_PIECE};
  std::mutex bad_lock_;
  BadToken bad_;
  LargePool* pool_ = nullptr;
  std::uint32_t* list_ = nullptr;
  std::size_t room_ = 0;
  std::atomic<std::size_t> taken_{0};  // slots of the list, a piece's at a time
  std::atomic<bool> scattering_{false};
};

}  // namespace verdeel
