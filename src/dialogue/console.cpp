#include "dialogue/console.h"

#include "dialogue/text_forms.h"
#include "dialogue/utf8.h"
#include "platform/platform.h"

namespace {

// How much one system read asks for.
constexpr std::size_t READ_CHUNK = 1 << 16;

// Pending output beyond this goes out even without a line feed, so a long line is written in a
// few large pieces.
constexpr std::size_t WRITE_CHUNK = 1 << 16;

// Values per piece when a long list is written.
constexpr std::size_t LIST_PIECE = 4096;

struct Reader {
  std::string buffer;     // bytes read and not yet consumed start at `start`
  std::size_t start = 0;
  bool at_end = false;    // the end of input was seen; no further system reads
};

Reader& reader() {
  static Reader shared;
  return shared;
}

std::string& pending_output() {
  static std::string pending;
  return pending;
}

// Appends one system read to the buffer. False at the end of input.
bool fill(Reader& in) {
  if (in.at_end) return false;
  std::size_t old_size = in.buffer.size();
  in.buffer.resize(old_size + READ_CHUNK);
  platform::StdinRead got = platform::read_stdin(in.buffer.data() + old_size, READ_CHUNK);
  if (got.failed) stop_unhandled("cannot read standard input: " + platform::os_error_text(got.error));
  in.buffer.resize(old_size + got.count);
  if (got.count == 0) in.at_end = true;
  return got.count > 0;
}

void flush_bytes(std::size_t count) {
  std::string& pending = pending_output();
  platform::OsError error;
  if (!platform::write_stdout(std::string_view(pending).substr(0, count), error)) {
    pending.clear();
    stop_unhandled("cannot write standard output: " + platform::os_error_text(error));
  }
  pending.erase(0, count);
}

}  // namespace

std::string read_line_raw() {
  Reader& in = reader();
  in.buffer.erase(0, in.start);
  in.start = 0;

  std::size_t searched = 0;
  std::size_t end = std::string::npos;
  for (;;) {
    std::size_t feed = in.buffer.find('\n', searched);
    if (feed != std::string::npos) {
      end = feed + 1;
      break;
    }
    searched = in.buffer.size();
    if (!fill(in)) {
      end = in.buffer.size();
      break;
    }
  }
  std::string line = in.buffer.substr(0, end);
  in.start = end;
  if (!is_valid_utf8(line)) stop_unhandled("standard input is not valid UTF-8");
  return line;
}

void wait_for_key() {
  Reader& in = reader();
  if (in.start < in.buffer.size() || fill(in)) ++in.start;
}

void write_text(std::string_view text) {
  std::string& pending = pending_output();
  pending.append(text);
  std::size_t last_feed = text.rfind('\n');
  if (last_feed != std::string_view::npos)
    flush_bytes(pending.size() - (text.size() - last_feed - 1));
  else if (pending.size() >= WRITE_CHUNK)
    flush_bytes(pending.size());
}

void write_list(std::span<const std::uint32_t> values) {
  std::string piece;
  std::size_t next = 0;
  do {
    piece.clear();
    next = append_list_piece(piece, values, next, LIST_PIECE);
    write_text(piece);
  } while (next < values.size());
}

void exit_run() {
  flush_bytes(pending_output().size());
  platform::exit_process(EXIT_STATUS);
}

void stop_unhandled(std::string_view what) {
  platform::write_stderr("verdeel: " + std::string(what) + "\n");
  platform::exit_process(UNHANDLED_STATUS);
}
