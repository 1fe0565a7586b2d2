#include "numbers/second_read/numbers_again.h"

#include <utility>

#include "base/overloaded.h"
#include "numbers/second_read/counted_again.h"
#include "numbers/second_read/pieces_again.h"

namespace verdeel {

namespace {

// Numbers that one thread listed as it loaded them, from a file too small to be worth reading
// again: they are handed out in one piece as they were loaded, which the load checked.
class ListedAgain final : public NumbersAgain {
 public:
  // cppcheck-suppress passedByValue ; moved in: its numbers kept
  ListedAgain(BadToken token, ListedBefore before)
      : token_(std::move(token)), numbers_(std::move(before.numbers)) {}

  std::size_t threads() const override { return 1; }
  std::size_t sections() const override { return 1; }
  std::size_t most_values() const override { return numbers_.size(); }
  std::size_t most_text_bytes() const override { return 0; }
  bool ready(std::size_t) override { return true; }
  bool take(std::size_t, std::size_t, std::span<const std::uint32_t>& values) override {
    values = numbers_;
    return true;
  }
  ReadAgainOutcome outcome() override { return ReadAgain{std::move(token_)}; }

 private:
  BadToken token_;
  NumberList numbers_;
};

}  // namespace

std::unique_ptr<NumbersAgain> read_numbers_before(platform::Platform& platform,
                                                  const platform::File& file, BadTokenFound found) {
  return std::visit(Overloaded{[&](PiecesBefore& pieces) -> std::unique_ptr<NumbersAgain> {
                                 return std::make_unique<PiecesAgain>(
                                     platform, file, std::move(found.token), std::move(pieces));
                               },
                               [&](CountedBefore& counted) -> std::unique_ptr<NumbersAgain> {
                                 return std::make_unique<CountedAgain>(
                                     platform, file, std::move(found.token), std::move(counted));
                               },
                               [&](ListedBefore& listed) -> std::unique_ptr<NumbersAgain> {
                                 return std::make_unique<ListedAgain>(std::move(found.token),
                                                                      std::move(listed));
                               }},
                    found.before);
}

}  // namespace verdeel
