#!/usr/bin/env python3
"""A write that began before the program opened the numbers file and stopped part-way: the file's
time of last write was set when the write began and does not move again, so only the content
tells. The write (paused_write.cpp) waits until the program, having loaded the torn content, waits
for the file to settle; then it goes on (a preloaded change_shim.cpp lets it go when the program
first sleeps), and the program must stop with nothing of the content shown. On every path: one
thread with a list, one thread with a bad token, several threads with counts and with a list of
large values, a counted file read again before its bad token, and an append.

    torn_write_test.py PROGRAM SHIM PAUSED_WRITE
Exits with 77 (skipped) where the paused write cannot be had (userfaultfd needs root).
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from texts import CHANGED_STDERR, PROMPT  # noqa: E402

SKIPPED = 77

# (path, the file, what the write puts over it or after it, whether it appends)
CASES = [
    ("one thread, a list", b"1\n" * 200_000, b"2\n" * 200_000, False),
    ("one thread, a bad token", b"1\n" * 200_000 + b"x\n", b"2\n" * 200_000 + b"x\n", False),
    ("threads, counts", b"1\n" * 4_500_000, b"2\n" * 4_500_000, False),
    ("threads, a list", b"70000\n" + b"1\n" * 4_500_000, b"70000\n" + b"2\n" * 4_500_000, False),
    ("the second read", b"1\n" * 600_000 + b"x\n", b"2\n" * 600_000 + b"x\n", False),
    ("an append", b"1\n" * 1000, b"1234\n" * 20_000, True),
]


def run_case(program, shim, writer, case, folder=None, at_hundredths=None, moment="settle", how="release"):
    """None when the run stopped as it must, SKIPPED, or what went wrong. The files go in a new
    folder in `folder` (the temporary folder); with `at_hundredths`, the write begins once the
    clock's second is that many hundredths through. The program lets the write go on at `moment` (`how`:
    change_shim.cpp)."""
    name, content, written, append = case
    with tempfile.TemporaryDirectory(dir=folder) as directory:
        path = pathlib.Path(directory, "g.txt")
        path.write_bytes(content)
        hour_ago = time.time() - 3600
        os.utime(path, (hour_ago, hour_ago))  # the paused write makes it fresh
        pathlib.Path(directory, "write.txt").write_bytes(written)
        paused = subprocess.Popen([writer, str(path), str(pathlib.Path(directory, "write.txt")), directory]
                                  + (["append"] if append else [])
                                  + ([f"at-hundredths={at_hundredths}"] if at_hundredths is not None else []),
                                  stdout=subprocess.PIPE)
        try:
            line = paused.stdout.readline()
            if paused.wait() == SKIPPED if not line.startswith(b"paused") else False:
                print(line.decode().strip())
                return SKIPPED
            if not line.startswith(b"paused"):
                return f"FAIL {name}: the write did not pause: {line!r}"
            env = dict(os.environ, LD_PRELOAD=shim, VERDEEL_CHANGE_AT=moment, VERDEEL_CHANGE=how,
                       VERDEEL_CHANGE_WITH=directory)
            result = subprocess.run([program], cwd=directory, input=b"g.txt\n2\n\n", capture_output=True,
                                    env=env, timeout=60)
        finally:
            if paused.poll() is None:
                release(directory)
                try:
                    paused.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    paused.kill()
                    paused.wait()
    if result.stdout == PROMPT + b'"g.txt"\n' and result.stderr == CHANGED_STDERR and result.returncode == 1:
        return None
    return (f"FAIL {name}: status {result.returncode}, standard error {result.stderr!r}, standard output "
            f"{len(result.stdout)} bytes: {result.stdout[:100]!r} ... {result.stdout[-100:]!r}")


def release(directory):
    """Lets a write that the program left paused go on, and takes its byte back."""
    try:
        go = os.open(pathlib.Path(directory, "go"), os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return  # it is not waiting
    os.write(go, b"\x01")
    os.close(go)
    done = os.open(pathlib.Path(directory, "done"), os.O_RDONLY | os.O_NONBLOCK)
    for _ in range(100):
        try:
            if os.read(done, 1):
                break
        except BlockingIOError:
            pass
        time.sleep(0.05)
    os.close(done)


def main():
    program, shim, writer = sys.argv[1:4]
    failures = 0
    for case in CASES:
        outcome = run_case(program, shim, writer, case)
        if outcome == SKIPPED:
            return SKIPPED
        if outcome:
            failures += 1
            print(outcome)
        else:
            print(f"{case[0]}: stopped")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
