// Test helper for race_test.py under Wine: the Windows twin of posix/race_writer.cpp. Rewrites a
// file in place between two versions of equal size, back to back, each with one positioned write,
// until it is killed, on one processor beside a busy loop of its own; it holds the file open for
// writing and lets others read and write it, as an editor does.
//   race_writer FILE ONE TWO
// Prints "writing" once it has begun.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_all(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

volatile unsigned long spins = 0;

DWORD WINAPI spin(LPVOID) {
  for (;;) spins = spins + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string versions[2] = {read_all(argv[2]), read_all(argv[3])};
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || versions[0].size() != versions[1].size()) return 1;
  SetThreadAffinityMask(GetCurrentThread(), 1);
  HANDLE busy = CreateThread(nullptr, 0, spin, nullptr, 0, nullptr);
  if (busy == nullptr) return 1;
  SetThreadAffinityMask(busy, 1);
  std::printf("writing\n");
  std::fflush(stdout);
  for (int turn = 0;; turn ^= 1) {
    const std::string& version = versions[turn];
    OVERLAPPED at{};
    DWORD written = 0;
    if (!WriteFile(file, version.data(), static_cast<DWORD>(version.size()), &written, &at) ||
        written != version.size())
      return 1;
  }
}
