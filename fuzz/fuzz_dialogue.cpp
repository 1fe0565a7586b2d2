// The whole dialogue on any bytes, against the plain dialogue. An input is
//   byte 0      the name line, one of NAMES
//   byte 1      the most bytes one read of the file returns (0: all asked for), so that the
//               loader's piece boundaries fall everywhere
//   byte 2      a read failure at that offset of the file when odd, shifted right (none when even)
//   byte 3      the low 6 bits: the most bytes one read of standard input returns (0: all asked
//               for); the top 2: how the file reads (FORMS)
//   bytes 4, 5  the length of the rest of standard input (little-endian)
//   then        the rest of standard input (the answer line, the pause) and then the file. A name
//               line that ends the input (no line feed) is all of standard input.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "dialogue_check.h"

namespace verdeel {

namespace {

// The name lines: the file itself in each line ending, names that are not found and show each
// rule of the echo, a NUL, a name that is not UTF-8, and end of input.
using namespace std::string_view_literals;
const std::string_view NAMES[] = {
    "g.txt\n"sv,         "g.txt\r\n"sv, "g.txt"sv,     "g\r.txt\n"sv,
    "ontbreekt.txt\n"sv, "\n"sv,        ""sv,          "a\"b\\c\td\033e\x7f.txt\n"sv,
    "g\xc3\xa9.txt\n"sv, "g.txt \n"sv,  "g\0.txt\n"sv, "g\xff.txt\n"sv,
};

}  // namespace

int fuzz_dialogue(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  MemoryWorld world;
  world.input = NAMES[data[0] % std::size(NAMES)];
  world.piece = data[1];
  if (data[2] % 2 == 1) world.fail_at = data[2] >> 1;
  world.input_piece = data[3] & 0x3F;
  set_file_form(world, data[3] >> 6);
  const std::size_t input = std::min<std::size_t>(data[4] | std::size_t{data[5]} << 8, size - 6);
  // A name line without its line feed is the end of the input: nothing may follow it.
  if (world.input.ends_with('\n'))
    world.input.append(reinterpret_cast<const char*>(data + 6), input);
  world.file.assign(reinterpret_cast<const char*>(data + 6 + input), size - 6 - input);
  check_dialogue(world);
  return 0;
}

}  // namespace verdeel
