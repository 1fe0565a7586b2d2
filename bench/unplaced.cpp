// The program with its threads left where the system puts them (start_thread's ANY_PROCESSOR):
// the yardstick of the benchmark's run beside busy programs, where the program's own placement
// must cost nothing.
#include "dialogue/dialogue.h"
#include "platform/platform_wrapper.h"

namespace {

class Unplaced final : public verdeel::platform::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  bool start_thread(verdeel::platform::Thread& thread, void (*body)(void*), void* context,
                    std::size_t stack_bytes, std::size_t) override {
    return PlatformWrapper::start_thread(thread, body, context, stack_bytes,
                                         verdeel::platform::ANY_PROCESSOR);
  }
};

}  // namespace

int main() {
  Unplaced unplaced(verdeel::platform::native());
  return verdeel::run_dialogue(unplaced);
}
