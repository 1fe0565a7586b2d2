#!/usr/bin/env python3
"""A writer rewrites the numbers file in place, over and over, between two versions, while the
program is run on it again and again. No run may show a mix of the two: each must give the exact
output of one version, or stop because the file changed while it was read. Three files: a small
one (one thread, a list) and two large ones (several threads, counts or a list).

    race_test.py [--wrapper PROGRAM]... [--runs N] PROGRAM
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import random
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from reference import expected_run  # noqa: E402

PROMPT = b"Vul bestandsnaam in: \n"
CHANGED_STDERR = b"verdeel: the numbers file changed while it was read\n"

# (name, version one, version two, runs as a share of --runs, the longest pause of the writer in
# seconds); the versions are of equal size. With the pauses, some runs fall between two writes.
FILES = [
    ("one thread, a list", b"1\n" * 200_000, b"2\n" * 200_000, 1, 0.01),
    ("threads, counts", b"1\n" * 4_500_000, b"2\n" * 4_500_000, 0.4, 0.2),
    ("threads, a list", b"70000\n" + b"1\n" * 4_499_999, b"70000\n" + b"2\n" * 4_499_999, 0.4, 0.2),
]


def rewrite_until(path, versions, pause, stop):
    """Writes the versions over the file in turn, each with one system call and a pause of up to
    `pause` seconds after it, until `stop` is set."""
    fd = os.open(path, os.O_WRONLY)
    chance = random.Random(403)
    try:
        turn = 0
        while not stop.is_set():
            os.pwrite(fd, versions[turn], 0)
            turn ^= 1
            time.sleep(chance.uniform(0, pause))
    finally:
        os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wrapper", action="append", default=[], help="program to run it under")
    parser.add_argument("--runs", type=int, default=100, help="runs on the small file")
    parser.add_argument("program")
    args = parser.parse_args()
    command = args.wrapper + [os.path.abspath(args.program)]

    failed = 0
    for name, one, two, share, pause in FILES:
        outputs = [expected_run("g.txt", version, "2\n")[0] for version in (one, two)]
        seen = {"one": 0, "two": 0, "stopped": 0}
        runs = max(1, round(args.runs * share))
        with tempfile.TemporaryDirectory() as directory:
            path = pathlib.Path(directory, "g.txt")
            path.write_bytes(one)
            stop = threading.Event()
            writer = threading.Thread(target=rewrite_until, args=(path, (two, one), pause, stop))
            writer.start()
            try:
                for run in range(runs):
                    with tempfile.TemporaryFile() as stdout:
                        result = subprocess.run(command, cwd=directory, input=b"g.txt\n2\n\n", stdout=stdout,
                                                stderr=subprocess.PIPE, timeout=120)
                        stdout.seek(0)
                        output = stdout.read()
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
            finally:
                stop.set()
                writer.join()
        print(f"{name}: {runs} runs, {seen['one']} of version one, {seen['two']} of version two, "
              f"{seen['stopped']} stopped")
    print("no run showed a mix" if not failed else f"{failed} runs went wrong")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
