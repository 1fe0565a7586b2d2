#!/usr/bin/env python3
"""The whole-run benchmark: the program answers its whole dialogue on large generated files,
standard output to /dev/null, on one processor and on every processor, timed against `wc -l`
counting the lines of the same file in the same loop (each run of the program followed by one of
`wc -l`, so that both see the same machine), and checked against the targets; the file of small
values changed where the loader's fast paths end (Unicode white space, a bad token at its end) is
timed against the plain one; and the file of large values beside as many busy programs as there are
processors, against the same program with its threads left where the system puts them. Writes the
results as a markdown table.

    run_bench.py --build build/bench [--big] [--runs 7] [--kernel avx2]
    run_bench.py --build build/bench --quick     every step once on small files, no targets

The program scans with the widest block kernel the processor runs; with --kernel, the whole runs
use the program made to scan with the kernel it is told (tests/kernels/CMakeLists.txt), as on a
processor that has no wider one. Then the scan kernels' micro-benchmarks are checked against
the portable one.
"""
import json
import argparse
import os
import pathlib
import platform
import re
import statistics
import subprocess
import sys
import time

MIB = 1 << 20
# Counts divisible by both answers, 2 and 12, so that every run of small values gets to the
# report. The uniform values go past 32-bit totals within a few placements: those runs stop there.
# (title, count, limit, how many values are replaced, by what)
SMALL = ("10M values below 800", 10_000_080, 800, 0, 0)
UNIFORM = ("10M values below 2^32", 10_000_080, 1 << 32, 0, 0)
# The small file with 1,000 values of 65536 or more, which the program keeps in a list of their own
# beside the counts: still divided into 2 groups.
MIXED = ("10M values below 800, 1,000 of them 100000", 10_000_080, 800, 1000, 100000)
BIG = ("100M values below 800", 100_000_080, 800, 0, 0)
BIG_UNIFORM = ("100M values below 2^32", 100_000_080, 1 << 32, 0, 0)
QUICK_FILES = [("1M values below 800", 1_000_080, 800, 0, 0), ("1M values below 2^32", 1_000_080, 1 << 32, 0, 0),
               ("1M values below 800, 100 of them 100000", 1_000_080, 800, 100, 100000)]
COUNTED_BELOW = 65536
# The small file changed where the loader's fast paths end: (title, the file it is made from, how).
VARIANTS = [(SMALL[0] + ", one U+00A0 in the middle", SMALL, "nbsp"),
            (SMALL[0] + ", every tenth separator a U+3000", SMALL, "ideographic"),
            (SMALL[0] + ", a bad token after its last number", SMALL, "bad_token")]
QUICK_VARIANTS = [(QUICK_FILES[0][0] + f", {how}", QUICK_FILES[0], how) for _, _, how in VARIANTS]
# Their time against the plain file's, at most: (how, on one processor, on every processor).
VARIANT_TARGETS = {"nbsp": (1.3, 1.3), "ideographic": (1.3, 1.3), "bad_token": (4, 2.5)}


def run(build, command, stdin_path="/dev/null", cpus=None):
    """Runs `command` through the measuring harness; returns (seconds, peak resident bytes)."""
    limit = ["--cpus", str(cpus)] if cpus else []
    result = subprocess.run([str(build / "bench" / "measure")] + limit + [str(stdin_path)] + command,
                            capture_output=True, text=True, check=True)
    seconds, peak, status = result.stdout.split()
    # 403 is the end of every dialogue; 1 the stop when a group total leaves the 32-bit range.
    if int(status) not in (0, 1, 403 & 0xFF):
        sys.exit(f"{command[0]} ended with status {status}")
    return float(seconds), int(peak)


# A program like a build job: busy for 5 to 60 ms, then idle for 0 to 30 ms, over and over. Beside
# as many of them as there are processors, load moves from processor to processor, and a thread
# kept to one would wait wherever one of them lands on it.
BUSY_PROGRAM = """import random, sys, time
random.seed(int(sys.argv[1]))
while True:
    end = time.perf_counter() + random.uniform(0.005, 0.06)
    while time.perf_counter() < end:
        pass
    time.sleep(random.uniform(0, 0.03))
"""
# The run beside them against the same program with its threads left where the system puts them
# (bench/unplaced.cpp), at most: the program's placement of its threads must cost nothing there.
BESIDE_BUSY_TARGET = 1.1


