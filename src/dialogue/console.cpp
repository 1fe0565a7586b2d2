#include "dialogue/console.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/utf8.h"
#include "base/text_forms.h"
#include "numbers/number_text.h"
#include "platform/platform.h"

namespace {

// How much one system read asks for.
constexpr std::size_t STDIN_READ_BYTES = 1 << 16;

// The output buffer: pending output goes out when a line is complete or the buffer is full, so
// a long line is written in a few large pieces.
constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 18;

static_assert(OUTPUT_RESERVE_BYTES <= OUTPUT_BUFFER_BYTES);

struct Reader {
  std::string buffer;  // bytes read and not yet consumed start at `start`
  std::size_t start = 0;
  bool at_end = false;  // the end of input was seen; no further system reads
};

Reader& reader() {
  static Reader shared;
  return shared;
}

struct Output {
  std::unique_ptr<char[]> buffer;  // OUTPUT_BUFFER_BYTES bytes, made on first use
  std::size_t used = 0;
};

Output& output() {
  static Output shared;
  if (!shared.buffer) shared.buffer.reset(new char[OUTPUT_BUFFER_BYTES]);
  return shared;
}

// Appends one system read to the buffer. False at the end of input.
bool fill(Reader& in) {
  if (in.at_end) return false;
  std::size_t old_size = in.buffer.size();
  in.buffer.resize(old_size + STDIN_READ_BYTES);
  platform::ReadResult got = platform::read_stdin(in.buffer.data() + old_size, STDIN_READ_BYTES);
  if (got.failed)
    stop_unhandled("cannot read standard input: " + platform::os_error_text(got.error));
  in.buffer.resize(old_size + got.count);
  if (got.count == 0) in.at_end = true;
  return got.count > 0;
}

// Writes the first `count` pending bytes and keeps the rest.
void flush_output(Output& out, std::size_t count) {
  platform::OsError error;
  if (!platform::write_stdout(std::string_view(out.buffer.get(), count), error)) {
    out.used = 0;
    stop_unhandled("cannot write standard output: " + platform::os_error_text(error));
  }
  std::memmove(out.buffer.get(), out.buffer.get() + count, out.used - count);
  out.used -= count;
}

void append_output(Output& out, std::string_view bytes) {
  while (!bytes.empty()) {
    if (out.used == OUTPUT_BUFFER_BYTES) flush_output(out, out.used);
    std::size_t piece = std::min(bytes.size(), OUTPUT_BUFFER_BYTES - out.used);
    std::memcpy(out.buffer.get() + out.used, bytes.data(), piece);
    out.used += piece;
    bytes.remove_prefix(piece);
  }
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
  // The line is the buffer itself, with what was read past it moved out: a long line is never
  // copied.
  std::string line = std::move(in.buffer);
  in.buffer.assign(line, end);
  line.resize(end);
  if (!is_valid_utf8(line)) stop_unhandled("standard input is not valid UTF-8");
  return line;
}

void wait_for_key() {
  Reader& in = reader();
  if (in.start < in.buffer.size() || fill(in)) ++in.start;
}

void write_text(std::string_view text) {
  Output& out = output();
  std::size_t last_feed = text.rfind('\n');
  if (last_feed == std::string_view::npos) {
    append_output(out, text);
    return;
  }
  append_output(out, text.substr(0, last_feed + 1));
  flush_output(out, out.used);
  append_output(out, text.substr(last_feed + 1));
}

char* output_room(std::size_t size) {
  Output& out = output();
  if (OUTPUT_BUFFER_BYTES - out.used < size) flush_output(out, out.used);
  return out.buffer.get() + out.used;
}

void output_written(const char* end) {
  Output& out = output();
  out.used = static_cast<std::size_t>(end - out.buffer.get());
}

void reset_console() {
  reader() = Reader{};
  output().used = 0;
}

void exit_run() {
  Output& out = output();
  flush_output(out, out.used);
  platform::exit_process(EXIT_STATUS);
}

void stop_unhandled(std::string_view what) {
  platform::write_stderr("verdeel: " + std::string(what) + "\n");
  platform::exit_process(UNHANDLED_STATUS);
}

void stop_failed_run(std::string_view what) {
  platform::write_stderr("verdeel: " + std::string(what) + "\n");
  if (platform::stdin_is_interactive()) {
    platform::write_stderr(" Druk een toets om af te sluiten\n");
    wait_for_key();
  }
  platform::exit_process(UNHANDLED_STATUS);
}
