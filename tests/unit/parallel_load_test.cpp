#include "numbers/load/parallel_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "memory_platform.h"
#include "numbers/load/content_hash.h"
#include "numbers/scan/number_scan.h"
#include "platform/platform_wrapper.h"

using namespace verdeel;  // the program under test

namespace {

struct Loaded {
  bool done = false;
  NumberList sorted;  // every number, from the counts and the list
  NumberList large;   // the list of large values, sorted
  bool counted = false;
  std::vector<std::size_t> bands;
  bool bands_in_order = true;  // each band's values below the next band's
};

// True when each band of `numbers` holds values all below those of the band after it.
bool bands_in_order(const NumberList& numbers, const std::vector<std::size_t>& bands) {
  std::uint32_t highest_before = 0;
  for (std::size_t band = 0; band < bands.size(); ++band) {
    const std::size_t start = band == 0 ? 0 : bands[band - 1];
    if (start >= bands[band]) return false;  // no band is empty
    const auto [low, high] =
        std::minmax_element(numbers.begin() + start, numbers.begin() + bands[band]);
    if (band > 0 && *low <= highest_before) return false;
    highest_before = *high;
  }
  return bands.empty() || bands.back() == numbers.size();
}

ParallelLoad parallel_load_on(platform::Platform& platform, const platform::File& file,
                              std::size_t threads, bool hash_content,
                              LargeValues large = LargeValues::KeptInPool) {
  platform::ThreadTeam team(platform, threads);
  ParallelLoad load = load_in_parallel(team, file, threads, hash_content, large);
  // The threads hash the pieces they load as the file is hashed whole.
  if (const auto* numbers = std::get_if<ParallelNumbers>(&load); numbers && hash_content) {
    EXPECT_EQ(numbers->content_hash, hash_file(platform, file).value());
  }
  if (const auto* bad = std::get_if<ParallelBadToken>(&load); bad && hash_content) {
    EXPECT_EQ(bad->content_hash, hash_file(platform, file).value());
  }
  return load;
}

// `done` unless the threads left the file to the caller; the numbers, where they loaded them all.
Loaded summed_up(const ParallelLoad& parallel) {
  static const ParallelNumbers none;
  const auto* numbers = std::get_if<ParallelNumbers>(&parallel);
  const ParallelNumbers& load = numbers != nullptr ? *numbers : none;
  Loaded loaded{!std::holds_alternative<LeftToCaller>(parallel),
                load.numbers,
                load.numbers,
                !load.counts.empty(),
                load.bands,
                bands_in_order(load.numbers, load.bands)};
  std::sort(loaded.large.begin(), loaded.large.end());
  for (std::size_t value = 0; value < load.counts.size(); ++value)
    loaded.sorted.insert(loaded.sorted.end(), load.counts[value],
                         static_cast<std::uint32_t>(value));
  std::sort(loaded.sorted.begin(), loaded.sorted.end());
  return loaded;
}

Loaded load_on(platform::Platform& platform, const platform::File& file, std::size_t threads,
               bool hash_content = true, LargeValues large = LargeValues::KeptInPool) {
  return summed_up(parallel_load_on(platform, file, threads, hash_content, large));
}

// What the threads make of `text` on a memory platform with `threads` processors.
ParallelLoad load_raw(const std::string& text, std::size_t threads, bool hash_content,
                      LargeValues large = LargeValues::KeptInPool) {
  MemoryWorld world;
  world.file = text;
  world.processors = threads;
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  const platform::File file = memory.open_world_file();
  return parallel_load_on(memory, file, threads, hash_content, large);
}

Loaded load(const std::string& text, std::size_t threads,
            LargeValues large = LargeValues::KeptInPool) {
  return summed_up(load_raw(text, threads, true, large));
}

// Both ways of keeping the large values, by name.
struct Keeping {
  LargeValues large;
  const char* what;
};
constexpr Keeping KEEPINGS[] = {{LargeValues::KeptInPool, "kept in the pool"},
                                {LargeValues::ReadAgain, "read again"}};

NumberList scanned(const std::string& text) {
  NumberList numbers;
  EXPECT_EQ(scan_numbers(text, true, numbers).failure, ParseFailure::None);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Filler of small numbers and mixed separators up to `length` bytes, ending in white space.
std::string filler(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; text.size() + 4 < length; ++i)
    text += std::to_string(i % 97) + (i % 7 == 0 ? "\r\n" : " ");
  text.append(length - text.size(), ' ');
  return text;
}

// The large values of `numbers`, sorted.
NumberList large_of(const NumberList& numbers) {
  NumberList large;
  for (std::uint32_t value : numbers)
    if (value >= COUNTED_VALUES) large.push_back(value);
  return large;
}

// Where a piece ends, a token may end, start or go on at every offset, and the separators at the
// cut may be split: every number still comes out once, with one thread or many, the small ones
// counted and the large ones listed.
TEST(LoadInParallel, TakesEveryTokenOnceWhereverThePiecesCut) {
  const std::string middles[] = {"4294967295",  "123",  "7",   "0000000000000000000000000012",
                                 "65535 65536", "\r\n", "+12", "\v\f"};
  for (const std::string& middle : middles) {
    for (std::size_t before = 0; before <= middle.size() + 1; ++before) {
      const std::string text = filler(PIECE_BYTES - before) + middle + " " + filler(PIECE_BYTES) +
                               "99\n" + filler(300) + "42";
      for (std::size_t threads : {1U, 3U}) {
        const Loaded loaded = load(text, threads);
        ASSERT_TRUE(loaded.done) << middle << ", " << before << " bytes before the cut";
        EXPECT_EQ(loaded.sorted, scanned(text))
            << middle << ", " << before << " bytes before the cut";
        EXPECT_TRUE(loaded.counted);
        EXPECT_EQ(loaded.large, large_of(loaded.sorted)) << middle;
      }
    }
  }
}

// Large values among small ones in any share, from none to all, each piece's own mix: the small
// ones are counted and the large ones listed, whatever the mix and wherever they stand, kept in
// the pool or in the first list.
TEST(LoadInParallel, CountsTheSmallValuesAndListsTheLargeOnesInAnyMix) {
  std::mt19937 random(4500);
  for (double share : {0.0, 0.001, 0.3, 0.6, 0.97, 1.0}) {
    std::bernoulli_distribution large(share);
    std::uniform_int_distribution<std::uint32_t> small_value(0, 65535);
    std::uniform_int_distribution<std::uint32_t> large_value(65536, 4294967295U);
    std::string text;
    while (text.size() < 3 * PIECE_BYTES + 1000)
      text += std::to_string(large(random) ? large_value(random) : small_value(random)) + " ";
    for (std::size_t threads : {1U, 3U}) {
      for (const Keeping& keeping : KEEPINGS) {
        const Loaded loaded = load(text, threads, keeping.large);
        ASSERT_TRUE(loaded.done) << share << ", " << keeping.what;
        EXPECT_EQ(loaded.sorted, scanned(text))
            << share << " of them large, " << threads << " threads, " << keeping.what;
        EXPECT_EQ(loaded.large, large_of(loaded.sorted)) << share << ", " << keeping.what;
      }
    }
  }
}

// More large values than the first list holds (2^18 of them), in several mixes: the threads put
// each into its band from the pool, or on a second pass, and the bands come out in order, whatever
// the values' spread (every high half, a few, one, or small values among them).
TEST(LoadInParallel, PutsManyLargeValuesIntoBandsFromThePoolOrOnASecondPass) {
  std::mt19937 random(2026);
  struct Mix {
    const char* what;
    std::uint32_t low;
    std::uint32_t high;
    double small_share;
    std::size_t count = 300000;  // of large values
  };
  // 800,000 values fill blocks of the pool (2^18 values each) on each of three threads.
  const Mix mixes[] = {{"the full range", 65536, 4294967295U, 0.0, 800000},
                       {"the full range with small values", 65536, 4294967295U, 0.5},
                       {"a few high halves", 0x70000000U, 0x7003FFFFU, 0.0},
                       {"one high half", 0x12340000U, 0x1234FFFFU, 0.1}};
  for (const Mix& mix : mixes) {
    std::uniform_int_distribution<std::uint32_t> large_value(mix.low, mix.high);
    std::bernoulli_distribution small(mix.small_share);
    std::string text;
    for (std::size_t large = 0; large < mix.count;) {
      if (small(random)) {
        text += std::to_string(random() % 65536) + "\n";
      } else {
        text += std::to_string(large_value(random)) + " ";
        ++large;
      }
    }
    text += "4294967295 65536";
    const NumberList expected = scanned(text);
    for (std::size_t threads : {1U, 3U}) {
      for (const Keeping& keeping : KEEPINGS) {
        const std::string what =
            std::string(mix.what) + ", " + std::to_string(threads) + " threads, " + keeping.what;
        const Loaded loaded = load(text, threads, keeping.large);
        ASSERT_TRUE(loaded.done) << what;
        EXPECT_TRUE(loaded.sorted == expected) << what;
        EXPECT_TRUE(loaded.large == large_of(expected)) << what;
        EXPECT_FALSE(loaded.bands.empty()) << what;
        EXPECT_TRUE(loaded.bands_in_order) << what;
      }
    }
  }
}

// A platform that changes the file before the second pass: at the first read after each piece was
// read once. Every read goes through it one at a time, so none sees the file half changed.
class ChangedBeforeSecondPass final : public platform::PlatformWrapper {
 public:
  ChangedBeforeSecondPass(platform::Platform& target, MemoryWorld& world, std::string from,
                          std::string to)
      : PlatformWrapper(target), world_(world), from_(std::move(from)), to_(std::move(to)) {}
  platform::Result<std::size_t> read_file_at(const platform::File& file, std::uint64_t offset,
                                             char* buffer, std::size_t capacity) override {
    const std::lock_guard<std::mutex> hold(lock_);
    if (++reads_ == (world_.file.size() + PIECE_BYTES - 1) / PIECE_BYTES + 1)
      world_.file.replace(world_.file.find(from_), from_.size(), to_);
    return PlatformWrapper::read_file_at(file, offset, buffer, capacity);
  }

