#!/usr/bin/env python3
"""The whole-run benchmark: the program answers its whole dialogue on large generated files,
standard output to /dev/null, timed against `wc -w` counting the words of the same file in the
same run (alternated with it, so that both see the same machine), and checked against the
targets. Writes the results as a markdown table.

    run_bench.py --build build/bench [--big] [--runs 5]
    run_bench.py --build build/bench --quick     every step once on the smallest file, no targets
"""
import argparse
import os
import pathlib
import platform
import statistics
import subprocess
import sys
import time

# Counts divisible by both answers, 2 and 12, so that every run gets to the report.
INPUTS = [
    ("1M values below 800", 1_000_008, 800),
    ("10M values below 800", 10_000_008, 800),
    ("1M values below 8000", 1_000_008, 8000),
]
BIG_INPUT = ("100M values below 80", 100_000_008, 80)
MIB = 1 << 20


def run(build, command, stdin_path="/dev/null"):
    """Runs `command` through the measuring harness; returns (seconds, peak resident bytes)."""
    result = subprocess.run([str(build / "bench" / "measure"), str(stdin_path)] + command,
                            capture_output=True, text=True, check=True)
    seconds, peak, status = result.stdout.split()
    if int(status) not in (0, 403 & 0xFF):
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
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build directory of the benchmark")
    parser.add_argument("--big", action="store_true", help="also the 100M-value file")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--quick", action="store_true",
                        help="run every step once on the 1M-value file, to see that it runs; no targets")
    args = parser.parse_args()
    if args.quick:
        args.runs = 1

    build = pathlib.Path(args.build).resolve()
    program = build / "verdeel"
    data = build / "bench-data"
    data.mkdir(exist_ok=True)

    inputs = INPUTS[:1] if args.quick else INPUTS + ([BIG_INPUT] if args.big else [])
    rows = []
    results = {}
    for title, count, limit in inputs:
        path = data / f"{count}-below-{limit}.txt"
        if not path.exists():
            print(f"generating {path.name} ...", flush=True)
            subprocess.run([build / "bench" / "generate_input", str(count), str(limit), path], check=True)
        size = path.stat().st_size
        answers = {}
        for answer in (2, 12):
            answers[answer] = data / f"answers-{answer}.txt"
            answers[answer].write_bytes(f"{path}\n{answer}\n\n".encode())
        # Small inputs take milliseconds, where noise weighs more: more runs.
        runs = args.runs if count > 5_000_000 or args.quick else 3 * args.runs
        times = {2: [], 12: []}
        memory = {2: [], 12: []}
        wc = []
        for _ in range(runs):
            for answer in (2, 12):
                seconds, peak = run(build, [str(program)], answers[answer])
                times[answer].append(seconds)
                memory[answer].append(peak)
                wc.append(run(build, ["env", "LC_ALL=C.UTF-8", "wc", "-w", str(path)])[0])
        wc_time = statistics.median(wc)
        for answer in (2, 12):
            result = dict(time=statistics.median(times[answer]), wc=wc_time, memory=max(memory[answer]),
                          budget=size + 4.5 * count + 8 * MIB, size=size, runs=runs)
            results[(title, answer)] = result
            rows.append(f"| {title} ({size / 1e6:.1f} MB) | {answer} | {result['time']:.3f} s "
                        f"| {result['wc']:.3f} s | {result['time'] / result['wc']:.2f} "
                        f"| {result['memory'] / MIB:.1f} MiB | {result['budget'] / MIB:.1f} MiB |")
            print(rows[-1], flush=True)

    # A small file: the 6-number example against the plainest C++ program.
    example = data / "answers-example.txt"
    example.write_bytes(f"{pathlib.Path(__file__).resolve().parent.parent / 'examples' / 'getallen.txt'}\n2\n\n".encode())
    small, hello = [], []
    for _ in range(1 if args.quick else max(args.runs, 31)):
        small.append(run(build, [str(program)], example)[0])
        hello.append(run(build, [str(build / "bench" / "hello")])[0])
    small_time, hello_time = statistics.median(small), statistics.median(hello)
    if args.quick:
        print(f"the 6-number example: {small_time * 1000:.2f} ms; hello world: {hello_time * 1000:.2f} ms")
        print("quick run: every step ran; the targets are not checked")
        return 0

    checks = []
    ten = results[("10M values below 800", 2)]
    checks.append((f"10M values below 800, answer 2: run / wc -w = {ten['time'] / ten['wc']:.2f} (target 1.0 or less)",
                   ten["time"] <= ten["wc"]))
    for (title, answer), result in results.items():
        if answer == 2:
            checks.append((f"{title}: peak memory {result['memory'] / MIB:.1f} MiB within "
                           f"{result['budget'] / MIB:.1f} MiB (file + 4.5 bytes a number + 8 MiB)",
                           result["memory"] <= result["budget"]))
    for title in ("10M values below 800", BIG_INPUT[0]):
        if (title, 2) in results:
            ratio = results[(title, 12)]["time"] / results[(title, 2)]["time"]
            checks.append((f"{title}: answer 12 / answer 2 = {ratio:.2f} (target 1.3 or less)", ratio <= 1.3))
    if args.big:
        big = results[(BIG_INPUT[0], 2)]
        for what in ("time", "memory"):
            ratio = big[what] / ten[what]
            checks.append((f"growth from 10M to 100M values: {what} x{ratio:.1f} (target 11 or less)", ratio <= 11))
    checks.append((f"the 6-number example: {small_time * 1000:.2f} ms; hello world in C++ (iostream, built "
                   f"the default way): {hello_time * 1000:.2f} ms (target: no more)", small_time <= hello_time))

    table = ["| input | answer | verdeel | wc -w | ratio | peak memory | memory target |",
             "|---|---|---|---|---|---|---|"] + rows
    lines = [f"Measured on {machine()}; median of {args.runs} runs ({3 * args.runs} for the 1M files), "
             "output to /dev/null, `wc -w` run alternately with the program.", ""] + table + [""]
    lines += [f"- {'met' if ok else 'MISSED'}: {text}" for text, ok in checks]
    report = "\n".join(lines) + "\n"
    (build / "bench-results.md").write_text(report)
    print()
    print(report)
    print(f"written to {build / 'bench-results.md'}")
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
