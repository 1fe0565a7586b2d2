// The console: one buffered reader over standard input shared by every read of the run, and a
// line-buffered writer to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The exit status of every ordinary end of a run, completed or stopped.
constexpr int EXIT_STATUS = 403;

// The exit status when the console itself fails, a group total overflows or memory runs out.
constexpr int UNHANDLED_STATUS = 1;

// The bytes of standard input up to and including the next line feed, exactly as read. At the
// end of input, what is left without a terminator, or "" when nothing is left.
std::string read_line_raw();

// Reads one byte of standard input and discards it; returns at once at the end of input.
void wait_for_key();

// Writes `text`; everything up to its last line feed reaches standard output at once.
void write_text(std::string_view text);

// The most output room one call of output_room gives.
constexpr std::size_t OUTPUT_RESERVE_BYTES = 1 << 16;

// Room for at least `size` bytes (at most OUTPUT_RESERVE_BYTES) at the end of the pending output,
// to write into; output_written then takes what was written, up to `end`. A line feed written
// this way goes out with the next write_text.
char* output_room(std::size_t size);
void output_written(const char* end);

// Forgets what was read and not consumed and drops pending output, as at the start of a process:
// for a harness that runs the whole dialogue many times in one process.
void reset_console();

// Writes all pending output and ends the process with EXIT_STATUS.
[[noreturn]] void exit_run();

// Ends a run when the console itself fails: one line "verdeel: <what>" on standard error,
// nothing more on standard output, and UNHANDLED_STATUS.
[[noreturn]] void stop_unhandled(std::string_view what);

// Ends a run that cannot go on and that the dialogue has no message for (a group total beyond 32
// bits, no memory left) like stop_unhandled, but when a person types the input (a console or
// terminal) the pause line follows on standard error and the run waits for Enter first, as after
// every stop, so that a window opened for the program stays until it has been read.
[[noreturn]] void stop_failed_run(std::string_view what);
