// Fuzzes the echo of a file name: the result is well-formed UTF-8 between double quotes, holds
// no control character, and unescaping it gives back the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "dialogue/render_quoted.h"

using namespace verdeel;  // the program under test

namespace {

// The quoted text without its quotes and escapes; aborts on anything malformed.
std::string unescape(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') std::abort();  // a bare quote inside
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size()) std::abort();
    switch (body[i]) {
      case '0': out += '\0'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'u': {
        std::size_t close = body.find('}', i);
        if (i + 1 >= body.size() || body[i + 1] != '{' || close == std::string_view::npos ||
            close == i + 2)
          std::abort();
        std::string hex(body.substr(i + 2, close - i - 2));
        if (hex.size() > 6 || hex.find_first_not_of("0123456789abcdef") != std::string::npos ||
            hex[0] == '0')
          std::abort();
        append_utf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        i = close;
        break;
      }
      default: std::abort();
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(name)) return 0;  // names come from a line already checked
  std::string quoted = render_quoted(name);
  if (!is_valid_utf8(quoted)) std::abort();
  for (char c : quoted)
    if ((static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) std::abort();
  if (unescape(quoted) != name) std::abort();
  return 0;
}
