// The pass of the loading threads that only hashes, for the second read before a bad token where
// the first pass did not hash the content (which would cost files of plain numbers a few per
// cent): each piece up to the token's read again, its hash kept, and the hash of the bytes past
// its end that its last token takes.
#pragma once

#include <cstddef>

#include "numbers/load/piece_loop.h"
#include "numbers/load/piece_source.h"

namespace verdeel {

class HashPass final : public PiecePass {
 public:
  // REQUIRES: `source` keeps piece and tail hashes; a workspace for each thread.
  HashPass(const PieceSource& source, PieceWorkspace* workspaces)
      : source_(source), workspaces_(workspaces) {}

  bool take(std::size_t member, std::size_t piece) override {
    unsigned char* bytes = workspaces_[member].bytes.get();
    PieceRead read;
    PieceText text;
    if (!source_.read(piece, bytes, read, HashUse::Keep) || !cut_piece(bytes, read, text))
      return false;
    source_.keep_tail_hash(piece, bytes, read, text);
    return true;
  }

 private:
  const PieceSource& source_;
  PieceWorkspace* workspaces_;
};

}  // namespace verdeel
