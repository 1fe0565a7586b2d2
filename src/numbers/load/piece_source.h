// The file's pieces as the loading threads read them, each into a workspace of the thread's own:
// read, hashed where the content is, cut to the tokens that start in them, and scanned. Every pass
// reads its pieces here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/line_aligned.h"
#include "numbers/load/file_pieces.h"
#include "numbers/numbers.h"
#include "numbers/scan/number_scan.h"
#include "platform/platform.h"

namespace verdeel {

// What a thread reads a piece into and scans it into, made before the threads start, so that a
// thread allocates nothing: memory that a thread allocates makes the system change the process's
// memory map while the other threads fault pages in, so that they wait for each other, and the
// allocator keeps an arena of address space for each thread that allocated, after it has ended.
// On cache lines of its own, since its thread writes the list's end as it scans.
struct alignas(CACHE_LINE_BYTES) PieceWorkspace {
  LineAlignedBytes bytes = line_aligned_bytes(PIECE_BUFFER_BYTES);
  NumberList values;
  PieceWorkspace() { values.reserve(scan_room(PIECE_BUFFER_BYTES)); }
};

// What a pass does with each piece's hash, where the content is hashed: keeps it (the first pass,
// and the hash pass before a second read), or checks it against the one kept (a pass that reads
// the file again, which must be as it was).
enum class HashUse { Keep, Check };

// A piece read, cut and scanned: the scan's values are in the workspace.
struct ScannedPiece {
  PieceRead read;
  PieceText text;
  NumberScan scan;  // none when the piece holds no text
};

struct PieceSource {
  platform::Platform* platform = nullptr;
  const platform::File* file = nullptr;
  std::uint64_t size = 0;  // the file's, as the load began
  // When the content is hashed, each piece's hash (content_hash.h), and for each piece the hash
  // of the bytes past its end that its last token takes (tail_hash), which are the next piece's:
  // what a second read checks. Null where not kept.
  std::uint64_t* piece_hashes = nullptr;
  std::uint64_t* tail_hashes = nullptr;

  // Reads piece k into `bytes` (file_pieces.h), keeping or checking its hash. False when the
  // threads cannot take it: a read that failed or a file shorter than it was are the caller's to
  // report, and a piece not as it was read before is a file that changed.
  bool read(std::size_t piece, unsigned char* bytes, PieceRead& read, HashUse hashes) const;

  // Keeps the hash of the bytes past piece k's end that its text takes, where they are kept.
  void keep_tail_hash(std::size_t piece, const unsigned char* bytes, const PieceRead& read,
                      const PieceText& text) const;

  // Reads piece k, cuts it to its text and scans the text into the workspace's values. False when
  // the threads cannot take it (as `read`, or cut_piece).
  bool scan(std::size_t piece, PieceWorkspace& workspace, HashUse hashes,
            ScannedPiece& scanned) const;
};

}  // namespace verdeel
