/*
 * Works out the text and exit status expected of one run, from the world's input, file name, file
 * bytes and fail_at alone; how reads are cut into pieces plays no part. A single Dialogue gathers
 * the output while run() goes from the file name through the numbers to the groups. Whatever ends
 * the run, a full report included, throws Stop, and plain_dialogue turns that into the status. The
 * text gathered before the throw is kept. Both questions read through input_used, so the file name
 * must be taken before the group count.
 */
#include "plain_dialogue.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace verdeel {

namespace {

constexpr std::uint64_t MAX32 = 4294967295ULL;
constexpr int END = 403;
constexpr int UNHANDLED = 1;

// Thrown rather than returned, so that a helper such as read_line can end the run from inside.
struct Stop {
  int status;
};

struct Dialogue {
  const MemoryWorld& world;
  MemoryOutcome outcome;
  std::size_t input_used = 0;

  [[noreturn]] void fatal(const std::string& message) {
    outcome.output += "\n " + message + "\n\n Druk een toets om af te sluiten\n";
    throw Stop{END};
  }

  [[noreturn]] void unhandled(const std::string& what) {
    outcome.error += "verdeel: " + what + "\n";
    throw Stop{UNHANDLED};
  }

  // Takes everything up to and including the next line feed, or what is left without one: "7\n12"
  // gives "7\n", then "12", then "" on every later call. Invalid UTF-8 ends the run here, so a
  // caller can rely on the line decoding.
  std::string read_line() {
    std::size_t end = world.input.find('\n', input_used);
    end = end == std::string::npos ? world.input.size() : end + 1;
    std::string line = world.input.substr(input_used, end - input_used);
    input_used = end;
    if (!decode(line)) unhandled("standard input is not valid UTF-8");
    return line;
  }

