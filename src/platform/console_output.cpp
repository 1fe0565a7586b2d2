#include "platform/console_output.h"

#include <algorithm>

#include "base/utf8.h"

namespace verdeel {

// From the end back over at most three continuation bytes to the byte that begins their
// character: if that character needs more bytes than are there, it is cut off. For the bytes
// 61 F0 90 8C (an "a" and three of the four bytes of U+10330) the lead F0 stands three back and
// needs four, so one byte is whole.
std::size_t whole_characters(std::string_view bytes) {
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = std::max<std::size_t>(sequence_length(byte), 1);
    return needed > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();  // continuation bytes only: not UTF-8 to wait for
}

}  // namespace verdeel
