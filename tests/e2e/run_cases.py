#!/usr/bin/env python3
"""Runs the built program on every case of cases.py and large_cases.py, each in a fresh temporary directory with its
standard input piped in, and compares every byte of standard output, standard error and the exit
status.

    run_cases.py --platform posix build/verdeel
    run_cases.py --platform posix --files padded build/verdeel
    run_cases.py --platform windows --wrapper /usr/lib/wine/wine64 build-windows/verdeel.exe
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cases import CASES, SYSTEM_TEXTS  # noqa: E402
from large_cases import LARGE_CASES  # noqa: E402

# A parent on POSIX sees only the low 8 bits of the exit status.
STATUSES = {"end": 403 & 0xFF, "unhandled": 1}


# White space after the last token changes no output. This much makes every file a large one,
# which the program loads as counts when its values are small, and reads again for a bad token.
PADDING = b" \n" * (1 << 19) + b"\t"


def make_files(directory, files, form):
    """Makes the case's files: as they are, padded with white space, or as FIFOs (which the program
    reads like a pipe) fed by threads; returns the threads."""
    writers = []
    for relative, content in files.items():
        path = pathlib.Path(directory, relative)
        if content is None:
            path.mkdir(parents=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        if form == "fifo":
            os.mkfifo(path)
            writers.append(threading.Thread(target=feed_fifo, args=(path, content), daemon=True))
            writers[-1].start()
        else:
            path.write_bytes(content + PADDING if form == "padded" else content)
            # As a user's file is: long since written, so that the program need not wait for it to
            # settle where it can keep no writer out.
            hour_ago = time.time() - 3600
            os.utime(path, (hour_ago, hour_ago))
    return writers


def feed_fifo(path, content):
    try:
        with open(path, "wb") as fifo:  # waits for a reader
            fifo.write(content)
    except BrokenPipeError:
        pass  # the program stopped reading


def release_fifos(directory, files, writers):
    """Lets a writer whose FIFO the program never opened finish."""
    for relative, writer in zip((r for r, c in files.items() if c is not None), writers):
        if writer.is_alive():
            try:
                os.close(os.open(pathlib.Path(directory, relative), os.O_RDONLY | os.O_NONBLOCK))
            except OSError:
                pass
        writer.join(timeout=10)


def run_case(case, command, system_texts, form, processors=None, emulated=False):
    """Returns a list of the differences found; empty when the case passed. Under an emulator, a
    run that wrote nothing at all, to either stream, is run once more: Wine has been seen to lose
    a whole run's output when many of its processes start at once, and every case writes at least
    the prompt. The second run's outcome counts, and the retry is said."""
    problems = run_case_once(case, command, system_texts, form, processors)
    if emulated and problems and problems[-1] == EMPTY_RUN:
        print(f"  {case['name']}: no output at all under the emulator; run once more")
        problems = run_case_once(case, command, system_texts, form, processors)
    return [problem for problem in problems if problem != EMPTY_RUN]


EMPTY_RUN = "(no output at all)"

# The status of a program built for a block kernel this processor cannot run.
KERNEL_CANNOT_RUN = 77


def run_case_once(case, command, system_texts, form, processors=None):
    """Returns a list of the differences found; empty when the case passed."""
    expected = case["stdout"]
    if callable(expected):
        expected = expected(system_texts)
    with tempfile.TemporaryDirectory() as directory:
        writers = make_files(directory, case["files"], form)
        stdin = case["stdin"].replace(b"{DIR}", directory.encode())
        expected = expected.replace(b"{DIR}", directory.encode())
        # Standard input is piped; the output goes to files, which Wine writes far faster than
        # it writes to a pipe that Python reads.
        with tempfile.TemporaryFile() as stdout:
            try:
                result = subprocess.run(command, cwd=directory, input=stdin, stdout=stdout,
                                        stderr=subprocess.PIPE, timeout=60,
                                        preexec_fn=processors and (lambda: os.sched_setaffinity(0, processors)))
            except subprocess.TimeoutExpired:
                return ["did not end within 60 s"]
            finally:
                release_fifos(directory, case["files"], writers)
            stdout.seek(0)
            output = stdout.read()
    problems = []
    empty = output == b"" and result.stderr == b""
    if output != expected:
        problems.append(f"standard output\n  expected {shorten(expected)}\n  got      {shorten(output)}")
    if result.returncode != STATUSES[case["status"]]:
        problems.append(f"exit status {result.returncode}, expected {STATUSES[case['status']]}")
    if case["status"] == "unhandled":
        lines = result.stderr.split(b"\n")
        if len(lines) != 2 or lines[1] != b"" or not lines[0].startswith(b"verdeel: "):
            problems.append(f"standard error should be one line, got {result.stderr!r}")
    elif result.stderr:
        problems.append(f"standard error should be empty, got {result.stderr!r}")
    if problems and empty:
        problems.append(EMPTY_RUN)
    return problems


def shorten(data):
    """A long output as its length and its two ends."""
    if len(data) <= 400:
        return repr(data)
    return f"{len(data)} bytes: {data[:200]!r} ... {data[-200:]!r}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=sorted(SYSTEM_TEXTS), required=True)
    parser.add_argument("--wrapper", action="append", default=[], help="program to run it under")
    parser.add_argument("--only", help="run only the cases whose name contains this")
    parser.add_argument("--files", choices=["plain", "padded", "fifo"], default="plain",
                        help="each case's files as they are, padded to a large file with white space, "
                             "or as FIFOs")
    parser.add_argument("--one-processor", action="store_true",
                        help="let the program run on one processor only, where it loads with one thread")
    parser.add_argument("--kernel", help="the block kernel the program is told to use (VERDEEL_KERNEL, which the "
                                         "program made for the tests reads): said in the output, and the table "
                                         "skipped (status 77) when this processor cannot run it")
    parser.add_argument("program")
    args = parser.parse_args()

    command = args.wrapper + [os.path.abspath(args.program)]
    if args.kernel:
        os.environ["VERDEEL_KERNEL"] = args.kernel
        # A program told to use a kernel says at once when it cannot run it, and writes nothing else.
        probe = subprocess.run(command, input=b"", capture_output=True)
        if probe.returncode == KERNEL_CANNOT_RUN:
            print(f"skipped: {probe.stderr.decode().strip()}")
            return KERNEL_CANNOT_RUN
        print(f"kernel: {args.kernel}")
    passed = failed = 0
    for case in CASES + LARGE_CASES:
        if args.only and args.only not in case["name"]:
            continue
        problems = run_case(case, command, SYSTEM_TEXTS[args.platform], args.files,
                            processors={min(os.sched_getaffinity(0))} if args.one_processor else None,
                            emulated=bool(args.wrapper))
        if problems:
            failed += 1
            print(f"FAIL {case['name']}")
            for problem in problems:
                print("  " + problem.replace("\n", "\n  "))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed" + (f" (kernel {args.kernel})" if args.kernel else ""))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
