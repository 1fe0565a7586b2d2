// The program's own platform layer with one fault planted at its edge, for the tests of the test
// runners: a runner pointed at this build must report failure. VERDEEL_FAULT picks the fault:
//   byte    one byte of standard output changed (the fifth, 'b' of the first prompt becomes 'B')
//   extra   one byte more, written to standard output as the process ends
//   status  the process ends with its status plus one
//   (unset) no fault: the runner must pass, which shows that the faults are what it catches.
// The real layer is compiled in here with its two exits renamed, and wrapped.
#include <cstdlib>
#include <string>
#include <string_view>

#define write_stdout real_write_stdout
#define exit_process real_exit_process
#include VERDEEL_PLATFORM_SOURCE
#undef write_stdout
#undef exit_process

namespace platform {

namespace {

std::string_view fault() {
  const char* name = std::getenv("VERDEEL_FAULT");
  return name == nullptr ? "" : name;
}

constexpr std::size_t CHANGED_BYTE = 4;
std::size_t written = 0;

}  // namespace

bool write_stdout(std::string_view bytes, OsError& error) {
  if (fault() == "byte" && written <= CHANGED_BYTE && CHANGED_BYTE < written + bytes.size()) {
    std::string changed(bytes);
    changed[CHANGED_BYTE - written] = static_cast<char>(changed[CHANGED_BYTE - written] ^ 0x20);
    written += bytes.size();
    return real_write_stdout(changed, error);
  }
  written += bytes.size();
  return real_write_stdout(bytes, error);
}

[[noreturn]] void exit_process(int status) {
  OsError ignored;
  if (fault() == "extra") real_write_stdout(".", ignored);
  real_exit_process(fault() == "status" ? status + 1 : status);
}

}  // namespace platform
