// Micro-benchmarks of the kernels a run of the program spends its time in, each on a million
// numbers (or the text of a million numbers) like the whole-run benchmark's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "dialogue/list_writer.h"
#include "groups/balancer.h"
#include "numbers/scan/block_scan.h"
#include "numbers/scan/number_scan.h"
#include "numbers/sort/number_sort.h"

using namespace verdeel;  // the program under test

namespace {

constexpr std::size_t COUNT = 1'000'008;  // divisible by every group count

NumberList random_numbers(std::uint32_t limit, std::size_t count = COUNT) {
  std::mt19937 random(COUNT);
  std::uniform_int_distribution<std::uint32_t> pick(0, limit - 1);
  NumberList numbers(count);
  for (std::uint32_t& value : numbers) value = pick(random);
  return numbers;
}

std::string numbers_text(std::uint32_t limit, const char* extra = "") {
  std::string text;
  NumberList numbers = random_numbers(limit);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    text += std::to_string(numbers[i]);
    text += i % 10 == 9 ? "\r\n" : " ";
    if (i % 1000 == 999) text += extra;
  }
  return text;
}

void BM_Utf8Check(benchmark::State& state, const char* extra) {
  const std::string text = numbers_text(800, extra);
  for (auto _ : state) benchmark::DoNotOptimize(check_utf8(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Utf8Check, ascii, "");
BENCHMARK_CAPTURE(BM_Utf8Check, some_non_ascii, "\xc2\xa0\xe3\x80\x80");

// Scanning with one block kernel; registered in main for each kernel this processor runs, as
// BM_ScanNumbers/<kernel>/<text>.
void BM_ScanNumbers(benchmark::State& state, const BlockKernel& kernel, std::uint32_t limit,
                    const char* extra) {
  const std::string text = numbers_text(limit, extra);
  const BlockScan widest = block_scan();
  use_block_kernel(kernel);
  NumberList numbers;
  numbers.reserve(scan_room(text.size()));
  for (auto _ : state) {
    numbers.clear();
    benchmark::DoNotOptimize(scan_numbers(text, true, numbers));
  }
  use_block_kernel({"widest", widest, nullptr});
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void register_scan_benchmarks() {
  struct Text {
    const char* name;
    std::uint32_t limit;
    const char* extra;
  };
  const Text texts[] = {{"below_800", 800, ""},
                        {"full_range", 4294967295U, ""},
                        {"unicode_spaces", 800, "\xe3\x80\x80"}};
  for (const BlockKernel& kernel : block_kernels()) {
    if (!kernel.runs_here()) {
      std::fprintf(stderr, "BM_ScanNumbers/%s skipped: this processor lacks its instructions\n",
                   kernel.name);
      continue;
    }
    for (const Text& text : texts)
      benchmark::RegisterBenchmark(
          (std::string("BM_ScanNumbers/") + kernel.name + "/" + text.name).c_str(),
          [kernel, text](benchmark::State& state) {
            BM_ScanNumbers(state, kernel, text.limit, text.extra);
          });
  }
}

// Sorting a million values, and ten times as many, which the sort takes in place by the high
// digits before it sorts the pieces within the caches.
void BM_SortNumbers(benchmark::State& state, std::uint32_t limit, std::size_t count) {
  const NumberList original = random_numbers(limit, count);
  for (auto _ : state) {
    state.PauseTiming();
    NumberList numbers = original;
    state.ResumeTiming();
    sort_numbers(numbers);
    benchmark::DoNotOptimize(numbers.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}
BENCHMARK_CAPTURE(BM_SortNumbers, below_800, 800, COUNT);
BENCHMARK_CAPTURE(BM_SortNumbers, full_range, 4294967295U, COUNT);
BENCHMARK_CAPTURE(BM_SortNumbers, full_range_10M, 4294967295U, 10 * COUNT);

void BM_AssignNumbers(benchmark::State& state) {
  NumberList sorted = random_numbers(800);
  std::sort(sorted.begin(), sorted.end());
  for (auto _ : state) {
    state.PauseTiming();
    NumberList numbers = sorted;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        assign_numbers(std::move(numbers), static_cast<std::uint64_t>(state.range(0))));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
}
BENCHMARK(BM_AssignNumbers)->Arg(2)->Arg(5)->Arg(12);

// Rendering list items: sorted (long streaks of equal values), in file order, sorted values of the
// whole 32-bit range (nearly all distinct, most of ten digits), and such values close together,
// which keep their high digits from item to item.
void BM_RenderItems(benchmark::State& state, bool sorted, std::uint32_t limit, bool close = false) {
  NumberList numbers = random_numbers(limit);
  if (close)
    for (std::uint32_t& value : numbers) value = 3000000000U + value / 8;
  if (sorted) std::sort(numbers.begin(), numbers.end());
  std::vector<char> out(COUNT * 12 + LIST_ITEM_BYTES);
  for (auto _ : state) {
    ListItems items;
    items.keep_high = close;
    char* end = out.data();
    for (std::uint32_t value : numbers) end = append_list_item(end, items, value);
    benchmark::DoNotOptimize(end);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * COUNT));
}
BENCHMARK_CAPTURE(BM_RenderItems, sorted, true, 800);
BENCHMARK_CAPTURE(BM_RenderItems, file_order, false, 800);
BENCHMARK_CAPTURE(BM_RenderItems, sorted_full_range, true, 4294967295U);
BENCHMARK_CAPTURE(BM_RenderItems, sorted_close_large, true, 4294967295U, true);

// Distinct values whose totals stay within 32 bits in two groups: 0 to DISTINCT - 1.
constexpr std::size_t DISTINCT = 120'000;  // divisible by every group count

// Walking every group's members, as the report does, in streaks of equal values: a sorted list of
// a million values below 800, and one of distinct values (as many as two groups can total).
void BM_WalkMembers(benchmark::State& state) {
  NumberList sorted = random_numbers(800);
  if (state.range(1) != 0) {
    sorted.resize(DISTINCT);
    for (std::size_t i = 0; i < DISTINCT; ++i) sorted[i] = static_cast<std::uint32_t>(i);
  }
  std::sort(sorted.begin(), sorted.end());
  const auto group_count = static_cast<std::uint64_t>(state.range(0));
  GroupList list = assign_numbers(sorted, group_count);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t g = 0; g < group_count; ++g) {
      MemberCursor cursor;
      MemberStreak streak;
      while (next_streak(list, g, cursor, streak)) sum += streak.value * streak.count;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sorted.size()));
}
BENCHMARK(BM_WalkMembers)->Args({2, 0})->Args({12, 0})->Args({2, 1})->Args({12, 1});

}  // namespace

int main(int argc, char** argv) {
  register_scan_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
