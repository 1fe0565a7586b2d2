#!/usr/bin/env python3
"""A numbers file that changes while the program reads it. Whatever the path (one thread with a
list, several threads with counts or with a list, the second read for the list before a bad
token), a file written meanwhile must stop the run before anything of its content is shown; a new
name or new permissions for it change nothing. The changes are made by a preloaded library
(change_shim.cpp) after a chosen positioned read of the file.

Each case runs on a file last written an hour before (as a user's file is), and the cases that
write run on a file written just before as well, which another program holds open for writing
meanwhile, as a writer still at work would: then the program can take no lease on it, and it
compares the content it loaded with the file once the file has settled, since a write begun
before the open could still be under way. The runs go side by side, since those wait.

    changed_file_test.py PROGRAM SHIM
"""
import concurrent.futures
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cases import bad_token  # noqa: E402
from run_cases import PADDING  # noqa: E402
from texts import CHANGED_STDERR, INVALID, PROMPT, QUESTION, loaded, report  # noqa: E402

# The files of the paths: a small file is read by one thread into a list; a large one by several
# threads (on a machine with two processors or more) into counts, with a list of the values too
# large to count; and a large file with a bad token is counted by one thread and read again for
# the list before the bad token, in several pieces.
ONE_THREAD_LIST = b"1\n" * 300_000
THREADS_COUNTS = b"1\n" * 4_500_000
THREADS_LIST = b"70000\n" + b"1\n" * 4_500_000
SECOND_READ = b"1\n" * 600_000 + b"x\n"


def fingerprint(values):
    """Two weighted sums of the values by their index: the order that counts forget. The program
    checks the second read against the hashes of the blocks it loaded, which see every byte; these
    sums make the cases below changes that keep the counts and such sums of the order, and so
    that no check of the values alone could catch."""
    linear = sum(v * (2 * i + 1) for i, v in enumerate(values)) % 2**64
    square = sum(v * i * i for i, v in enumerate(values)) % 2**64
    return linear, square


def faked(original, reread, same_order_sums):
    """A second read's content for a change that keeps the count of numbers before the bad token,
    and both weighted sums of their order (or not)."""
    def counted(text):
        values = []
        for token in text.split():
            if not token.isdigit():
                break
            values.append(int(token))
        return values
    before, after = counted(original), counted(reread)
    assert (fingerprint(before) == fingerprint(after)) == same_order_sums, (before, after)
    return reread


def stopped_before_content(name):
    return lambda stdout: stdout == PROMPT + b'"' + name + b'"\n'


def stopped_in_list(name, full):
    """Stopped while the list before the bad token was being written: what was written of it may
    show, never the whole of it."""
    head = PROMPT + b'"' + name + b'"\n'
    return lambda stdout: stdout.startswith(head) and full.startswith(stdout) and len(stdout) < len(full) - 100


def ones_before_x(count):
    return bad_token(b"g.txt", b"[" + b"1, " * (count - 1) + b"1]", b"x", INVALID)


# A bad token after the padding of a large file of small values: counted, then read again.
ORIGINAL = b"5 3 7 x 1\n" + PADDING