 private:
  MemoryWorld& world_;
  std::string from_;
  std::string to_;
  std::mutex lock_;
  std::size_t reads_ = 0;
};

// The file changed between the two passes of the threads that read the large values again, with
// its size kept: a value moved to another band, which
// its count there shows, or one changed within its band, which the piece's hash shows where the
// content is hashed. The threads leave it to the caller, whose checks see the change.
TEST(LoadInParallel, LeavesAFileChangedBetweenThePassesToTheCaller) {
  std::string text;
  for (std::size_t i = 0; i < 300000; ++i) text += std::to_string(100000 + i * 14000) + " ";
  const std::size_t middle = text.find(' ', text.size() / 2) + 1;
  text.insert(middle, "4000000000 ");
  struct Change {
    const char* what;
    std::string to;
    bool hash_content;
  };
  const Change changes[] = {{"to another band", "1000000000 ", false},
                            {"to another band", "1000000000 ", true},
                            {"within its band", "4000000001 ", true}};
  for (const Change& change : changes) {
    MemoryWorld world;
    world.file = text;
    world.processors = 3;
    MemoryOutcome unused;
    MemoryPlatform memory(world, unused);
    ChangedBeforeSecondPass changing(memory, world, "4000000000 ", change.to);
    const platform::File file = memory.open_world_file();
    EXPECT_FALSE(load_on(changing, file, 3, change.hash_content, LargeValues::ReadAgain).done)
        << change.what << (change.hash_content ? ", hashed" : "");
  }
}

// A token that is not a number, at the start of the file, at the edge between two pieces, inside
// one, or ending the file, with another one after it: the threads keep the first, as the
// one-thread rules find it, and for each piece up to its own, its hash and how many values it
// holds, with those before the token, whichever thread got there first.
TEST(LoadInParallel, KeepsTheFirstBadTokenAndWhatTheSecondReadNeeds) {
  const std::string middles[] = {"5+", "x", "\x1f", "4294967296", "99999999999", "7\xc3\xa9"};
  const std::size_t PIECE = PIECE_BYTES;
  for (const std::string& middle : middles) {
    for (std::size_t at : {std::size_t{0}, PIECE - 3, PIECE - 1, 2 * PIECE + 100, 4 * PIECE}) {
      std::string text = filler(at) + middle;
      if (at < 4 * PIECE) {
        // Appended one by one: a literal + std::string trips a false -Wrestrict in MinGW's g++.
        text += ' ';
        text += filler(PIECE);
        text += "y ";
        text += filler(2 * PIECE);
      }
      NumberList before;
      const NumberScan plain = scan_numbers(text, true, before);
      ASSERT_NE(plain.failure, ParseFailure::None);
      for (std::size_t threads : {1, 4}) {
        for (bool hash_content : {false, true}) {
          const ParallelLoad parallel = load_raw(text, threads, hash_content);
          const std::string what = middle + " at " + std::to_string(at) + ", " +
                                   std::to_string(threads) + " threads" +
                                   (hash_content ? ", hashed" : "");
          ASSERT_TRUE(std::holds_alternative<ParallelBadToken>(parallel)) << what;
          const ParallelBadToken& load = std::get<ParallelBadToken>(parallel);
          EXPECT_EQ(load.token.failure, plain.failure) << what;
          EXPECT_EQ(load.token.text, plain.bad_token) << what;
          const std::uint64_t offset =
              static_cast<std::uint64_t>(plain.bad_token.data() - text.data());
          EXPECT_EQ(load.token.offset, offset) << what;
          const std::size_t pieces = offset / PIECE + 1;
          ASSERT_EQ(load.pieces.hashes.size(), pieces) << what;
          ASSERT_EQ(load.pieces.values.size(), pieces) << what;
          std::uint64_t values = 0;
          for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t size = std::min(PIECE, text.size() - k * PIECE);
            EXPECT_EQ(load.pieces.hashes[k],
                      hash_piece(k, reinterpret_cast<const unsigned char*>(text.data()) + k * PIECE,
                                 size))
                << what << ", piece " << k;
            values += load.pieces.values[k];
          }
          EXPECT_EQ(values, before.size()) << what;
          EXPECT_EQ(load.pieces.size, text.size()) << what;
        }
      }
    }
  }
}

