// Test helper: tells whether standard input and output are a console, as the program sees them.
#include <windows.h>

#include <cstdio>

namespace {

const char* console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) ? "console" : "not a console";
}

}  // namespace

int main() {
  std::printf("input: %s, output: %s\n", console(STD_INPUT_HANDLE), console(STD_OUTPUT_HANDLE));
  return 0;
}
