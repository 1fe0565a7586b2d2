#include "numbers/number_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_wrapper.h"
#include "temp_file.h"

namespace {

// The system's platform, but a read of the file returns at most `most` bytes, and reads from
// `fail_from` on fail with EIO.
class LimitedReads final : public platform::PlatformWrapper {
 public:
  LimitedReads(std::size_t most, std::uint64_t fail_from)
      : PlatformWrapper(platform::native()), most_(most), fail_from_(fail_from) {}
  platform::ReadResult read_file_at(platform::File file, std::uint64_t offset, char* buffer,
                                    std::size_t capacity) override {
    if (offset >= fail_from_) return {0, true, {5, false}};
    const std::uint64_t room = std::min<std::uint64_t>(most_, fail_from_ - offset);
    return PlatformWrapper::read_file_at(file, offset, buffer,
                                         std::min<std::uint64_t>(capacity, room));
  }

 private:
  std::size_t most_;
  std::uint64_t fail_from_;
};

struct Collected final : NumberSink {
  void take(std::span<const std::uint32_t> values) override {
    numbers.insert(numbers.end(), values.begin(), values.end());
  }
  std::vector<std::uint32_t> numbers;
};

// What loading `content` gives, with the numbers before a bad token as the second read lists them.
struct Outcome {
  LoadEnd end = LoadEnd::Loaded;
  std::uint64_t count = 0;
  std::string bad_token;
  std::uint64_t bad_offset = 0;
  std::vector<std::uint32_t> before;
  ListEnd listed = ListEnd::Listed;
};

Outcome load(const std::string& content, platform::Platform& on = platform::native(),
             bool change_before_listing = false) {
  const TempFile file("load", content);
  // A file that is to change is held open for writing first, as a writer would: then the program
  // can keep no writer out, and the change is made.
  std::optional<std::ofstream> writer;
  if (change_before_listing) writer.emplace(file.path(), std::ios::app | std::ios::binary);
  platform::FileOpen opened = on.open_file(file.path());
  EXPECT_FALSE(opened.failed);
  Load loaded = load_numbers(on, opened.file);
  Outcome outcome;
  outcome.end = loaded.end;
  outcome.count = loaded.numbers.count;
  outcome.bad_token = loaded.bad.text;
  outcome.bad_offset = loaded.bad.offset;
  if (loaded.end == LoadEnd::BadToken) {
    if (change_before_listing) *writer << " 7" << std::flush;
    Collected sink;
    outcome.listed = list_numbers_before(on, opened.file, loaded, sink).end;
    outcome.before = sink.numbers;
  }
  on.close_file(opened.file);
  return outcome;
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

TEST(LoadNumbers, ReturnsWhatEndedTheLoading) {
  Outcome loaded = load("12 7\n3\t9\r\n");
  EXPECT_EQ(loaded.end, LoadEnd::Loaded);
  EXPECT_EQ(loaded.count, 4U);

  Outcome not_utf8 = load("1 2 \xff 3");
  EXPECT_EQ(not_utf8.end, LoadEnd::Loaded);
  EXPECT_EQ(not_utf8.count, 0U);  // counts as empty

  Outcome bad = load("1 2 x 4");
  EXPECT_EQ(bad.end, LoadEnd::BadToken);
  EXPECT_EQ(bad.bad_token, "x");
  EXPECT_EQ(bad.bad_offset, 4U);
  EXPECT_EQ(bad.before, (std::vector<std::uint32_t>{1, 2}));

  // A bad token before text that is not UTF-8: the content counts as empty.
  EXPECT_EQ(load("1 x \xff").end, LoadEnd::Loaded);

  // A failed read ends it, even after a bad token.
  LimitedReads failing(SIZE_MAX, 6);
  EXPECT_EQ(load("1 x 3 4 5 6", failing).end, LoadEnd::ReadFailed);

  // A bad token at the start of a piece that ends in a character cut in two: the token stays as
  // it was read.
  LimitedReads short_reads(4, UINT64_MAX);
  Outcome cut = load("ab \xc3\xa9 1", short_reads);
  EXPECT_EQ(cut.end, LoadEnd::BadToken);
  EXPECT_EQ(cut.bad_token, "ab");
}

TEST(LoadNumbers, ListsTheCountedNumbersBeforeABadTokenInFileOrder) {
  const std::string text = counted_with_bad_token();
  Outcome outcome = load(text);
  ASSERT_EQ(outcome.end, LoadEnd::BadToken);
  EXPECT_EQ(outcome.listed, ListEnd::Listed);
  ASSERT_EQ(outcome.before.size(), COUNTED);
  for (std::size_t i = 0; i < outcome.before.size(); ++i)
    ASSERT_EQ(outcome.before[i], counted_value(i)) << i;

  // Written to between the two reads: the second read says so. (A file loaded as a list is
  // listed from what was loaded, which was checked when the loading ended.)
  EXPECT_EQ(load(text, platform::native(), true).listed, ListEnd::Changed);
}

}  // namespace