# (name, the file, when, how, with what, what standard output must be, whether the run stops)
CASES = [
    # Changes that only the second read's checks catch (the file's stamp stays): of the counts, of
    # the order, of the bad token and its place.
    ("the same bytes read again", ORIGINAL, "end+0", "fake", ORIGINAL, None, False),
    ("two values trade places", ORIGINAL, "end+0", "fake", b"3 5 7 x 1\n" + PADDING, None, True),
    ("two trades whose changes cancel out in one sum", b"1 2 2 1 x\n" + PADDING, "end+0", "fake",
     faked(b"1 2 2 1 x", b"2 1 1 2 x", False) + b"\n" + PADDING, None, True),
    ("a value whose count is used up", b"1 5 5 5 x\n" + PADDING, "end+0", "fake",
     faked(b"1 5 5 5 x", b"7 4 3 6 x", True) + b"\n" + PADDING, None, True),
    ("a value changes", ORIGINAL, "end+0", "fake", b"5 3 8 x 1\n" + PADDING, None, True),
    ("a value more before the bad token", ORIGINAL, "end+0", "fake", b"5 3 7 2 x 1\n" + PADDING, None, True),
    ("a value fewer, the bad token where it was", b"5 3 0 x 1\n" + PADDING, "end+0", "fake",
     faked(b"5 3 0 x", b"5 3   x", True) + b" 1\n" + PADDING, None, True),
    ("the bad token changes", ORIGINAL, "end+0", "fake", b"5 3 7 y 1\n" + PADDING, None, True),
    ("the bad token moves", ORIGINAL, "end+0", "fake", b"5 3 7  x 1\n" + PADDING[1:], None, True),
    ("a large value among the counted", ORIGINAL, "end+0", "fake", b"5 3 70000 x\n" + PADDING, None, True),
    ("a listed value changes", b"5 3 70000 7 x 1\n" + PADDING, "end+0", "fake",
     b"5 3 70000 8 x 1\n" + PADDING, None, True),
    ("large values change, keeping the counts and both sums",
     b"2000000 2000000 2000000 2000000 7 x 1\n" + PADDING, "end+0", "fake",
     faked(b"2000000 2000000 2000000 2000000 7 x", b"2000001 1999997 2000003 1999999 7 x", True)
     + b" 1\n" + PADDING, None, True),
    ("no bad token any more", ORIGINAL, "end+0", "fake", b"5 3 7 9 1\n" + PADDING, None, True),
    ("not UTF-8 any more", ORIGINAL, "end+0", "fake", b"5 3 7 x \xff\n" + PADDING, None, True),
    # Written for real: only the file's stamp tells.
    ("the same bytes written over it during the second read", ORIGINAL, "end+1", "rewrite", ORIGINAL,
     stopped_before_content(b"g.txt"), True),
    ("the same bytes written over it between the two reads", SECOND_READ, "end+0", "rewrite", SECOND_READ,
     stopped_before_content(b"g.txt"), True),
    ("an unchanged file read again in several pieces", SECOND_READ, "", "none", b"", None, False),
    ("one thread, a list: unchanged", ONE_THREAD_LIST, "", "none", b"", None, False),
    ("threads, counts: unchanged", THREADS_COUNTS, "", "none", b"", None, False),
]
# A write under way when the file was opened moves no stamp: as if it went on after the first read.
IN_PROGRESS = [
    ("a write under way at the open, one thread", ONE_THREAD_LIST, "1", "fake", b"2\n" * 300_000, None, True),
    ("a write under way at the open, threads", THREADS_COUNTS, "1", "fake", b"2\n" * 4_500_000, None, True),
]
for path, content, at in [("one thread, a list", ONE_THREAD_LIST, "2"),
                          ("threads, counts", THREADS_COUNTS, "3"),
                          ("threads, a list", THREADS_LIST, "3"),
                          ("the second read", SECOND_READ, "end+2")]:
    during = stopped_in_list(b"g.txt", ones_before_x(600_000)) if at.startswith("end") else stopped_before_content(b"g.txt")
    CASES += [
        (f"{path}: rewritten in place", content, at, "rewrite", content.replace(b"1\n", b"2\n"), during, True),
        # Changed, not empty: text that is not UTF-8 counts only in a file that did not change.
        (f"{path}: rewritten in place with text that is not UTF-8", content, at, "rewrite",
         content[:-3] + b"\xff" + content[-2:], during, True),
        (f"{path}: appended to", content, at, "append", b"1\n" * 10, during, True),
        (f"{path}: truncated", content, at, "truncate", b"", during, True),
    ]
# The second read shows only what it has checked: the same values in another order, written during
# it, and a change at each side of the edges of the blocks it checks, which its stamp does not show;
# what shows of the list is what the file held.
REORDERED = b"1 2 " * 300_000 + b"x\n"
CASES.append(("the second read: the same values in another order", REORDERED, "end+2", "rewrite",
              b"2 1 " * 300_000 + b"x\n",
              stopped_in_list(b"g.txt", bad_token(b"g.txt", b"[" + b"1, 2, " * 299_999 + b"1, 2]", b"x", INVALID)),
              True))
