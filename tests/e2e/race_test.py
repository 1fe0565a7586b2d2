#!/usr/bin/env python3
"""A writer rewrites the numbers file in place, over and over, between two versions, while the
program is run on it again and again. No run may show a mix of the two: each must give the exact
output of one version, or stop because the file changed while it was read. Three files: a small
one (one thread, a list) and two large ones (several threads, counts or a list).

The writer (race_writer.cpp) writes back to back on one processor beside a busy loop, so that
writes are cut short by the scheduler part-way, and holds the file open for writing throughout:
so the program can take no lease (or, on Windows, deny others the writing: there the writer is a
Windows program, windows/race_writer.cpp), and every run waits for the file to settle before its
last check. The runs go side by side, since those waits are idle.

    race_test.py --writer [WRAPPER --writer] RACE_WRITER [--wrapper PROGRAM]... [--runs N] [--side-by-side N] PROGRAM
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import concurrent.futures

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from reference import expected_run  # noqa: E402
from texts import CHANGED_STDERR, PROMPT  # noqa: E402

# (name, version one, version two, runs as a share of --runs); the versions are of equal size.
FILES = [
    ("one thread, a list", b"1\n" * 200_000, b"2\n" * 200_000, 1),
    ("threads, counts", b"1\n" * 4_500_000, b"2\n" * 4_500_000, 0.4),
    ("threads, a list", b"70000\n" + b"1\n" * 4_499_999, b"70000\n" + b"2\n" * 4_499_999, 0.4),
]


def started(command, ready):
    """A helper process, once it has printed `ready`."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    line = process.stdout.readline()
    if line.strip() != ready:
        process.kill()
        raise RuntimeError(f"{command[0]} did not start: {line!r}")
    return process


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--writer", action="append", required=True, help="race_writer, after its wrapper")
    parser.add_argument("--wrapper", action="append", default=[], help="program to run it under")
    parser.add_argument("--runs", type=int, default=100, help="runs on the small file")
    parser.add_argument("--side-by-side", type=int, default=24, help="runs at once (they mostly wait)")
    parser.add_argument("program")
    args = parser.parse_args()
    command = args.wrapper + [os.path.abspath(args.program)]

    failed = 0
    for name, one, two, share in FILES:
        outputs = [expected_run("g.txt", version, "2\n")[0] for version in (one, two)]
        seen = {"one": 0, "two": 0, "stopped": 0}
        runs = max(1, round(args.runs * share))
        with tempfile.TemporaryDirectory() as directory:
            path = pathlib.Path(directory, "g.txt")
            path.write_bytes(one)
            pathlib.Path(directory, "one").write_bytes(one)
            pathlib.Path(directory, "two").write_bytes(two)

            def run_once(run):
                with tempfile.TemporaryFile() as stdout:
                    result = subprocess.run(command, cwd=directory, input=b"g.txt\n2\n\n", stdout=stdout,
                                            stderr=subprocess.PIPE, timeout=120)
                    stdout.seek(0)
                    return run, result, stdout.read()

            writer = started(args.writer + [str(path), str(path.with_name("two")), str(path.with_name("one"))],
                             b"writing")
            try:
                with concurrent.futures.ThreadPoolExecutor(max_workers=args.side_by_side) as pool:
                    results = list(pool.map(run_once, range(runs)))
            finally:
                writer.kill()
                writer.wait()
            for run, result, output in results:
                if result.stderr == CHANGED_STDERR and result.returncode == 1 and \
                        output == PROMPT + b'"g.txt"\n':
                    seen["stopped"] += 1
                elif result.stderr == b"" and result.returncode == 403 & 0xFF and output in outputs:
                    seen["one" if output == outputs[0] else "two"] += 1
                else:
                    failed += 1
                    print(f"FAIL {name}, run {run}: status {result.returncode}, standard error "
                          f"{result.stderr!r}, standard output {len(output)} bytes, "
                          f"{output[:100]!r} ... {output[-100:]!r}")
        print(f"{name}: {runs} runs, {seen['one']} of version one, {seen['two']} of version two, "
              f"{seen['stopped']} stopped")
    print("no run showed a mix" if not failed else f"{failed} runs went wrong")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
