// The console: one buffered reader over standard input shared by every read of the run, and a
// line-buffered writer to standard output, both over the platform the dialogue was given.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace verdeel {

// What stopped the console: standard input or output failed, with the system's error, or a line
// of input was not UTF-8.
struct ConsoleFailure {
  enum class What { ReadingInput, WritingOutput, InputNotUtf8 };
  What what = What::ReadingInput;
  platform::OsError error;  // ReadingInput, WritingOutput
};

// The most output room one call of output_room gives.
constexpr std::size_t OUTPUT_RESERVE_BYTES = 1 << 16;

class Console {
 public:
  explicit Console(platform::Platform& platform);

  // False when there was no memory for the output buffer: nothing may be written then.
  bool has_room() const { return output_ != nullptr; }

  // The bytes of standard input up to and including the next line feed, exactly as read. At the
  // end of input, what is left without a terminator, or "" when nothing is left.
  std::string read_line();

  // Reads one byte of standard input and discards it; returns at once at the end of input.
  void wait_for_key();

  // Writes `text`; everything up to its last line feed reaches standard output at once.
  void write(std::string_view text);

  // Room for at least `size` bytes (at most OUTPUT_RESERVE_BYTES) at the end of the pending
  // output, to write into; output_written then takes what was written, up to `end`. A line feed
  // written this way goes out with the next write.
  char* output_room(std::size_t size);
  void output_written(const char* end);

  // Writes `bytes` after all pending output, at once, without copying them into the buffer: for
  // output made in large pieces elsewhere.
  void write_through(std::string_view bytes);

  // Writes all pending output.
  void flush();

  // Set once standard input or output has failed: from then on nothing more is written, every
  // read returns at once with nothing, and the dialogue ends as soon as it sees it. The first
  // failure is kept, for the dialogue to report.
  const std::optional<ConsoleFailure>& failure() const { return failure_; }
  bool failed() const { return failure_.has_value(); }

 private:
  bool fill();
  void flush_output(std::size_t count);
  void append_output(std::string_view bytes);
  void fail(ConsoleFailure failure);

  platform::Platform& platform_;
  std::string input_;  // bytes read and not yet consumed start at `start_`
  std::size_t start_ = 0;
  bool at_end_ = false;  // the end of input was seen; no further system reads
  struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, Free> output_;  // from malloc, which fails without an exception
  std::size_t used_ = 0;
  std::optional<ConsoleFailure> failure_;
};

}  // namespace verdeel
