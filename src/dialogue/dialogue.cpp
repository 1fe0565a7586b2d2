// The dialogue, top to bottom: every prompt, every message and every way a run ends, in the order
// the user meets them. The steps below compute and return what happened; this is the one place
// that talks to the user and decides how the run ends.
#include "dialogue/dialogue.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/text_forms.h"
#include "dialogue/console.h"
#include "dialogue/group_count.h"
#include "dialogue/list_in_parallel.h"
#include "dialogue/list_writer.h"
#include "dialogue/render_quoted.h"
#include "dialogue/report.h"
#include "groups/balancer.h"
#include "numbers/load/number_file.h"
#include "numbers/scan/number_text.h"
#include "numbers/second_read/numbers_again.h"
#include "numbers/sort/number_sort.h"

namespace verdeel {

namespace {

constexpr std::string_view PROMPT = "Vul bestandsnaam in: \n";
constexpr std::string_view COUNT_LINE = " getallen\n";
constexpr std::string_view LIST_LINE = "getallen:  ";
constexpr std::string_view EMPTY_FILE = " bestand is leeg!";
constexpr std::string_view QUESTION =
    "\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n";
constexpr std::string_view OUT_OF_RANGE = " Error: verdeel nummers over tussen 2 en 12 partities !";
constexpr std::string_view NOT_A_DIVISOR = " getallen, niet deelbaar door ";
constexpr std::string_view BEFORE_REPORT = " \n\n";
constexpr std::string_view TOTAL = "   som:  ";
constexpr std::string_view CLOSING = " \nDruk een toets om af te sluiten\n\n";
constexpr std::string_view PAUSE = " Druk een toets om af te sluiten\n";

// The run so far: the console, and the step it is in, for the message when memory runs out.
struct Run {
  explicit Run(platform::Platform& on) : platform(on), console(on) {}
  platform::Platform& platform;
  Console console;
  const char* step = "reading the file name";
  bool console_failure_told = false;
};

// How a run that cannot go on says why: one line "verdeel: <what>" on standard error.
void write_last_word(Run& run, std::string_view what) {
  run.platform.write_stderr("verdeel: " + std::string(what) + "\n");
}

// The last word for a console that failed, once.
void tell_console_failure(Run& run) {
  const std::optional<ConsoleFailure>& failure = run.console.failure();
  if (!failure || run.console_failure_told) return;
  run.console_failure_told = true;
  switch (failure->what) {
    case ConsoleFailure::What::ReadingInput:
      write_last_word(run,
                      "cannot read standard input: " + run.platform.os_error_text(failure->error));
      break;
    case ConsoleFailure::What::WritingOutput:
      write_last_word(
          run, "cannot write standard output: " + run.platform.os_error_text(failure->error));
      break;
    case ConsoleFailure::What::InputNotUtf8:
      write_last_word(run, "standard input is not valid UTF-8");
      break;
  }
}

// The end of a run whose standard input or output failed: the line that says so, and nothing
// more, since nobody is left to see a message. UNHANDLED_STATUS.
int end_console_failed(Run& run) {
  tell_console_failure(run);
  return UNHANDLED_STATUS;
}

// The ordinary end of a run at a message: "\n " + message + "\n\n", the pause line, one byte of
// input, EXIT_STATUS. The message comes in parts, so that a long one (a line of input in it) is
// never copied whole.
int end_at_message(Run& run, std::initializer_list<std::string_view> message) {
  run.console.write("\n ");
  for (std::string_view part : message) run.console.write(part);
  run.console.write("\n\n");
  run.console.write(PAUSE);
  run.console.wait_for_key();
  run.console.flush();
  return run.console.failed() ? end_console_failed(run) : EXIT_STATUS;
}

// The end of a run that cannot go on and that the dialogue has no message for: its last word
// (after the console's, if that failed first), UNHANDLED_STATUS. When a person types the input (a
// console or terminal) the pause line follows on standard error and the run waits for Enter first,
// as after every stop, so that a window opened for the program stays until it has been read.
int end_unhandled(Run& run, std::string_view what) {
  tell_console_failure(run);
  write_last_word(run, what);
  if (run.platform.stdin_is_interactive()) {
    run.platform.write_stderr(PAUSE);
    run.console.wait_for_key();
  }
  return UNHANDLED_STATUS;
}

std::string decimal(std::uint64_t value) {
  std::string text;
  append_decimal(text, value);
  return text;
}

// The name between double quotes and a line feed, escaped a piece at a time.
void write_echo(Console& console, std::string_view name) {
  constexpr std::size_t ECHO_PIECE_BYTES = 1 << 16;
  std::string piece = "\"";
  for (std::size_t pos = 0; pos < name.size();) {
    pos = append_escaped(name, pos, piece, ECHO_PIECE_BYTES);
    console.write(piece);
    piece.clear();
  }
  piece += "\"\n";
  console.write(piece);
}

// Writes the numbers before the bad token as one list's items, read again, on as many of the
// team's threads as the second read is worth.
ReadAgainOutcome list_before_bad_token(Run& run, platform::ThreadTeam& team,
                                       const platform::File& file, BadTokenFound found) {
  const std::unique_ptr<NumbersAgain> again =
      read_numbers_before(run.platform, file, std::move(found));
  ListItems items;
  write_list_items_in_parallel(run.console, items, *again, again->threads(), team);
  return again->outcome();
}

constexpr std::string_view CHANGED_FILE = "the numbers file changed while it was read";

// What the numbers file gave: every number, a failed read, a change while it was read, or a bad
// token with the numbers before it written (" [" and the list's items).
using FileEnd = std::variant<LoadedNumbers, ReadFailed, Changed, ReadAgain>;

// Loads the open file `file`, and before a bad token writes the numbers the second read lists. The
// file is closed when this returns (or when memory runs out on the way).
// cppcheck-suppress passedByValue ; the file is moved in, to be closed here
FileEnd read_numbers_file(Run& run, platform::ThreadTeam& team, platform::File file) {
  LoadOutcome load = load_numbers(team, file);
  if (std::holds_alternative<BadTokenFound>(load)) {
    // What was loaded has been checked, and the second read checks each block it shows against
    // the hash it had then: other programs may write the file again meanwhile, as long as it
    // takes the console to show the numbers.
    run.platform.release_write_guard(file);
    BadTokenFound found = std::get<BadTokenFound>(std::move(load));
    run.console.write(" [");
    ReadAgainOutcome listed = list_before_bad_token(run, team, file, std::move(found));
    if (auto* failed = std::get_if<ReadFailed>(&listed)) return *failed;
    if (std::holds_alternative<Changed>(listed)) return Changed{};
    // cppcheck-suppress returnStdMoveLocal ; a part of the outcome, which would be copied
    return std::move(std::get<ReadAgain>(listed));
  }
  if (auto* failed = std::get_if<ReadFailed>(&load)) return *failed;
  if (std::holds_alternative<Changed>(load)) return Changed{};
  // cppcheck-suppress returnStdMoveLocal ; a part of the outcome, which would be copied
  return std::move(std::get<LoadedNumbers>(load));
}

// What showing the numbers file came to: its numbers sorted, with the count line and the list
// written; or a failed read, a change, or a bad token with the numbers before it written.
using Shown = std::variant<SortedNumbers, ReadFailed, Changed, ReadAgain>;

// Loads, sorts and lists the numbers of the open file `file`, on one team of threads made for the
// three and ended when this returns, as the file is closed, however it returns (out of memory
// too): no pause or question waits with either.
// cppcheck-suppress passedByValue ; the file is moved in, to be closed here
Shown show_numbers_file(Run& run, platform::File file) {
  platform::ThreadTeam team(run.platform, run.platform.usable_processors());
  run.step = "reading the numbers file";
  FileEnd file_end = read_numbers_file(run, team, std::move(file));
  if (auto* failed = std::get_if<ReadFailed>(&file_end)) return *failed;
  if (std::holds_alternative<Changed>(file_end)) return Changed{};
  // cppcheck-suppress returnStdMoveLocal ; a part of the outcome, which would be copied
  if (auto* listed = std::get_if<ReadAgain>(&file_end)) return std::move(*listed);
  LoadedNumbers& loaded = std::get<LoadedNumbers>(file_end);
  run.console.write(decimal(loaded.count));
  run.console.write(COUNT_LINE);

  run.step = "sorting the numbers";
  SortedNumbers numbers = sort_loaded(team, std::move(loaded));

  run.step = "showing the numbers";
  run.console.write(LIST_LINE);
  write_sorted_numbers(run.console, numbers, team);
  return numbers;
}

// The last word when there is no memory even for it: the line in three fixed parts, and the
// pause, with nothing asked of the heap. At the smallest limits at which the system starts the
// program the console's buffer may be more than is left.
int end_without_memory(platform::Platform& platform, std::string_view step) {
  platform.write_stderr("verdeel: out of memory while ");
  platform.write_stderr(step);
  platform.write_stderr("\n");
  if (platform.stdin_is_interactive()) {
    platform.write_stderr(PAUSE);
    char key = 0;
    (void)platform.read_stdin(&key, 1);
  }
  return UNHANDLED_STATUS;
}

int dialogue(Run& run) {
  Console& console = run.console;
  console.write(PROMPT);
  std::string name = console.read_line();
  if (console.failed()) return end_console_failed(run);
  std::erase(name, '\r');
  std::erase(name, '\n');
  write_echo(console, name);
  platform::Result<platform::File> opened = run.platform.open_file(name);
  if (console.failed()) return end_console_failed(run);
  if (!opened.ok())
    return end_at_message(run, {"Error ", run.platform.os_error_text(opened.error()), " "});

  Shown shown = show_numbers_file(run, std::move(opened).value());
  if (auto* failed = std::get_if<ReadFailed>(&shown))
    return end_at_message(run, {"Error ", run.platform.os_error_text(failed->error), " "});
  if (std::holds_alternative<Changed>(shown)) return end_unhandled(run, CHANGED_FILE);
  if (auto* listed = std::get_if<ReadAgain>(&shown)) {
    console.write("] \n");
    const BadToken& bad = listed->token;
    return end_at_message(run,
                          {"  \" ", bad.text, " \"    Error ", parse_error_text(bad.failure), " "});
  }
  SortedNumbers& numbers = std::get<SortedNumbers>(shown);
  console.write("\n");
  if (console.failed()) return end_console_failed(run);
  const std::uint64_t count = numbers.count;
  if (count == 0) return end_at_message(run, {EMPTY_FILE});

  run.step = "reading the group count";
  console.write(QUESTION);
  const std::string line = console.read_line();
  if (console.failed()) return end_console_failed(run);
  const GroupCountAnswer answer = check_group_count(line, count);
  switch (answer.check) {
    case GroupCountCheck::NotANumber:
      return end_at_message(
          run, {"  \" ", line, " \"    Error ", parse_error_text(answer.failure), " "});
    case GroupCountCheck::OutOfRange: return end_at_message(run, {OUT_OF_RANGE});
    case GroupCountCheck::NotADivisor:
      return end_at_message(run,
                            {"\r\n Error: ", decimal(count), NOT_A_DIVISOR, decimal(answer.value)});
    case GroupCountCheck::Accepted: break;
  }

  run.step = "dividing the numbers";
  const GroupList groups = assign_numbers(std::move(numbers), answer.value);
  // A total past the limit before the last placement leaves the groups incomplete: none is shown.
  // At the last placement the groups before the one that took it are shown, and the run stops
  // before that one's line begins.
  const std::string overflow = "a group total exceeds " + decimal(MAX_GROUP_TOTAL);
  const std::optional<Overflow>& over = groups.overflow;
  if (over && !over->at_last_placement) return end_unhandled(run, overflow);

  run.step = "showing the groups";
  console.write(BEFORE_REPORT);
  for (std::size_t group = 0; group < groups.totals.size(); ++group) {
    if (over && over->group == group) return end_unhandled(run, overflow);
    write_members(console, groups, group);
    console.write(TOTAL);
    console.write(decimal(groups.totals[group].sum));
    console.write("\n");
  }
  if (console.failed()) return end_console_failed(run);

  console.write(CLOSING);
  console.wait_for_key();
  console.flush();
  return console.failed() ? end_console_failed(run) : EXIT_STATUS;
}

}  // namespace

int run_dialogue(platform::Platform& platform) {
  Run run(platform);
  if (!run.console.has_room()) return end_without_memory(platform, run.step);
  try {
    return dialogue(run);
  } catch (const std::bad_alloc&) {
    // Everything the run held is released by now, so there is memory for the message and the
    // pause, unless the limit is so low that even that fails.
    try {
      return end_unhandled(run, std::string("out of memory while ") + run.step);
    } catch (const std::bad_alloc&) {
      return end_without_memory(platform, run.step);
    }
  }
}

}  // namespace verdeel
