// Writes a deterministic numbers file for the benchmark: COUNT values below LIMIT, ten to a line,
// separated by a mix of spaces, tabs and both line-ending conventions; with REPLACED and VALUE,
// REPLACED of them, spread evenly through the file, replaced by VALUE.
//   generate_input COUNT LIMIT FILE [REPLACED VALUE]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// splitmix64: the same numbers on every machine.
std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: generate_input COUNT LIMIT FILE [REPLACED VALUE]\n");
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t limit = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t replaced = argc == 6 ? std::strtoull(argv[4], nullptr, 10) : 0;
  const std::uint64_t value = argc == 6 ? std::strtoull(argv[5], nullptr, 10) : 0;
  // Every `every`-th value is replaced, from the middle of the first stretch on.
  const std::uint64_t every = replaced == 0 ? 0 : count / replaced;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr || limit == 0) return 1;

  std::uint64_t state = count * 1000003 + limit;
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t random = next_random(state);
    const bool replace = every != 0 && i % every == every / 2 && i / every < replaced;
    text += std::to_string(replace ? value : random % limit);
    if (i % 10 == 9 || i + 1 == count) {
      text += (random >> 40) % 3 == 0 ? "\r\n" : "\n";
    } else {
      const std::uint64_t kind = (random >> 40) % 16;
      text += kind == 0 ? "\t" : kind == 1 ? "  " : " ";
    }
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), out);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
