#include "dialogue/group_count.h"

#include <string>

#include "dialogue/console.h"
#include "dialogue/fatal_stop.h"
#include "base/text_forms.h"
#include "numbers/number_text.h"

std::uint64_t ask_group_count(std::uint64_t count) {
  write_text("\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n");
  std::string line = read_line_raw();

  ParsedNumber answer = parse_unsigned(trim_white_space(line), 64);
  if (answer.failure != ParseFailure::None)
    fatal_stop({"  \" ", line, " \"    Error ", parse_error_text(answer.failure), " "});
  std::uint64_t group_count = answer.value;

  if (group_count < MIN_GROUPS || group_count > MAX_GROUPS)
    fatal_stop(" Error: verdeel nummers over tussen 2 en 12 partities !");

  if (count % group_count != 0) {
    std::string message = "\r\n Error: ";
    append_decimal(message, count);
    message += " getallen, niet deelbaar door ";
    append_decimal(message, group_count);
    fatal_stop(message);
  }
  return group_count;
}