def beside_busy(build, program, answers, cpus, runs):
    """The program beside `cpus` busy programs (BUSY_PROGRAM) on the same processors, interleaved
    with the unplaced program: (median time, the unplaced one's, median of the pair ratios)."""
    chosen = sorted(os.sched_getaffinity(0))[:cpus]
    busy = [subprocess.Popen([sys.executable, "-c", BUSY_PROGRAM, str(seed)],
                             preexec_fn=lambda: os.sched_setaffinity(0, chosen)) for seed in range(cpus)]
    unplaced = build / "bench" / "verdeel_unplaced"
    placed_times, unplaced_times = [], []
    try:
        time.sleep(0.3)  # the busy programs have started
        for _ in range(runs):
            placed_times.append(run(build, [str(program)], answers, cpus)[0])
            unplaced_times.append(run(build, [str(unplaced)], answers, cpus)[0])
    finally:
        for process in busy:
            process.kill()
            process.wait()
    ratios = [placed / free for placed, free in zip(placed_times, unplaced_times)]
    return statistics.median(placed_times), statistics.median(unplaced_times), statistics.median(ratios)


def machine():
    cpu = "unknown processor"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{cpu}, {len(os.sched_getaffinity(0))} processors, {platform.system()} {platform.release()}"


def make_file(build, data, count, limit, replaced, value):
    path = data / (f"{count}-below-{limit}.txt" if not replaced else f"{count}-below-{limit}-{replaced}-of-{value}.txt")
    if not path.exists():
        print(f"generating {path.name} ...", flush=True)
        extra = [str(replaced), str(value)] if replaced else []
        subprocess.run([build / "bench" / "generate_input", str(count), str(limit), path] + extra, check=True)
        # Dated a minute back, as a file a user saved some time ago: the program hashes a file
        # written in the last seconds before and after it loads it, in case a write is still
        # under way.
        minute_ago = time.time() - 60
        os.utime(path, (minute_ago, minute_ago))
    return path