  // The code points of `text`, or nothing when it is not well-formed UTF-8.
  static std::optional<std::u32string> decode(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      std::size_t length = 0;
      char32_t c = 0;
      // The smallest code point that needs this length, to refuse overlong forms: C0 80 decodes to
      // 0, below 0x80. C3 A9 gives (3 << 6) | 0x29 = 0xE9 and passes.
      char32_t least = 0;
      if (byte < 0x80) {
        length = 1, c = byte;
      } else if (byte >= 0xC0 && byte < 0xE0) {
        length = 2, c = byte & 0x1F, least = 0x80;
      } else if (byte >= 0xE0 && byte < 0xF0) {
        length = 3, c = byte & 0x0F, least = 0x800;
      } else if (byte >= 0xF0 && byte < 0xF8) {
        length = 4, c = byte & 0x07, least = 0x10000;
      } else {
        return std::nullopt;
      }
      // Must come before the loop, which reads text[i + k] without a check of its own.
      if (i + length > text.size()) return std::nullopt;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
      }
      if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
      out += c;
      i += length;
    }
    return out;
  }

  static std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  static bool is_space(char32_t c) {
    static const std::u32string spaces =
        U"\u0009\u000A\u000B\u000C\u000D\u0020\u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004"
        U"\u2005"
        U"\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    return spaces.find(c) != std::u32string::npos;
  }

  // The value, or the error text.
  static std::pair<std::uint64_t, std::string> parse(const std::string& text,
                                                     std::uint64_t maximum) {
    if (text.empty()) return {0, "cannot parse integer from empty string"};
    if (text == "+" || text == "-") return {0, "invalid digit found in string"};
    const std::size_t first = text[0] == '+' ? 1 : 0;
    // The limit is tested after each digit, so the value stays below ten times the maximum plus
    // ten, which 128 bits hold even for UINT64_MAX. The first problem from the left wins: with
    // MAX32, "9999999999x" is too large, not an invalid digit.
    __extension__ unsigned __int128 value = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return {0, "invalid digit found in string"};
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      if (value > maximum) return {0, "number too large to fit in target type"};
    }
    return {static_cast<std::uint64_t>(value), ""};
  }

  static std::string listed(const std::vector<std::uint32_t>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
      out += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return out + "]";
  }

  // Bytes from 0x80 up pass through unchanged, which keeps multi-byte characters whole.
  static std::string echo(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\0')
        out += "\\0";
      else if (c == '\t')
        out += "\\t";
      else if (c == '"')
        out += "\\\"";
      else if (c == '\\')
        out += "\\\\";
      else if (byte < 0x20 || byte == 0x7F) {
        const char* hex = "0123456789abcdef";
        out += "\\u{";
        if (byte >= 0x10) out += hex[byte >> 4];
        out += hex[byte & 0xF];
        out += "}";
      } else {
        out += c;
      }
    }
    return out + "\"";
  }

  static std::uint64_t total(const std::vector<std::uint32_t>& group) {
    // The 64-bit start value sets the type of the sum, so a total past MAX32 shows as such instead
    // of wrapping.
    return std::accumulate(group.begin(), group.end(), std::uint64_t{0});
  }

  void run() {
    outcome.output += "Vul bestandsnaam in: \n";
    std::string name = read_line();
    // Removes these characters wherever they stand, not just at the end: "a\rb\n" becomes "ab".
    std::erase(name, '\r');
    std::erase(name, '\n');
    outcome.output += echo(name) + "\n";
    if (name.find('\0') != std::string::npos)
      fatal("Error file names cannot contain NUL characters ");
    if (name != world.file_name) fatal("Error No such file or directory (os error 2) ");
    // An offset equal to the size counts too, as the read that would find the end of the file
    // starts there. This comes before parsing, so a bad token ahead of the failure is not
    // reported.
    if (world.fail_at <= world.file.size()) fatal("Error Input/output error (os error 5) ");

    std::vector<std::uint32_t> numbers;
    // One malformed byte anywhere leaves no text at all, and the run goes on as for an empty file:
    // a count of 0, an empty list, then the empty file message.
    const std::u32string text = decode(world.file).value_or(U"");
    for (std::size_t i = 0; i < text.size();) {
      if (is_space(text[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && !is_space(text[end])) ++end;
      const std::string token = encode(text.substr(i, end - i));
      const auto [value, error] = parse(token, MAX32);
      if (!error.empty()) {
        // Still in file order, as sorting comes later: "5 3 x" lists [5, 3].
        outcome.output += " " + listed(numbers) + " \n";
        fatal("  \" " + token + " \"    Error " + error + " ");
      }
      numbers.push_back(static_cast<std::uint32_t>(value));
      i = end;
    }
    outcome.output += std::to_string(numbers.size()) + " getallen\n";
    std::stable_sort(numbers.begin(), numbers.end());
    outcome.output += "getallen:  " + listed(numbers) + "\n";
    if (numbers.empty()) fatal(" bestand is leeg!");

    outcome.output += "\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n";
    const std::string line = read_line();
    // An answer of white space alone is trimmed to nothing and gets the empty string error from
    // parse.
    std::u32string answer = decode(line).value();
    while (!answer.empty() && is_space(answer.back())) answer.pop_back();
    std::size_t lead = 0;
    while (lead < answer.size() && is_space(answer[lead])) ++lead;
    // The wide maximum separates two messages: 13 is out of range, while 18446744073709551616 is
    // too large to parse.
    const auto [groups, error] = parse(encode(answer.substr(lead)), UINT64_MAX);
    if (!error.empty()) fatal("  \" " + line + " \"    Error " + error + " ");
    // Also keeps zero away from the remainder below.
    if (groups < 2 || groups > 12) fatal(" Error: verdeel nummers over tussen 2 en 12 partities !");
    if (numbers.size() % groups != 0)
      fatal("\r\n Error: " + std::to_string(numbers.size()) + " getallen, niet deelbaar door " +
            std::to_string(groups));

    std::vector<std::vector<std::uint32_t>> members(groups);
    bool first = true;
    // Takes the largest number left and gives it to the group with the smallest total. For 1, 2,
    // 3, 4 in two groups: 4 to the first, 3 and 2 to the second, 1 to the first, giving [4, 1] and
    // [3, 2]. Nothing evens out the group sizes.
    while (!numbers.empty()) {
      // Checks the totals left by the previous placement, so an overflow before the last one stops
      // the run with no group shown. Four times 4294967295 in two groups stops before the fourth
      // is placed.
      if (!first)
        for (const auto& group : members)
          if (total(group) > MAX32) unhandled("a group total exceeds 4294967295");
      first = false;
      std::size_t smallest = 0;
      // Strictly less, so equal totals go to the group that comes first.
      for (std::size_t g = 1; g < groups; ++g)
        if (total(members[g]) < total(members[smallest])) smallest = g;
      members[smallest].push_back(numbers.back());
      numbers.pop_back();
    }
    outcome.output += " \n\n";
    for (const auto& group : members) {
      // Catches an overflow at the last placement; the lines of the groups before this one are
      // already in the output and stay.
      if (total(group) > MAX32) unhandled("a group total exceeds 4294967295");
      outcome.output += listed(group) + "   som:  " + std::to_string(total(group)) + "\n";
    }
    outcome.output += " \nDruk een toets om af te sluiten\n\n";
    throw Stop{END};
  }
};

}  // namespace

MemoryOutcome plain_dialogue(const MemoryWorld& world) {
  // Declared outside the try block, so that its outcome outlives the throw.
  Dialogue dialogue{world, {}};
  try {
    dialogue.run();
  } catch (const Stop& stop) {
    dialogue.outcome.status = stop.status;
  }
  return dialogue.outcome;
}

}  // namespace verdeel
