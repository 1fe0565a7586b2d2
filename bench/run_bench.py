#!/usr/bin/env python3
"""The whole-run benchmark: the program answers its whole dialogue on large generated files,
standard output to /dev/null, on one processor and on every processor, timed against `wc -l`
counting the lines of the same file in the same loop (each run of the program followed by one of
`wc -l`, so that both see the same machine), and checked against the targets. Writes the results
as a markdown table.

    run_bench.py --build build/bench [--big] [--runs 7]
    run_bench.py --build build/bench --quick     every step once on small files, no targets
"""
import argparse
import os
import pathlib
import platform
import statistics
import subprocess
import sys
import time

MIB = 1 << 20
# Counts divisible by both answers, 2 and 12, so that every run of small values gets to the
# report. The uniform values go past 32-bit totals within a few placements: those runs stop there.
SMALL = ("10M values below 800", 10_000_080, 800)
UNIFORM = ("10M values below 2^32", 10_000_080, 1 << 32)
BIG = ("100M values below 800", 100_000_080, 800)
QUICK_FILES = [("1M values below 800", 1_000_080, 800), ("1M values below 2^32", 1_000_080, 1 << 32)]
COUNTED_BELOW = 65536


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


def make_file(build, data, count, limit):
    path = data / f"{count}-below-{limit}.txt"
    if not path.exists():
        print(f"generating {path.name} ...", flush=True)
        subprocess.run([build / "bench" / "generate_input", str(count), str(limit), path], check=True)
        # Dated a minute back, as a file a user saved some time ago: the program hashes a file
        # written in the last seconds before and after it loads it, in case a write is still
        # under way.
        minute_ago = time.time() - 60
        os.utime(path, (minute_ago, minute_ago))
    return path


def memory_target(count, limit):
    """Peak memory: a regular file of values below 65536 in 16 MiB whatever its count; any other
    in 4.5 bytes a number and 8 MiB."""
    return 16 * MIB if limit <= COUNTED_BELOW else 4.5 * count + 8 * MIB


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build directory of the benchmark")
    parser.add_argument("--big", action="store_true", help="also the 100M-value file")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--quick", action="store_true",
                        help="run every step once on small files, to see that it runs; no targets")
    args = parser.parse_args()
    if args.quick:
        args.runs = 1

    build = pathlib.Path(args.build).resolve()
    program = build / "verdeel"
    data = build / "bench-data"
    data.mkdir(exist_ok=True)
    every = len(os.sched_getaffinity(0))

    files = QUICK_FILES if args.quick else [SMALL, UNIFORM] + ([BIG] if args.big else [])
    # (file, answer, processors): one and every processor, two where there are more, and answer 12.
    configurations = []
    for title, count, limit in files:
        for cpus in sorted({1, min(2, every), every}):
            configurations.append((title, 2, cpus))
        configurations.append((title, 12, every))

    paths, answers = {}, {}
    for title, count, limit in files:
        paths[title] = make_file(build, data, count, limit)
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
    counts = {title: (count, limit) for title, count, limit in files}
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
    if args.quick:
        print(f"the 6-number example: {small_time[1] * 1000:.2f} ms on one processor, "
              f"{small_time[every] * 1000:.2f} ms on {every}; hello world: {hello_time * 1000:.2f} ms")
        print("quick run: every step ran; the targets are not checked")
        return 0

    checks = []

    def ratio_check(title, cpus, most):
        ratio = result[(title, 2, cpus)]["ratio"]
        checks.append((f"{title}, answer 2, {cpus} processor(s): run / wc -l = {ratio:.2f} (target {most} or less)",
                       ratio <= most))

    ratio_check(SMALL[0], 1, 3.5)
    ratio_check(SMALL[0], every, 1.5)
    ratio_check(UNIFORM[0], 1, 11)
    for configuration, found in result.items():
        title = configuration[0]
        target = memory_target(*counts[title])
        if configuration[2] in (1, every) and configuration[1] == 2:
            checks.append((f"{title}, {configuration[2]} processor(s): peak memory {found['memory'] / MIB:.1f} MiB "
                           f"within {target / MIB:.1f} MiB", found["memory"] <= target))
    if every >= 2:
        for title in (SMALL[0], UNIFORM[0]):
            one, two = result[(title, 2, 1)]["time"], result[(title, 2, 2)]["time"]
            checks.append((f"{title}: 2 processors {two * 1000:.1f} ms, one {one * 1000:.1f} ms (target: no slower)",
                           two <= one * 1.05))
    ratio = result[(SMALL[0], 12, every)]["time"] / result[(SMALL[0], 2, every)]["time"]
    checks.append((f"{SMALL[0]}: answer 12 / answer 2 = {ratio:.2f} (target 1.3 or less)", ratio <= 1.3))
    if args.big:
        for cpus in (1, every):
            growth = result[(BIG[0], 2, cpus)]["time"] / result[(SMALL[0], 2, cpus)]["time"]
            checks.append((f"growth from 10M to 100M values, {cpus} processor(s): time x{growth:.1f} "
                           f"(target 10.5 or less)", growth <= 10.5))
    for cpus, found in small_time.items():
        checks.append((f"the 6-number example on {cpus} processor(s): {found * 1000:.2f} ms; hello world in C++ "
                       f"(iostream, built the default way): {hello_time * 1000:.2f} ms (target: no more)",
                       found <= hello_time))

    table = ["| input | answer | processors | verdeel | wc -l | ratio | peak memory | memory target |",
             "|---|---|---|---|---|---|---|---|"] + rows
    lines = [f"Measured on {machine()}; median of {args.runs} runs, output to /dev/null, each run followed by "
             "`wc -l` on the same file.", ""] + table + [""]
    lines += [f"- {'met' if ok else 'MISSED'}: {text}" for text, ok in checks]
    report = "\n".join(lines) + "\n"
    (build / "bench-results.md").write_text(report)
    print()
    print(report)
    print(f"written to {build / 'bench-results.md'}")
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
