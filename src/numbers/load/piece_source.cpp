/*
 * Reads, hashes, cuts and scans one piece for the calling thread. The methods are const yet write
 * the hash arrays through their pointers, each only at its own piece's index, so threads on
 * different pieces need no lock.
 */
#include "numbers/load/piece_source.h"

namespace verdeel {

bool PieceSource::read(std::size_t piece, unsigned char* bytes, PieceRead& read,
                       HashUse hashes) const {
  const platform::Result<bool> whole = read_piece_bytes(*platform, *file, size, piece, bytes, read);
  if (!whole.ok() || !whole.value()) return false;
  if (piece_hashes == nullptr) return true;
  const std::uint64_t hash = own_bytes_hash(piece, bytes, read);
  // A mismatch returns before the store below, so the hash kept earlier stays.
  if (hashes == HashUse::Check && hash != piece_hashes[piece]) return false;
  piece_hashes[piece] = hash;
  return true;
}

void PieceSource::keep_tail_hash(std::size_t piece, const unsigned char* bytes,
                                 const PieceRead& read, const PieceText& text) const {
  if (piece_hashes == nullptr) return;
  tail_hashes[piece] = tail_hash(piece, bytes, read, text.last);
}

bool PieceSource::scan(std::size_t piece, PieceWorkspace& workspace, HashUse hashes,
                       ScannedPiece& scanned) const {
  // Cleared before anything can fail or be skipped, so a piece without text leaves no values from
  // the piece before.
  workspace.values.clear();
  const unsigned char* bytes = workspace.bytes.get();
  if (!read(piece, workspace.bytes.get(), scanned.read, hashes) ||
      !cut_piece(bytes, scanned.read, scanned.text))
    return false;
  if (scanned.text.first < scanned.text.last)
    scanned.scan = scan_numbers(piece_chars(bytes, scanned.text), true, workspace.values);
  return true;
}

}  // namespace verdeel
