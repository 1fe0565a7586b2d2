#include "numbers/load/number_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "memory_platform.h"
#include "numbers/load/file_pieces.h"
#include "numbers/scan/number_scan.h"
#include "numbers/second_read/numbers_again.h"
#include "platform/platform_wrapper.h"

using namespace verdeel;  // the program under test

namespace {

// What loading a file gives, and for a bad token what the second read makes of it.
enum class End { Loaded, ReadFailed, Changed, BadToken };

struct Outcome {
  End end = End::Loaded;
  std::uint64_t count = 0;  // Loaded
  std::string bad_token;    // BadToken, as the second read handed it back
  std::uint64_t bad_offset = 0;
  std::vector<std::uint32_t> before;  // the numbers the second read listed
  End listed = End::Loaded;           // how the second read ended: Loaded when it listed them
};

// How the world may change between the two reads.
using Change = void (*)(MemoryWorld&);

Outcome load(MemoryWorld& world, platform::Platform& on, Change change_before_listing = nullptr) {
  const platform::File file = on.open_file(world.file_name).value();
  platform::ThreadTeam team(on, on.usable_processors());
  LoadOutcome loaded = load_numbers(team, file);
  Outcome outcome;
  if (auto* numbers = std::get_if<LoadedNumbers>(&loaded)) {
    outcome.count = numbers->count;
  } else if (std::holds_alternative<ReadFailed>(loaded)) {
    outcome.end = End::ReadFailed;
  } else if (std::holds_alternative<Changed>(loaded)) {
    outcome.end = End::Changed;
  } else {
    outcome.end = End::BadToken;
    BadTokenFound& found = std::get<BadTokenFound>(loaded);
    if (change_before_listing != nullptr) change_before_listing(world);
    // Taken in turn, on this thread alone.
    const std::unique_ptr<NumbersAgain> again = read_numbers_before(on, file, std::move(found));
    take_in_turn(*again, [&](std::span<const std::uint32_t> values) {
      outcome.before.insert(outcome.before.end(), values.begin(), values.end());
    });
    ReadAgainOutcome listed = again->outcome();
    if (auto* done = std::get_if<ReadAgain>(&listed)) {
      outcome.bad_token = done->token.text;
      outcome.bad_offset = done->token.offset;
    } else {
      outcome.listed = std::holds_alternative<ReadFailed>(listed) ? End::ReadFailed : End::Changed;
    }
  }
  return outcome;
}

Outcome load(MemoryWorld world, Change change_before_listing = nullptr) {
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  Outcome outcome = load(world, memory, change_before_listing);
  EXPECT_EQ(memory.open_files(), 0);
  return outcome;
}

MemoryWorld world_of(std::string file, std::size_t piece = 0,
                     std::size_t fail_at = std::string::npos) {
  MemoryWorld world;
  world.file = std::move(file);
  world.piece = piece;
  world.fail_at = fail_at;
  return world;
}

TEST(LoadNumbers, ReturnsWhatEndedTheLoading) {
  struct Case {
    const char* name;
    MemoryWorld world;
    End end;
    std::uint64_t count;  // Loaded
    std::string bad_token;
    std::uint64_t bad_offset;
    std::vector<std::uint32_t> before;
  };
  const Case cases[] = {
      {"numbers", world_of("12 7\n3\t9\r\n"), End::Loaded, 4, "", 0, {}},
      {"not UTF-8: counts as empty", world_of("1 2 \xff 3"), End::Loaded, 0, "", 0, {}},
      {"a bad token", world_of("1 2 x 4"), End::BadToken, 0, "x", 4, {1, 2}},
      {"a bad token before text that is not UTF-8",
       world_of("1 x \xff"),
       End::Loaded,
       0,
       "",
       0,
       {}},
      {"a failed read, even after a bad token",
       world_of("1 x 3 4 5 6", 0, 6),
       End::ReadFailed,
       0,
       "",
       0,
       {}},
      // A bad token at the start of a piece that ends in a character cut in two: the token stays
      // as it was read.
      {"a bad token before a cut character",
       world_of("ab \xc3\xa9 1", 4),
       End::BadToken,
       0,
       "ab",
       0,
       {}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = load(c.world);
    EXPECT_EQ(outcome.end, c.end) << c.name;
    EXPECT_EQ(outcome.count, c.count) << c.name;
    EXPECT_EQ(outcome.bad_token, c.bad_token) << c.name;
    EXPECT_EQ(outcome.bad_offset, c.bad_offset) << c.name;
    EXPECT_EQ(outcome.before, c.before) << c.name;
    EXPECT_EQ(outcome.listed, End::Loaded) << c.name;
  }
}

// The memory platform, but the stamp cannot be taken again once the file is open.
class StampFails final : public platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  platform::Result<platform::FileStamp> file_stamp(const platform::File&) override {
    return platform::OsError{5, false};
  }
};

// A stamp that cannot be taken after the read vouches for nothing: what was loaded is not shown.
TEST(LoadNumbers, EndsAsChangedWhenTheStampCannotBeTaken) {
  MemoryWorld world = world_of("1 2 3");
  MemoryOutcome unused;
  MemoryPlatform memory(world, unused);
  StampFails failing(memory);
  EXPECT_EQ(load(world, failing).end, End::Changed);
  EXPECT_EQ(memory.open_files(), 0);
}

// A file of small values of 1 MiB or more, with large values among them and a bad token after
// them: counted, and read again.
constexpr std::size_t COUNTED = 600000;
std::uint32_t counted_value(std::size_t i) {
  return i % 99991 == 5 ? static_cast<std::uint32_t>(65536 + i) : static_cast<std::uint32_t>(i % 7);
}
std::string counted_with_bad_token() {
  std::string text;
  for (std::size_t i = 0; i < COUNTED; ++i) text += std::to_string(counted_value(i)) + "\n";
  return text + "x 5\n";
}

TEST(LoadNumbers, ListsTheCountedNumbersBeforeABadTokenInFileOrder) {
  const std::string text = counted_with_bad_token();
  for (std::size_t piece : {std::size_t{0}, std::size_t{100000}}) {
    const Outcome outcome = load(world_of(text, piece));
    ASSERT_EQ(outcome.end, End::BadToken);
    EXPECT_EQ(outcome.listed, End::Loaded);
    EXPECT_EQ(outcome.bad_token, "x");
    EXPECT_EQ(outcome.bad_offset, text.size() - 4);
    ASSERT_EQ(outcome.before.size(), COUNTED);
    for (std::size_t i = 0; i < outcome.before.size(); ++i)
      ASSERT_EQ(outcome.before[i], counted_value(i)) << i;
  }
}

// Between the two reads the file is written to, or cannot be read: the second read says so, and
// of a changed block it lists nothing. (A file loaded as a list is listed from what was loaded,
// which was checked when the loading ended.)
TEST(LoadNumbers, TheSecondReadSaysWhatBecameOfTheFile) {
  struct Case {
    const char* name;
    Change change;
    End listed;
    std::size_t at_most_listed;
  };
  const Case cases[] = {
      {"appended to", [](MemoryWorld& w) { w.file += " 7"; }, End::Changed, COUNTED},
      // Same size, same counts: only the order of two values in the first block differs.
      {"two values swapped", [](MemoryWorld& w) { std::swap(w.file[0], w.file[2]); }, End::Changed,
       0},
      {"the bad token changed", [](MemoryWorld& w) { w.file[w.file.size() - 4] = 'y'; },
       End::Changed, COUNTED},
      {"a read fails", [](MemoryWorld& w) { w.fail_at = 1 << 18; }, End::ReadFailed, 1 << 18},
  };
  const std::string text = counted_with_bad_token();
  for (const Case& c : cases) {
    const Outcome outcome = load(world_of(text), c.change);
    ASSERT_EQ(outcome.end, End::BadToken) << c.name;
    EXPECT_EQ(outcome.listed, c.listed) << c.name;
    EXPECT_LE(outcome.before.size(), c.at_most_listed) << c.name;
  }
}

// What the team's members took of the pieces of a second read, each piece by whoever came first.
struct Taken {
  NumbersAgain* again = nullptr;
  std::atomic<std::size_t> next{0};
  std::vector<std::vector<std::uint32_t>> values;  // of each piece handed out
  std::vector<int> handed_out;                     // 1 for a piece handed out, 0 for one refused
};

void take_pieces(void* context, std::size_t member) {
  Taken& taken = *static_cast<Taken*>(context);
  for (std::size_t k; (k = taken.next.fetch_add(1)) < taken.again->sections();) {
    std::span<const std::uint32_t> values;
    taken.handed_out[k] = taken.again->take(k, member, values) ? 1 : 0;
    if (taken.handed_out[k] == 1) taken.values[k].assign(values.begin(), values.end());
  }
}

// A file of more than 8 MiB, which two threads or more load, with a bad token: in its first piece,
// across the edge between two pieces, or ending the file. The threads find it, and read the
// pieces before it again on a team, each handed out whole to whichever member takes it: the
// numbers are those the one-thread rules find before the token. A value changed in one piece
// before the second read stops it there: that piece is not handed out, and the read ends as
// Changed; every piece before it still is.
TEST(LoadNumbers, ReadsThePiecesBeforeABadTokenAgainOnTheTeam) {
  const std::size_t PIECE = PIECE_BYTES;
  std::string numbers;
  for (std::size_t i = 0; numbers.size() < 9 << 20; ++i)
    numbers += std::to_string(i % 10007) + "\n";
  struct Where {
    const char* name;
    std::string text;
  };
  const Where places[] = {
      {"in the first piece", "1 2 x " + numbers},
      {"across an edge", numbers.substr(0, 40 * PIECE - 2) + " 7x8 " + numbers},
      {"ending the file", numbers + "12x"},
  };
  for (const Where& where : places) {
    NumberList before;
    const NumberScan plain = scan_numbers(where.text, true, before);
    const std::size_t offset = static_cast<std::size_t>(plain.bad_token.data() - where.text.data());
    const std::size_t token_piece = offset / PIECE;
    for (std::size_t changed :
         {std::size_t{0}, std::size_t{19}, token_piece / 2, token_piece, ~std::size_t{0}}) {
      if (changed != ~std::size_t{0} && changed > token_piece) continue;
      const std::string what = std::string(where.name) + ", piece " + std::to_string(changed);
      MemoryWorld world = world_of(where.text);
      world.processors = 4;
      MemoryOutcome unused;
      MemoryPlatform memory(world, unused);
      const platform::File file = memory.open_world_file();
      platform::ThreadTeam team(memory, 4);
      LoadOutcome loaded = load_numbers(team, file);
      ASSERT_TRUE(std::holds_alternative<BadTokenFound>(loaded)) << what;
      BadTokenFound& found = std::get<BadTokenFound>(loaded);
      ASSERT_TRUE(std::holds_alternative<PiecesBefore>(found.before)) << what;
      // The piece's first digit, another: the same count of numbers. The piece that holds its
      // token stops the read, which may be the piece before, whose last token goes on into this
      // one.
      std::size_t stops = ~std::size_t{0};
      if (changed != ~std::size_t{0}) {
        const std::size_t at = world.file.find_first_of("0123456789", changed * PIECE);
        world.file[at] = world.file[at] == '1' ? '2' : '1';
        stops = (world.file.find_last_of(" \n", at) + 1) / PIECE;
      }
      const std::unique_ptr<NumbersAgain> read =
          read_numbers_before(memory, file, std::move(found));
      NumbersAgain& again = *read;
      EXPECT_GE(again.threads(), 2U) << what;  // as many as loaded it
      ASSERT_TRUE(again.ready(4));
      ASSERT_EQ(again.sections(), token_piece + 1) << what;
      Taken taken;
      taken.again = &again;
      taken.values.resize(again.sections());
      taken.handed_out.resize(again.sections());
      team.run(take_pieces, &taken);
      const ReadAgainOutcome outcome = again.outcome();
      std::vector<std::uint32_t> listed;
      const std::size_t whole = changed == ~std::size_t{0} ? again.sections() : stops;
      for (std::size_t k = 0; k < whole; ++k) {
        ASSERT_EQ(taken.handed_out[k], 1) << what << ", piece " << k;
        listed.insert(listed.end(), taken.values[k].begin(), taken.values[k].end());
      }
      if (changed == ~std::size_t{0}) {
        ASSERT_TRUE(std::holds_alternative<ReadAgain>(outcome)) << what;
        EXPECT_EQ(std::get<ReadAgain>(outcome).token.text, plain.bad_token) << what;
        EXPECT_EQ(std::get<ReadAgain>(outcome).token.offset, offset) << what;
        EXPECT_TRUE(listed == std::vector<std::uint32_t>(before.begin(), before.end())) << what;
      } else {
        EXPECT_TRUE(std::holds_alternative<Changed>(outcome)) << what;
        EXPECT_EQ(taken.handed_out[stops], 0) << what;
        EXPECT_TRUE(std::equal(listed.begin(), listed.end(), before.begin())) << what;
      }
    }
  }
}

}  // namespace
