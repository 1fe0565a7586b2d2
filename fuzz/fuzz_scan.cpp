// Fuzzes the tokenizing and parsing of a numbers file: the values and the first failing token
// must agree with a deliberately simple reference, and scanning in two pieces must give what
// scanning whole gives, with every block kernel (the AVX-512 one over emulated intrinsics too).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "kernels/test_kernels.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_scan.h"

using namespace verdeel;  // the program under test

namespace {

const char32_t WHITE_SPACE[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                0x2029, 0x202F, 0x205F, 0x3000};

bool white(char32_t c) {
  for (char32_t w : WHITE_SPACE)
    if (c == w) return true;
  return false;
}

// Decodes well-formed UTF-8 the long way: one code point per character.
std::vector<std::pair<char32_t, std::size_t>> characters(std::string_view text) {
  std::vector<std::pair<char32_t, std::size_t>> out;  // code point and byte offset
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back({c, i});
    i += n;
  }
  return out;
}

struct Reference {
  std::vector<std::uint32_t> values;
  std::string bad_token;
  int failure = 0;  // 0 none, 1 invalid digit, 2 too large
};

Reference reference_scan(std::string_view text) {
  Reference ref;
  auto chars = characters(text);
  std::size_t i = 0;
  while (i < chars.size()) {
    if (white(chars[i].first)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < chars.size() && !white(chars[j].first)) ++j;
    std::size_t begin = chars[i].second;
    std::size_t end = j < chars.size() ? chars[j].second : text.size();
    std::string token(text.substr(begin, end - begin));
    std::string digits = token;
    int failure = 0;
    if (token == "+" || token == "-") failure = 1;
    if (failure == 0 && digits[0] == '+') digits.erase(0, 1);
    std::uint64_t value = 0;
    for (std::size_t k = 0; failure == 0 && k < digits.size(); ++k) {
      if (digits[k] < '0' || digits[k] > '9')
        failure = 1;
      else if ((value = value * 10 + static_cast<std::uint64_t>(digits[k] - '0')) > 4294967295U)
        failure = 2;
    }
    if (failure != 0) {
      ref.failure = failure;
      ref.bad_token = token;
      return ref;
    }
    ref.values.push_back(static_cast<std::uint32_t>(value));
    i = j;
  }
  return ref;
}

int failure_code(ParseFailure f) {
  return f == ParseFailure::None           ? 0
         : f == ParseFailure::InvalidDigit ? 1
         : f == ParseFailure::PosOverflow  ? 2
                                           : 3;
}

}  // namespace

// Names the kernels the run tries, and those it cannot.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const TestKernel& each : test_kernels()) {
    if (each.missing.empty())
      std::fprintf(stderr, "fuzz_scan: kernel %s\n", each.kernel.name);
    else
      std::fprintf(stderr, "fuzz_scan: kernel %s skipped: %s\n", each.kernel.name,
                   each.missing.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(text)) return 0;  // the loader only ever scans well-formed text

  const Reference ref = reference_scan(text);
  // Once with each block kernel this processor runs, the emulated ones included.
  static const std::vector<TestKernel> kernels = test_kernels();
  const BlockScan widest = block_scan();
  for (const TestKernel& each : kernels) {
    if (!each.missing.empty()) continue;
    use_block_kernel(each.kernel);
    NumberList numbers;
    NumberScan scan = scan_numbers(text, true, numbers);
    if (!std::equal(numbers.begin(), numbers.end(), ref.values.begin(), ref.values.end()) ||
        failure_code(scan.failure) != ref.failure || scan.bad_token != ref.bad_token)
      std::abort();

    // In two pieces, cut at a character boundary chosen by the input's length.
    std::size_t cut = size == 0 ? 0 : (size * 7919) % (size + 1);
    while (cut < size && (data[cut] & 0xC0) == 0x80) ++cut;
    NumberList pieces;
    NumberScan first = scan_numbers(text.substr(0, cut), false, pieces);
    if (first.failure == ParseFailure::None) {
      NumberScan second = scan_numbers(text.substr(first.consumed), true, pieces);
      if (pieces != numbers || second.failure != scan.failure || second.bad_token != scan.bad_token)
        std::abort();
    } else if (first.failure != scan.failure || first.bad_token != scan.bad_token) {
      std::abort();
    }
  }
  use_block_kernel({"widest", widest, nullptr});
  return 0;
}
