// The program on the system's platform with one fault planted at its edge, for the tests of the
// test runners: a runner pointed at this build must report failure. VERDEEL_FAULT picks the fault:
//   byte    one byte of standard output changed (the fifth, 'b' of the first prompt becomes 'B')
//   extra   one byte more, written to standard output as the run ends
//   status  the process ends with its status plus one
//   (unset) no fault: the runner must pass, which shows that the faults are what it catches.
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogue/dialogue.h"
#include "platform/platform_wrapper.h"

using namespace verdeel;  // the program under test

namespace {

constexpr std::size_t CHANGED_BYTE = 4;

class FaultyPlatform final : public platform::PlatformWrapper {
 public:
  FaultyPlatform(platform::Platform& target, std::string_view fault)
      : PlatformWrapper(target), fault_(fault) {}

  platform::Result<void> write_stdout(std::string_view bytes) override {
    if (fault_ == "byte" && written_ <= CHANGED_BYTE && CHANGED_BYTE < written_ + bytes.size()) {
      std::string changed(bytes);
      changed[CHANGED_BYTE - written_] = static_cast<char>(changed[CHANGED_BYTE - written_] ^ 0x20);
      written_ += bytes.size();
      return PlatformWrapper::write_stdout(changed);
    }
    written_ += bytes.size();
    return PlatformWrapper::write_stdout(bytes);
  }

 private:
  std::string_view fault_;
  std::size_t written_ = 0;
};

}  // namespace

int main() {
  const char* chosen = std::getenv("VERDEEL_FAULT");
  const std::string_view fault = chosen == nullptr ? "" : chosen;
  FaultyPlatform faulty(platform::native(), fault);
  const int status = run_dialogue(faulty);
  if (fault == "extra") (void)faulty.write_stdout(".");
  return fault == "status" ? status + 1 : status;
}
