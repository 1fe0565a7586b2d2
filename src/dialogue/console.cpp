#include "dialogue/console.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace verdeel {

namespace {

// How much one system read asks for.
constexpr std::size_t STDIN_READ_BYTES = 1 << 16;

// The output buffer: pending output goes out when a line is complete or the buffer is full, so
// a long line is written in a few large pieces.
constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 18;

static_assert(OUTPUT_RESERVE_BYTES <= OUTPUT_BUFFER_BYTES);

}  // namespace

// The output buffer is asked of malloc, which fails without an exception: at the smallest memory
// limits at which the system starts the program there may be no memory even to throw one, and
// the library's nothrow new throws and catches inside.
Console::Console(platform::Platform& platform)
    : platform_(platform), output_(static_cast<char*>(std::malloc(OUTPUT_BUFFER_BYTES))) {}

void Console::fail(ConsoleFailure failure) {
  if (failure_) return;
  failure_ = failure;
  used_ = 0;
}

// Appends one system read to the buffer. False at the end of input.
bool Console::fill() {
  if (at_end_ || failed()) return false;
  const std::size_t old_size = input_.size();
  input_.resize(old_size + STDIN_READ_BYTES);
  const platform::Result<std::size_t> got =
      platform_.read_stdin(input_.data() + old_size, STDIN_READ_BYTES);
  const std::size_t count = got.ok() ? got.value() : 0;
  input_.resize(old_size + count);
  if (!got.ok()) {
    fail({ConsoleFailure::What::ReadingInput, got.error()});
    return false;
  }
  if (count == 0) at_end_ = true;
  return count > 0;
}

// Writes the first `count` pending bytes and keeps the rest.
void Console::flush_output(std::size_t count) {
  if (failed()) return;
  const platform::Result<void> written =
      platform_.write_stdout(std::string_view(output_.get(), count));
  if (!written.ok()) {
    fail({ConsoleFailure::What::WritingOutput, written.error()});
    return;
  }
  std::memmove(output_.get(), output_.get() + count, used_ - count);
  used_ -= count;
}

void Console::append_output(std::string_view bytes) {
  while (!bytes.empty() && !failed()) {
    if (used_ == OUTPUT_BUFFER_BYTES) flush_output(used_);
    const std::size_t piece = std::min(bytes.size(), OUTPUT_BUFFER_BYTES - used_);
    std::memcpy(output_.get() + used_, bytes.data(), piece);
    used_ += piece;
    bytes.remove_prefix(piece);
  }
}

std::string Console::read_line() {
  input_.erase(0, start_);
  start_ = 0;

  std::size_t searched = 0;
  std::size_t end = std::string::npos;
  for (;;) {
    const std::size_t feed = input_.find('\n', searched);
    if (feed != std::string::npos) {
      end = feed + 1;
      break;
    }
    searched = input_.size();
    if (!fill()) {
      end = input_.size();
      break;
    }
  }
  if (failed()) return {};
  // The line is the buffer itself, with what was read past it moved out: a long line is never
  // copied.
  std::string line = std::move(input_);
  input_.assign(line, end);
  line.resize(end);
  if (!is_valid_utf8(line)) {
    fail({ConsoleFailure::What::InputNotUtf8, {}});
    return {};
  }
  return line;
}

void Console::wait_for_key() {
  if (start_ < input_.size() || fill()) ++start_;
}

void Console::write(std::string_view text) {
  const std::size_t last_feed = text.rfind('\n');
  if (last_feed == std::string_view::npos) {
    append_output(text);
    return;
  }
  append_output(text.substr(0, last_feed + 1));
  flush_output(used_);
  append_output(text.substr(last_feed + 1));
}

char* Console::output_room(std::size_t size) {
  if (OUTPUT_BUFFER_BYTES - used_ < size) flush_output(used_);
  // After a failure the room is still there, and what is written into it is dropped.
  if (failed()) used_ = 0;
  return output_.get() + used_;
}

void Console::output_written(const char* end) {
  if (!failed()) used_ = static_cast<std::size_t>(end - output_.get());
}

void Console::write_through(std::string_view bytes) {
  flush_output(used_);
  if (failed()) return;
  const platform::Result<void> written = platform_.write_stdout(bytes);
  if (!written.ok()) fail({ConsoleFailure::What::WritingOutput, written.error()});
}

void Console::flush() { flush_output(used_); }

}  // namespace verdeel