def make_variant(plain, how):
    """The plain file changed by `how`, next to it: the separator nearest the middle a U+00A0, every
    tenth separator a U+3000, or "x" after the last number."""
    path = plain.with_name(f"{plain.stem}-{how}.txt")
    if not path.exists():
        print(f"making {path.name} ...", flush=True)
        text = plain.read_bytes()
        if how == "nbsp":
            middle = text.index(b" ", len(text) // 2)
            text = text[:middle] + "\u00a0".encode() + text[middle + 1:]
        elif how == "ideographic":
            parts = re.split(rb"( +|\t|\r\n|\n)", text)
            parts[1::2] = ["\u3000".encode() if (i + 1) % 10 == 0 else separator
                           for i, separator in enumerate(parts[1::2])]
            text = b"".join(parts)
        else:
            text += b"x\n"
        path.write_bytes(text)
        minute_ago = time.time() - 60
        os.utime(path, (minute_ago, minute_ago))
    return path


def memory_target(count, limit, replaced, value):
    """Peak memory: a regular file of values below 65536 in 16 MiB whatever its count, and 4.5 bytes
    for each value of 65536 or more among them; a file of values of any size in 4.5 bytes a number
    and 32 MiB, which leaves the threads room for their buffers."""
    if limit <= COUNTED_BELOW:
        return 16 * MIB + (4.5 * replaced if value >= COUNTED_BELOW else 0)
    return 4.5 * count + 32 * MIB


def kernel_checks(build, quick):
    """The scan kernels' micro-benchmarks in one run: each kernel's median time against the portable
    kernel's, on values below 800 and on the whole 32-bit range. Returns the lines of the table and
    the checks."""
    result = subprocess.run([str(build / "bench" / "verdeel_micro"),
                             "--benchmark_filter=BM_ScanNumbers/.*/(below_800|full_range)$",
                             "--benchmark_format=json", "--benchmark_report_aggregates_only=true",
                             f"--benchmark_repetitions={1 if quick else 5}"]
                            + (["--benchmark_min_time=0.001"] if quick else []),
                            capture_output=True, text=True, check=True)
    medians = {}
    for found in json.loads(result.stdout)["benchmarks"]:
        if found.get("aggregate_name", "median") == "median":
            medians[found["run_name"]] = found["real_time"]
    lines = ["| kernel | values below 800 | speed-up | full range | speed-up |", "|---|---|---|---|---|"]
    checks = []
    kernels = sorted({name.split("/")[1] for name in medians}, key=lambda k: (k != "words", k))
    for kernel in kernels:
        times = [medians[f"BM_ScanNumbers/{kernel}/{text}"] for text in ("below_800", "full_range")]
        base = [medians[f"BM_ScanNumbers/words/{text}"] for text in ("below_800", "full_range")]
        lines.append(f"| {kernel} | {times[0] / 1e6:.2f} ms | {base[0] / times[0]:.2f} | {times[1] / 1e6:.2f} ms "
                     f"| {base[1] / times[1]:.2f} |")
        if kernel == "avx2":
            checks.append((f"BM_ScanNumbers/avx2/below_800: {base[0] / times[0]:.2f} x the portable kernel "
                           "(target 3 or more)", base[0] / times[0] >= 3))
            checks.append((f"BM_ScanNumbers/avx2/full_range: {base[1] / times[1]:.2f} x the portable kernel "
                           "(target 2 or more)", base[1] / times[1] >= 2))
    for line in result.stderr.splitlines():
        if "skipped" in line:
            lines.append(f"| {line} | | | | |")
    return lines, checks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build directory of the benchmark")
    parser.add_argument("--big", action="store_true", help="also the 100M-value file")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--quick", action="store_true",
                        help="run every step once on small files, to see that it runs; no targets")
    parser.add_argument("--kernel", help="the block kernel the whole runs use, in place of the widest")
    args = parser.parse_args()
    if args.quick:
        args.runs = 1

    build = pathlib.Path(args.build).resolve()
    if args.kernel:
        os.environ["VERDEEL_KERNEL"] = args.kernel
        program = build / "tests" / "kernels" / "verdeel_with_kernel"
        probe = subprocess.run([str(program)], input=b"", capture_output=True)
        if probe.returncode == 77:
            sys.exit(probe.stderr.decode().strip())
        kernel = f"{args.kernel} (the program made to use the kernel it is told)"
    else:
        program = build / "verdeel"
        widest = subprocess.run([str(build / "bench" / "kernel_name")], capture_output=True, text=True, check=True)
        kernel = f"{widest.stdout.strip()} (the widest this processor runs)"
    print(f"block kernel of the whole runs: {kernel}", flush=True)
    data = build / "bench-data"
    data.mkdir(exist_ok=True)
    every = len(os.sched_getaffinity(0))

    files = QUICK_FILES if args.quick else [SMALL, UNIFORM, MIXED] + ([BIG, BIG_UNIFORM] if args.big else [])
    variants = QUICK_VARIANTS if args.quick else VARIANTS
    # (file, answer, processors): one and every processor, two where there are more, and answer 12;
    # the file with large values, one and every processor.
    configurations = []
    for title, count, limit, replaced, value in files:
        if replaced or title == BIG_UNIFORM[0]:
            configurations += [(title, 2, cpus) for cpus in sorted({1, every})]
            continue
        for cpus in sorted({1, min(2, every), every}):
            configurations.append((title, 2, cpus))
        configurations.append((title, 12, every))
    for title, _, _ in variants:
        configurations += [(title, 2, cpus) for cpus in sorted({1, every})]

    paths, answers = {}, {}
    for title, count, limit, replaced, value in files:
        paths[title] = make_file(build, data, count, limit, replaced, value)
    for title, plain, how in variants:
        paths[title] = make_variant(paths[plain[0]], how)
    for answer in (2, 12):
        for title in paths:
            answers[(title, answer)] = data / f"answers-{paths[title].stem}-{answer}.txt"
            answers[(title, answer)].write_bytes(f"{paths[title]}\n{answer}\n\n".encode())

    times = {c: [] for c in configurations}
    memory = {c: [] for c in configurations}
    wc = {title: [] for title in paths}
    for _ in range(args.runs):
        for configuration in configurations:
            title, answer, cpus = configuration
            seconds, peak = run(build, [str(program)], answers[(title, answer)], cpus)
            times[configuration].append(seconds)
            memory[configuration].append(peak)
            wc[title].append(run(build, ["env", "LC_ALL=C.UTF-8", "wc", "-l", str(paths[title])])[0])

    sizes = {title: paths[title].stat().st_size for title in paths}
    counts = {title: (count, limit, replaced, value) for title, count, limit, replaced, value in files}
    counts.update({title: counts[plain[0]] for title, plain, _ in variants})
    result = {}
    rows = []
    for configuration in configurations:
        title, answer, cpus = configuration
        time = statistics.median(times[configuration])
        wc_time = statistics.median(wc[title])
        peak = max(memory[configuration])
        result[configuration] = dict(time=time, ratio=time / wc_time, memory=peak)
        rows.append(f"| {title} ({sizes[title] / 1e6:.0f} MB) | {answer} | {cpus} | {time * 1000:.1f} ms "
                    f"| {wc_time * 1000:.1f} ms | {time / wc_time:.2f} | {peak / MIB:.1f} MiB "
                    f"| {memory_target(*counts[title]) / MIB:.1f} MiB |")
        print(rows[-1], flush=True)

    # The file of large values beside busy programs on every processor, against the unplaced
    # program: 15 pairs (3 in a quick run), since the busy programs' load moves at random.
    busy_title = (QUICK_FILES[1] if args.quick else UNIFORM)[0]
    busy = beside_busy(build, program, answers[(busy_title, 2)], every, 3 if args.quick else 15)
    rows.append(f"| {busy_title} ({sizes[busy_title] / 1e6:.0f} MB), beside {every} busy programs | 2 | {every} "
                f"| {busy[0] * 1000:.1f} ms | | | | |")
    print(rows[-1], flush=True)

    # The 6-number example against the plainest C++ program, on one processor and on all.
    example = data / "answers-example.txt"
    example.write_bytes(f"{pathlib.Path(__file__).resolve().parent.parent / 'examples' / 'getallen.txt'}\n2\n\n".encode())
    small = {1: [], every: []}
    hello = []
    for _ in range(1 if args.quick else max(args.runs, 31)):
        for cpus in small:
            small[cpus].append(run(build, [str(program)], example, cpus)[0])
        hello.append(run(build, [str(build / "bench" / "hello")])[0])
    small_time = {cpus: statistics.median(found) for cpus, found in small.items()}
    hello_time = statistics.median(hello)
    kernel_table, kernel_targets = kernel_checks(build, args.quick)
    if args.quick:
        print(f"beside busy programs: {busy[0] * 1000:.1f} ms, unplaced {busy[1] * 1000:.1f} ms, "
              f"ratio {busy[2]:.2f}")
        print(f"the 6-number example: {small_time[1] * 1000:.2f} ms on one processor, "
              f"{small_time[every] * 1000:.2f} ms on {every}; hello world: {hello_time * 1000:.2f} ms")
        print("\n".join(kernel_table))
        print("quick run: every step ran; the targets are not checked")
        return 0

    checks = []

    def ratio_check(title, cpus, most):
        ratio = result[(title, 2, cpus)]["ratio"]
        checks.append((f"{title}, answer 2, {cpus} processor(s): run / wc -l = {ratio:.2f} (target {most} or less)",
                       ratio <= most))

    ratio_check(SMALL[0], 1, 3.5)
    ratio_check(SMALL[0], every, 1.5)
    ratio_check(UNIFORM[0], 1, 8)
    if every > 1:
        ratio_check(UNIFORM[0], every, 2.0)
        ratio = result[(UNIFORM[0], 12, every)]["ratio"]
        checks.append((f"{UNIFORM[0]}, answer 12, {every} processor(s): run / wc -l = {ratio:.2f} "
                       "(target 2.0 or less)", ratio <= 2.0))
    for configuration, found in result.items():
        title = configuration[0]
        target = memory_target(*counts[title])
        if configuration[2] in (1, every) and configuration[1] == 2:
            checks.append((f"{title}, {configuration[2]} processor(s): peak memory {found['memory'] / MIB:.1f} MiB "
                           f"within {target / MIB:.1f} MiB", found["memory"] <= target))
    if every >= 2:
        one, two = result[(SMALL[0], 2, 1)]["time"], result[(SMALL[0], 2, 2)]["time"]
        checks.append((f"{SMALL[0]}: 2 processors {two * 1000:.1f} ms, one {one * 1000:.1f} ms (target: no slower)",
                       two <= one * 1.05))
        one, two = result[(UNIFORM[0], 2, 1)]["time"], result[(UNIFORM[0], 2, 2)]["time"]
        checks.append((f"{UNIFORM[0]}: 2 processors {two * 1000:.1f} ms, one {one * 1000:.1f} ms "
                       f"= {two / one:.2f} (target 0.6 or less)", two <= one * 0.6))
    for cpus in sorted({1, every}):
        mixed = result[(MIXED[0], 2, cpus)]["time"] / result[(SMALL[0], 2, cpus)]["time"]
        checks.append((f"{MIXED[0]}, {cpus} processor(s): {mixed:.2f} x the time of the plain file "
                       "(target 1.2 or less)", mixed <= 1.2))
    for title, plain, how in variants:
        for cpus, most in zip(sorted({1, every}), VARIANT_TARGETS[how]):
            ratio = result[(title, 2, cpus)]["time"] / result[(plain[0], 2, cpus)]["time"]
            checks.append((f"{title}, {cpus} processor(s): {ratio:.2f} x the time of the plain file "
                           f"(target {most} or less)", ratio <= most))
    checks += kernel_targets
    checks.append((f"{busy_title}, beside {every} busy programs on {every} processor(s): {busy[0] * 1000:.1f} ms, "
                   f"threads left where the system puts them {busy[1] * 1000:.1f} ms; median of the pairs' ratios "
                   f"{busy[2]:.2f} (target {BESIDE_BUSY_TARGET} or less)", busy[2] <= BESIDE_BUSY_TARGET))
    ratio = result[(SMALL[0], 12, every)]["time"] / result[(SMALL[0], 2, every)]["time"]
    checks.append((f"{SMALL[0]}: answer 12 / answer 2 = {ratio:.2f} (target 1.3 or less)", ratio <= 1.3))
    if args.big:
        for cpus in (1, every):
            growth = result[(BIG[0], 2, cpus)]["time"] / result[(SMALL[0], 2, cpus)]["time"]
            checks.append((f"growth from 10M to 100M values, {cpus} processor(s): time x{growth:.1f} "
                           f"(target 10.5 or less)", growth <= 10.5))
        if every > 1:
            ratio_check(BIG_UNIFORM[0], every, 2.0)
            growth = result[(BIG_UNIFORM[0], 2, every)]["time"] / result[(UNIFORM[0], 2, every)]["time"]
            checks.append((f"growth from 10M to 100M values below 2^32, {every} processor(s): time x{growth:.1f} "
                           f"(target 11 or less)", growth <= 11))
    for cpus, found in small_time.items():
        checks.append((f"the 6-number example on {cpus} processor(s): {found * 1000:.2f} ms; hello world in C++ "
                       f"(iostream, built the default way): {hello_time * 1000:.2f} ms (target: no more)",
                       found <= hello_time))

    table = ["| input | answer | processors | verdeel | wc -l | ratio | peak memory | memory target |",
             "|---|---|---|---|---|---|---|---|"] + rows
    lines = [f"Measured on {machine()}; median of {args.runs} runs, output to /dev/null, each run followed by "
             f"`wc -l` on the same file. Block kernel of the whole runs: {kernel}.", ""] + table + [""]
    lines += ["The scan kernels (`BM_ScanNumbers`, medians of 5 in one run; speed-up over the portable one):",
              ""] + kernel_table + [""]
    lines += [f"- {'met' if ok else 'MISSED'}: {text}" for text, ok in checks]
    report = "\n".join(lines) + "\n"
    (build / "bench-results.md").write_text(report)
    print()
    print(report)
    print(f"written to {build / 'bench-results.md'}")
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
