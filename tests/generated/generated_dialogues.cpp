// The checks of the dialogue fuzz targets on generated inputs, for builds that have no fuzzer (the
// cross builds under qemu, say): the whole dialogue in memory against the plain dialogue, on
// inputs made from a fixed seed. Each input goes to both targets; a difference aborts.
//   generated_dialogues [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dialogue_check.h"

using namespace verdeel;  // the program under test

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 3000;
  std::mt19937 random(20261220);
  const std::uint8_t alphabet[] = {'0',  '1', '5', '9',  ' ',  '\n', '\r',
                                   '\t', '+', 'x', 0xC2, 0xA0, 0xFF};
  for (long i = 0; i < count; ++i) {
    std::vector<std::uint8_t> input(6 + random() % 200);
    // Mostly digits and white space, so that most files are numbers; now and then any byte.
    for (std::uint8_t& byte : input)
      byte = random() % 8 == 0 ? static_cast<std::uint8_t>(random())
                               : alphabet[random() % sizeof alphabet];
    input[0] = static_cast<std::uint8_t>(random());
    input[1] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random() % 64);
    input[2] = static_cast<std::uint8_t>(random());
    input[3] = static_cast<std::uint8_t>(random());
    input[4] = static_cast<std::uint8_t>(random() % 12);
    input[5] = 0;
    // Every fourth input has large values (65536 and more) among its small ones, which a file
    // that is counted keeps in a list of their own.
    if (i % 4 == 0) {
      const char* const large[] = {" 65536 ", " 65535 ", " 100000 ", " 4294967295 "};
      for (int k = 0; k < 3; ++k) {
        const char* token = large[random() % 4];
        const std::size_t at = 6 + random() % (input.size() - 5);  // 6 to the end
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), token,
                     token + std::char_traits<char>::length(token));
      }
    }
    fuzz_dialogue(input.data(), input.size());
    for (std::uint8_t& byte : input) byte = static_cast<std::uint8_t>(random());
    // And every fourth values input is a counted file of small values with a few large ones: the
    // claimed size of the counted form, records of values below 1000 and now and then one at the
    // counting edge or near 2^32.
    if (i % 4 == 1) {
      input[2] = static_cast<std::uint8_t>((input[2] & ~0x0C) | 2 << 2);
      for (std::size_t at = 3; at + 5 <= input.size(); at += 5)
        input[at] = static_cast<std::uint8_t>((input[at] & 0xF8) | (random() % 8 == 0 ? 6 : 1));
    }
    fuzz_dialogue_values(input.data(), input.size());
  }
  std::printf("%ld inputs, each through both dialogue checks: no difference\n", count);
  return 0;
}