// What the threads leave to the one-thread loader, anywhere in the file: text that is not UTF-8
// (after a bad token too, since it counts for more), and a token that goes on further past the
// cut than a piece reads.
TEST(LoadInParallel, LeavesTextThatIsNotUtf8AndOverlongTokensToTheCaller) {
  for (std::size_t at : {std::size_t{0}, PIECE_BYTES - 3, 2 * PIECE_BYTES + 100}) {
    for (const std::string& middle : {std::string("\xff"), std::string("x \xff"),
                                      std::string("x ") + filler(PIECE_BYTES) + "\xc3"}) {
      const std::string text = filler(at) + middle + " " + filler(3 * PIECE_BYTES);
      EXPECT_FALSE(load(text, 4).done) << middle.substr(0, 3) << " at " << at;
    }
  }
  // Cut off at the end of the file, after a bad token.
  EXPECT_FALSE(load("x " + filler(3 * PIECE_BYTES) + "\xe3\x80", 4).done);
  EXPECT_FALSE(
      load(filler(PIECE_BYTES - 3) + std::string(60, '0') + "5 " + filler(PIECE_BYTES), 4).done);
}

// The 25 characters of Unicode's White_Space, in UTF-8.
const char* const WHITE_SPACE[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80"};

// Each white space character between two numbers, with the edge between two pieces at every byte
// of it and of the numbers beside it: the threads take the file, and every number comes out
// once, as the one-thread rules find them.
TEST(LoadInParallel, TakesUnicodeWhiteSpaceWhereverThePiecesCut) {
  for (const char* space : WHITE_SPACE) {
    const std::string middle = std::string("12") + space + "345" + space;
    for (std::size_t before = 0; before <= middle.size(); ++before) {
      const std::string text = filler(PIECE_BYTES - before) + middle + "6" + space +
                               filler(PIECE_BYTES) + space + "70000";
      const Loaded loaded = load(text, 3);
      ASSERT_TRUE(loaded.done) << "U+" << std::hex << static_cast<unsigned>(space[0]) << ", "
                               << std::dec << before << " bytes before the cut";
      EXPECT_EQ(loaded.sorted, scanned(text)) << before << " bytes before the cut";
    }
  }
}

// Text that is not UTF-8 at the edge between two pieces, or just before or after it, in either
// piece: the threads leave the file to the caller, which finds it malformed.
TEST(LoadInParallel, LeavesTextThatIsNotUtf8ToTheCallerWhereverThePiecesCut) {
  const std::string malformed[] = {"\x80",         "1\xbf 2",         "\xe3\x80 ",
                                   "\xc0\xaf",     "\xed\xa0\x80",    "\xf0\x9f\x98 ",
                                   "\xc2\xa0\xa0", "\xf5\x80\x80\x80"};
  for (const std::string& middle : malformed) {
    for (std::size_t before = 0; before <= middle.size() + 1; ++before) {
      const std::string text =
          filler(PIECE_BYTES - before) + " " + middle + " 5 " + filler(PIECE_BYTES);
      EXPECT_FALSE(load(text, 3).done) << before << " bytes before the cut";
    }
  }
}

// A file that shrank after it was opened is left to the caller, which reads it to its end whatever
// its size; one that grew is loaded as large as it was, and its stamp tells the caller that it
// changed.
TEST(LoadInParallel, LeavesAFileThatShrankToTheCallerAndStampsOneThatGrew) {
  const std::string text = filler(3 * PIECE_BYTES);
  for (long change : {-1000L, 1000L}) {
    MemoryWorld world;
    world.file = text;
    world.processors = 4;
    MemoryOutcome unused;
    MemoryPlatform memory(world, unused);
    const platform::File file = memory.open_world_file();
    world.file.resize(static_cast<std::size_t>(static_cast<long>(text.size()) + change), ' ');
    platform::ThreadTeam team(memory, 4);
    EXPECT_EQ(!std::holds_alternative<LeftToCaller>(load_in_parallel(team, file, 4, false)),
              change > 0)
        << change;
    EXPECT_NE(memory.file_stamp(file).value(), file.writes.stamp) << change;
  }
}

}  // namespace