BLOCK = 1 << 17
# A long bad token across a block edge, changed past the edge: the blocks are checked up to the
# token's end, not its start.
LONG_TOKEN_AT = 9 * BLOCK - 100
LONG_TOKEN = b"1\n" * (LONG_TOKEN_AT // 2) + b"x" * 300 + b"\n" + b"1\n" * 1000
CASES.append(("the second read: a long bad token changes past a block edge", LONG_TOKEN, "end+0", "fake",
              LONG_TOKEN[:9 * BLOCK + 50] + b"y" + LONG_TOKEN[9 * BLOCK + 51:],
              stopped_in_list(b"g.txt", bad_token(b"g.txt", b"[" + b"1, " * (LONG_TOKEN_AT // 2 - 1) + b"1]",
                                                  b"x" * 300, INVALID)), True))
for edge in (BLOCK, 2 * BLOCK):
    for at in (edge - 2, edge):
        CASES.append((f"the second read: a value changes at byte {at}", SECOND_READ, "end+0", "fake",
                      SECOND_READ[:at] + b"2" + SECOND_READ[at + 1:],
                      stopped_in_list(b"g.txt", ones_before_x(600_000)), True))
for path, content, at in [("one thread, a list", ONE_THREAD_LIST, "2"), ("the second read", SECOND_READ, "end+2")]:
    CASES += [
        (f"{path}: an identical copy renamed over it", content, at, "rename", content, None, False),
        (f"{path}: its permissions changed", content, at, "chmod", b"", None, False),
    ]


# Opened for writing while it is loaded, and nothing written: where the program holds a lease on
# the file (its owner's, on a file nobody else had open for writing), the open breaks it, and the
# program stops, since it can no longer tell that nothing was written; the writer's open goes on at
# once, and so it does when the program was started with SIGIO blocked. Where it holds none (the
# file just written, held open by a writer already), only a write would count. The second read
# holds no lease: what it shows it checks against what was loaded, so an open then changes nothing.
OPENED = [(f"{path}: opened for writing", content, at, "open", b"", None, not at.startswith("end"))
          for path, content, at in [("one thread, a list", ONE_THREAD_LIST, "2"),
                                    ("threads, counts", THREADS_COUNTS, "3"),
                                    ("the second read", SECOND_READ, "end+2")]]


def unchanged_run(content):
    """Standard output, standard input and status of a run on `content` that nothing changes."""
    if content == SECOND_READ:
        return ones_before_x(600_000), b"g.txt\n\n"
    if content in (ONE_THREAD_LIST, THREADS_COUNTS):
        count = content.count(b"1")
        group = (b"[" + b"1, " * (count // 2 - 1) + b"1]", b"%d" % (count // 2))
        return (loaded(b"g.txt", b"%d" % count, b"[" + b"1, " * (count - 1) + b"1]") + QUESTION
                + report(group, group)), b"g.txt\n2\n\n"
    assert content.startswith(b"5 3 7 x 1\n")
    return bad_token(b"g.txt", b"[5, 3, 7]", b"x", INVALID), b"g.txt\n\n"


def runs():
    """(age of the file, the case, whether the program starts with SIGIO blocked)"""
    for case in CASES:
        yield "written an hour before", case, False
    for case in CASES + IN_PROGRESS:
        if case[3] != "fake" or case in IN_PROGRESS:
            yield "just written", case, False
    # A settled file that another program holds open for writing (an editor, a log's writer):
    # no lease, and no wait, and what nothing changes runs as ever.
    for case in CASES:
        if not case[6]:
            yield "written an hour before and held open", case, False
    for case in OPENED:
        yield "written an hour before", case, False
        yield "written an hour before", case, True
        yield "just written", case[:6] + (False,), False


def block_sigio():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGIO})


def run_case(program, shim, age, case, sigio_blocked=False):
    """The run of one case: None when it went as it must, otherwise what went wrong."""
    name, content, at, how, replacement, stdout_check, stops = case
    if sigio_blocked:
        name += ", SIGIO blocked"
    with tempfile.TemporaryDirectory() as directory:
        path = pathlib.Path(directory, "g.txt")
        path.write_bytes(content)
        if age.startswith("written an hour before"):
            hour_ago = time.time() - 3600
            os.utime(path, (hour_ago, hour_ago))
        pathlib.Path(directory, "later.txt").write_bytes(replacement)
        env = dict(os.environ, LD_PRELOAD=shim, VERDEEL_CHANGE_AT=at, VERDEEL_CHANGE=how,
                   VERDEEL_CHANGE_WITH=str(pathlib.Path(directory, "later.txt")))
        expected_stdout, stdin = unchanged_run(content) if not stops else (None, b"g.txt\n2\n\n")
        writer = os.open(path, os.O_WRONLY) if age in ("just written", "written an hour before and held open") else None
        start = time.monotonic()
        try:
            result = subprocess.run([program], cwd=directory, input=stdin, capture_output=True, env=env,
                                    timeout=60, preexec_fn=block_sigio if sigio_blocked else None)
        finally:
            if writer is not None:
                os.close(writer)
    if stops:
        check = stdout_check or stopped_before_content(b"g.txt")
        ok = check(result.stdout) and result.stderr == CHANGED_STDERR and result.returncode == 1
    else:
        ok = result.stdout == expected_stdout and result.stderr == b"" and result.returncode == 403 & 0xFF
    # A lease whose break never reaches the program is taken back by the system after
    # /proc/sys/fs/lease-break-time (45 s by default), and the writer's open waits that long.
    seconds = time.monotonic() - start
    if ok and seconds > 30:
        return f"FAIL {name} (the file {age}): the run took {seconds:.0f} s: a writer waited on the lease"
    if ok:
        return None
    return (f"FAIL {name} (the file {age}): status {result.returncode}, standard error {result.stderr!r}, "
            f"standard output {len(result.stdout)} bytes: {result.stdout[:120]!r} ... {result.stdout[-80:]!r}")


def writers_during_the_second_read(program):
    """Other programs may open the file for writing while the second read shows the numbers before
    a bad token, however long a slow reader of standard output makes it take: the program holds
    no lease then. With SIGIO blocked at its start and the program stopped (SIGSTOP), a
    non-blocking open succeeds and a blocking one returns; nothing is written, so the run ends as
    it would have. None, or what went wrong."""
    count = 4_000_000
    with tempfile.TemporaryDirectory() as directory:
        path = pathlib.Path(directory, "g.txt")
        path.write_bytes(b"1\n" * count + b"x\n")
        hour_ago = time.time() - 3600
        os.utime(path, (hour_ago, hour_ago))
        run = subprocess.Popen([program], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=block_sigio)
        run.stdin.write(b"g.txt\n\n")
        run.stdin.close()
        stdout = b""
        while b" [" not in stdout:  # the list has begun; the pipe fills and the program waits
            piece = run.stdout.read1(1 << 16)
            if not piece:
                break
            stdout += piece
        problem = None
        os.kill(run.pid, signal.SIGSTOP)
        try:
            held = [fd for fd in os.listdir(f"/proc/{run.pid}/fd")
                    if os.readlink(f"/proc/{run.pid}/fd/{fd}") == str(path)]
            if not held:
                problem = "the program had closed the file before the writers came: nothing was tried"
            else:
                try:
                    os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
                except OSError as error:
                    problem = f"a non-blocking open for writing failed: {error}"
                opened = threading.Thread(target=lambda: os.close(os.open(path, os.O_WRONLY)), daemon=True)
                opened.start()
                opened.join(timeout=10)
                if opened.is_alive():
                    problem = problem or "a blocking open for writing waited more than 10 s"
        finally:
            os.kill(run.pid, signal.SIGCONT)
        stdout += run.stdout.read()
        stderr = run.stderr.read()
        status = run.wait(timeout=60)
    if problem:
        return f"FAIL writers during the second read: {problem}"
    if stdout != ones_before_x(count) or stderr != b"" or status != 403 & 0xFF:
        return (f"FAIL writers during the second read: status {status}, standard error {stderr!r}, "
                f"standard output {len(stdout)} bytes: {stdout[:120]!r} ... {stdout[-80:]!r}")
    return None


def main():
    program, shim = sys.argv[1], sys.argv[2]
    all_runs = list(runs())
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        failures = [f for f in pool.map(lambda run: run_case(program, shim, *run), all_runs) if f]
    failures += [f for f in [writers_during_the_second_read(program)] if f]
    for failure in failures:
        print(failure)
    print(f"{len(all_runs) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
