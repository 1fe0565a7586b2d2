// A data race on purpose, for the ThreadSanitizer build: two threads add to one plain counter. Its
// test must fail, which shows that a report of ThreadSanitizer reaches CTest as a failure.
#include <cstdio>
#include <thread>

namespace {

int counter = 0;  // not atomic, and under no lock: the race

void add() {
  for (int i = 0; i < 100000; ++i) counter = counter + 1;
}

}  // namespace

int main() {
  std::thread first(add);
  std::thread second(add);
  first.join();
  second.join();
  std::printf("%d\n", counter);
  return 0;
}
