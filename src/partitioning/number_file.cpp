#include "partitioning/number_file.h"

#include <string>
#include <utility>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "dialogue/utf8.h"
#include "partitioning/number_scan.h"
#include "partitioning/number_sort.h"
#include "partitioning/render_quoted.h"
#include "platform/platform.h"

std::string read_input_file() {
  std::string name = read_line_raw();
  std::erase(name, '\r');
  std::erase(name, '\n');
  write_text(render_quoted(name) + "\n");

  platform::FileContent file = platform::read_whole_file(name);
  if (file.open_failed || file.read_failed)
    fatal_stop("Error " + platform::os_error_text(file.error) + " ");
  if (!is_valid_utf8(file.bytes)) return {};
  return std::move(file.bytes);
}

NumberList parse_numbers(std::string text) {
  NumberList numbers;
  // A token takes at least two bytes with its separator, so this never grows; pages that are
  // never used are never touched.
  numbers.reserve(text.size() / 2 + 1);
  NumberScan scan = scan_numbers(text, numbers);
  if (scan.failure != ParseFailure::None) {
    write_text(" ");
    write_list(numbers);
    write_text(" \n");
    fatal_stop("  \" " + std::string(scan.bad_token) + " \"    Error " +
               std::string(parse_error_text(scan.failure)) + " ");
  }
  std::string().swap(text);

  std::string count_line;
  append_decimal(count_line, numbers.size());
  write_text(count_line + " getallen\n");
  sort_numbers(numbers);
  return numbers;
}
