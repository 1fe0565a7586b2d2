#!/usr/bin/env python3
"""Faults and hostile input on POSIX, each with its exact outcome: standard output full, closed
or cut off early; standard input closed; ten-megabyte lines; a fifty-megabyte token; a FIFO as
the numbers file, written in pieces and deleted while it is read; a one-gigabyte file within the
memory target; memory running out under a limit.

    fault_test.py build/verdeel --measure build/measure_run [--skip TEST]...
"""
import os
import pathlib
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Failure, check, run_tests  # noqa: E402,F401
from texts import PAUSE, PROMPT, QUESTION, loaded, report, stopped  # noqa: E402,F401


def shorten(data):
    return repr(data) if len(data) <= 300 else f"{len(data)} bytes: {data[:150]!r} ... {data[-150:]!r}"


def date_back(directory):
    """Dates the test's files an hour back, as a user's files are, so that the program need not
    wait for a file just written to settle where it can keep no writer out."""
    hour_ago = time.time() - 3600
    for entry in os.scandir(directory):
        if entry.is_file(follow_symlinks=False):
            os.utime(entry.path, (hour_ago, hour_ago))


def run(program, directory, stdin, timeout=60, **options):
    """Runs the program with `stdin` piped in (None: no input given); returns (status, stdout,
    stderr, seconds)."""
    date_back(directory)
    start = time.monotonic()
    with tempfile.TemporaryFile() as out:
        options.setdefault("stdout", out)
        if stdin is not None:
            options["input"] = stdin
        result = subprocess.run([program], cwd=directory, stderr=subprocess.PIPE, timeout=timeout, **options)
        out.seek(0)
        return result.returncode, out.read(), result.stderr, time.monotonic() - start


def expect_unhandled(status, stderr, text):
    check(status == 1, f"exit status {status}, expected 1")
    check(stderr.count(b"\n") == 1 and stderr.startswith(b"verdeel: ") and text in stderr,
          f"standard error should be one line with {text!r}, got {stderr!r}")


def output_full(program, directory):
    with open("/dev/full", "wb") as full:
        status, _, stderr, _ = run(program, directory, b"g.txt\n2\n\n", stdout=full)
    expect_unhandled(status, stderr, b"cannot write standard output: No space left on device (os error 28)")


def output_closed(program, directory):
    status, _, stderr, _ = run(program, directory, b"g.txt\n2\n\n", stdout=subprocess.DEVNULL,
                               preexec_fn=lambda: os.close(1))
    expect_unhandled(status, stderr, b"cannot write standard output: Bad file descriptor (os error 9)")


def output_full_at_each_message(program, directory):
    """Standard output that fills up while a message is written (a file at the size limit): every
    kind of stop ends with status 1 and the one line on standard error, never with 403."""
    pathlib.Path(directory, "kapot.txt").write_bytes(b"1 2 x 4\n")
    pathlib.Path(directory, "leeg.txt").write_bytes(b"")
    stops = [("cannot be opened", b"nergens.txt\n\n"), ("a bad token", b"kapot.txt\n\n"),
             ("an empty file", b"leeg.txt\n\n"), ("not a number", b"g.txt\nabc\n\n"),
             ("out of range", b"g.txt\n13\n\n"), ("not a divisor", b"g.txt\n3\n\n")]
    for name, stdin in stops:
        status, whole, _, _ = run(program, directory, stdin)
        check(status == 147 and whole.endswith(PAUSE), f"{name}: without a limit, status {status}")
        limit = len(whole) - len(PAUSE) - 3  # within the message

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        status, stdout, stderr, _ = run(program, directory, stdin, preexec_fn=limited)
        check(stdout == whole[:limit], f"{name}: standard output {shorten(stdout)}")
        try:
            expect_unhandled(status, stderr, b"cannot write standard output: File too large (os error 27)")
        except Failure as failure:
            raise Failure(f"{name}: {failure}") from None


def output_full_before_an_overflow(program, directory):
    """Standard output that fills up in the last group shown before a total past 32 bits at the
    last placement: the line that says the output failed, and then the overflow's, status 1."""
    pathlib.Path(directory, "over.txt").write_bytes(b"4000000000 1500000000 1500000000 1400000000\n")
    stdin = b"over.txt\n2\n\n"
    status, whole, stderr, _ = run(program, directory, stdin)
    overflow = b"verdeel: a group total exceeds 4294967295\n"
    check(status == 1 and stderr == overflow and whole.endswith(b"[4000000000]   som:  4000000000\n"),
          f"without a limit: status {status}, standard error {stderr!r}, standard output {shorten(whole)}")
    limit = len(whole) - 3  # within the total of the group before the one that took the last value

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    status, stdout, stderr, _ = run(program, directory, stdin, preexec_fn=limited)
    check(stdout == whole[:limit], f"standard output {shorten(stdout)}")
    check(status == 1 and stderr == b"verdeel: cannot write standard output: File too large (os error 27)\n" + overflow,
          f"status {status}, standard error {stderr!r}")


def output_cut_off(program, directory):
    """`verdeel < answers | head -c 20`: the program dies of SIGPIPE, as POSIX tools do, at once."""
    pathlib.Path(directory, "veel.txt").write_bytes(b"7 3 1 8\n" * 250_000)
    start = time.monotonic()
    reader = subprocess.Popen(["head", "-c", "20"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    writer = subprocess.Popen([program], cwd=directory, stdin=subprocess.PIPE, stdout=reader.stdin,
                              stderr=subprocess.PIPE)
    reader.stdin.close()
    _, stderr = writer.communicate(b"veel.txt\n2\n\n", timeout=60)
    head = reader.stdout.read()
    reader.wait(timeout=60)
    check(time.monotonic() - start < 20, "the program did not end promptly")
    check(head == PROMPT[:20], f"head saw {head!r}")
    check(writer.returncode == -signal.SIGPIPE, f"exit status {writer.returncode}, expected death by SIGPIPE")
    check(stderr == b"", f"standard error {stderr!r}")


def input_closed(program, directory):
    status, stdout, stderr, _ = run(program, directory, None, preexec_fn=lambda: os.close(0))
    check(stdout == PROMPT, f"standard output {stdout!r}")
    expect_unhandled(status, stderr, b"cannot read standard input: Bad file descriptor (os error 9)")


# The address space a run under a memory limit may use: room for the program itself, not for a
# large numbers file.
MEMORY_LIMIT = 64 << 20


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def out_of_memory(program, directory):
    """Under a memory limit, an endless numbers file (/dev/zero, one token that never ends) and an
    ordinary file with more numbers than fit: one line on standard error, status 1, and standard
    output up to the echo. A file as large whose values are all small is counted, and fits."""
    path = pathlib.Path(directory, "groot.txt")
    path.write_bytes(b"65536 " * (20 << 20))  # 80 MiB of values
    for name in (b"/dev/zero", b"groot.txt"):
        status, stdout, stderr, _ = run(program, directory, name + b"\n2\n\n", preexec_fn=limit_memory)
        check(stdout == PROMPT + b'"' + name + b'"\n', f"{name!r}: standard output {shorten(stdout)}")
        expect_unhandled(status, stderr, b"verdeel: out of memory while reading the numbers file\n")
    path.write_bytes(b"1000 " * (8 << 20))
    status, stdout, stderr, _ = run(program, directory, b"groot.txt\n2\n\n", preexec_fn=limit_memory)
    group = (b"[" + b"1000, " * ((4 << 20) - 1) + b"1000]", b"4194304000")
    expected = (loaded(b"groot.txt", b"8388608", b"[" + b"1000, " * ((8 << 20) - 1) + b"1000]") + QUESTION
                + report(group, group))
    check(stdout == expected, f"small values: standard output {shorten(stdout)}")
    check(status == 147 and stderr == b"", f"small values: status {status}, standard error {stderr!r}")


def long_name_line(program, directory):
    name = b"n" * 10_000_000
    status, stdout, stderr, seconds = run(program, directory, name + b"\n\n")
    expected = PROMPT + b'"' + name + b'"\n' + stopped(b"Error File name too long (os error 36) ")
    check(stdout == expected, f"standard output {shorten(stdout)}")
    check(status == 147 and stderr == b"", f"status {status}, standard error {stderr!r}")
    check(seconds < 10, f"took {seconds:.1f} s")


def long_answer_line(program, directory):
    line = b"4" * 10_000_000 + b"\n"
    status, stdout, stderr, seconds = run(program, directory, b"g.txt\n" + line + b"\n")
    expected = (loaded(b"g.txt", b"4", b"[1, 2, 3, 4]") + QUESTION
                + stopped(b'  " ' + line + b' "    Error number too large to fit in target type '))
    check(stdout == expected, f"standard output {shorten(stdout)}")
    check(status == 147 and stderr == b"", f"status {status}, standard error {stderr!r}")
    check(seconds < 10, f"took {seconds:.1f} s")


def huge_token(program, directory):
    """One token of fifty million digits: refused as too large, in linear time."""
    times = []
    for size in (12_500_000, 50_000_000):
        token = b"9" * size
        pathlib.Path(directory, "token.txt").write_bytes(token)
        status, stdout, stderr, seconds = run(program, directory, b"token.txt\n\n")
        expected = (PROMPT + b'"token.txt"\n [] \n'
                    + stopped(b'  " ' + token + b' "    Error number too large to fit in target type '))
        check(stdout == expected, f"standard output {shorten(stdout)}")
        check(status == 147 and stderr == b"", f"status {status}, standard error {stderr!r}")
        times.append(seconds)
    # Four times the token in no more than about four times the time (plus noise).
    check(times[1] < 8 * times[0] + 1, f"12.5 MB took {times[0]:.2f} s, 50 MB took {times[1]:.2f} s")


def fifo(program, directory):
    """A FIFO as the numbers file: read as it comes, in pieces, also after its name is deleted."""
    path = pathlib.Path(directory, "pijp")
    os.mkfifo(path)

    def write_slowly():
        with open(path, "wb") as pipe:  # blocks until the program opens it
            path.unlink()
            pipe.write(b"6 1 5 ")
            pipe.flush()
            time.sleep(0.3)
            pipe.write(b"2 4 3\n")

    writer = threading.Thread(target=write_slowly)
    writer.start()
    status, stdout, stderr, _ = run(program, directory, b"pijp\n2\n\n")
    writer.join()
    expected = (loaded(b"pijp", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")))
    check(stdout == expected, f"standard output {shorten(stdout)}")
    check(status == 147 and stderr == b"", f"status {status}, standard error {stderr!r}")


def one_gigabyte(program, directory):
    """A file of 1 GiB of small numbers: the whole dialogue within the benchmark's memory target."""
    chunk = b"".join(b"%d %d %d %d\n" % (i % 10, (i * 7) % 10, (i * 3) % 10, (i * 9) % 10) for i in range(65_536))
    repeats = (1 << 30) // len(chunk)
    path = pathlib.Path(directory, "groot.txt")
    with open(path, "wb") as f:
        for _ in range(repeats):
            f.write(chunk)
    size = path.stat().st_size
    count = 4 * 65_536 * repeats
    answers = pathlib.Path(directory, "answers.txt")
    answers.write_bytes(b"groot.txt\n2\n\n")
    start = time.monotonic()
    with open(answers, "rb") as stdin:
        process = subprocess.Popen([program], cwd=directory, stdin=stdin, stdout=subprocess.DEVNULL)
        _, wait_status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    status = os.waitstatus_to_exitcode(wait_status)
    path.unlink()
    budget = size + 4.5 * count + 8 * (1 << 20)
    peak = usage.ru_maxrss * 1024
    check(status == 147, f"exit status {status}")
    check(peak <= budget, f"peak memory {peak / 2**20:.0f} MiB over {budget / 2**20:.0f} MiB")
    print(f"  1 GiB file: {count} numbers in {seconds:.1f} s, peak memory {peak / 2**20:.0f} MiB "
          f"(target {budget / 2**20:.0f} MiB)")


def write_repeated(path, *parts):
    """Writes the file from (bytes, times) parts, a piece at a time: the test itself stays small,
    since a child's peak memory counts what it shared of its parent before it started the
    program."""
    with open(path, "wb") as f:
        for piece, times in parts:
            for _ in range(times // 1_000_000):
                f.write(piece * 1_000_000)
            f.write(piece * (times % 1_000_000))


MEASURE = None  # the harness that measures a run's peak memory (--measure)


def peak_memory(program, directory, stdin_path):
    """Runs the program on standard input from `stdin_path`, its output dropped, through the
    measuring harness; returns (status, standard error, peak resident bytes)."""
    date_back(directory)
    result = subprocess.run([MEASURE, str(stdin_path), program], cwd=directory, capture_output=True,
                            timeout=120, check=True)
    _, peak, status = result.stdout.split()
    return int(status), result.stderr, int(peak)


def memory_per_line(program, directory):
    """A long name line (echoed with escapes three times its length), a long answer and a long bad
    token each take at most twice their length and 16 MiB; a large file that is not UTF-8 from its
    first byte on is read and dropped in small memory."""
    length = 100_000_000
    stdin = pathlib.Path(directory, "answers.txt")
    write_repeated(pathlib.Path(directory, "token.txt"), (b"9", length))
    write_repeated(pathlib.Path(directory, "kapot.txt"), (b"\xff", 1), (b"1 ", length // 2))
    runs = [("name line", [(b"\x01n", length // 2), (b"\n\n", 1)], length),
            ("answer", [(b"g.txt\n", 1), (b"4", length), (b"\n\n", 1)], length),
            ("bad token", [(b"token.txt\n\n", 1)], length),
            ("file not UTF-8", [(b"kapot.txt\n2\n\n", 1)], 0)]
    for name, answers, longest in runs:
        write_repeated(stdin, *answers)
        status, stderr, peak = peak_memory(program, directory, stdin)
        budget = 2 * longest + (16 << 20)
        check(status == 147 and stderr == b"", f"{name}: status {status}, standard error {stderr!r}")
        check(peak <= budget, f"{name}: peak memory {peak / 2**20:.0f} MiB over {budget / 2**20:.0f} MiB")
        print(f"  {name}: peak memory {peak / 2**20:.0f} MiB (at most {budget / 2**20:.0f} MiB)")


def limited_run(program, directory, stdin, limit, processors=None):
    """A run under an address-space limit (and on the first `processors` processors): (status,
    standard error)."""
    def limited():
        if processors is not None:
            os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:processors])
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    result = subprocess.run([program], cwd=directory, input=stdin, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, preexec_fn=limited, timeout=60)
    return result.returncode, result.stderr


def address_space_sweep(program, directory):
    """Under a limit of the address space, a run that succeeds also succeeds with more room: from
    the smallest limit that succeeds (to the MiB), up by steps of 1 MiB for 48 MiB (80 for the file of many
    numbers) and at 4 GiB.
    Files of 1, 8.7 and 64 MiB, of small values, with one large value among them, and with a bad
    token at their end; on 1, 2 and up to 15 processors (the threads' memory, the list of large
    values and the second read each have their own room). The numbers are few and the rest is
    white space, so that the runs write little; but for one file of many numbers, whose sort
    needs room of its own."""
    import concurrent.futures
    processors = len(os.sched_getaffinity(0))
    cases = []
    for size in (1 << 20, 8_700_000, 64 << 20):
        for kind, tail in (("small values", b""), ("a large value", b"70000\n"), ("a bad token", b"x\n")):
            head = b"1\n" * 1000 + tail
            name = f"{size >> 10} KiB, {kind}".encode()
            path = pathlib.Path(directory, name.decode())
            write_repeated(path, (head, 1), (b" ", size - len(head)))
            for threads in sorted({1, min(2, processors), min(15, processors)}):
                cases.append((name, threads, 48, False))
    # 300,000 large values and then 64 MiB of values below 800: the sort's scratch for every
    # thread is more than the load needed, and where it cannot be had fewer threads sort. (Under
    # the smallest limits the load takes another way, so the sweep goes on to the file's size.)
    name = b"64 MiB, large values first"
    large = b"".join(b"%d\n" % (65536 + i * 2654435761 % (2**32 - 65536)) for i in range(300_000))
    small = b"".join(b"%d\n" % (i * 7 % 800) for i in range(800))
    write_repeated(pathlib.Path(directory, name.decode()), (large, 1), (small, ((64 << 20) - len(large)) // len(small)))
    for threads in (1, 2, 15):
        if threads <= processors:
            cases.append((name, threads, 80, True))
        else:
            print(f"  skipped {name.decode()} on {threads} processors: this machine has {processors}")
    date_back(directory)  # once: the runs go side by side

    def succeeds(name, threads, limit):
        status, stderr = limited_run(program, directory, name + b"\n2\n\n", limit, threads)
        if status == 147 and stderr == b"":
            return True
        if status == 1 and stderr == b"verdeel: a group total exceeds 4294967295\n":
            return True  # the large values' sums: the run got past the sort, to the groups
        check(status == 1 and b"out of memory" in stderr,
              f"{name!r} on {threads}: limit {limit >> 20} MiB: status {status}, standard error {stderr!r}")
        return False

    def sweep(case):
        name, threads, span, bottom_up = case
        check(succeeds(name, threads, 4 << 30), f"{name!r} on {threads}: fails with 4 GiB of address space")
        if not bottom_up:  # the smallest limit that succeeds, to the MiB, by halves
            low, high = 1 << 20, 4 << 30  # fails, succeeds
            while high - low > 1 << 20:
                middle = (low + high) // 2 >> 20 << 20
                if succeeds(name, threads, middle):
                    high = middle
                else:
                    low = middle
        else:  # from where the program starts up: a gap above the smallest would halve the search into it
            high = 4 << 20
            while not succeeds(name, threads, high):
                high += 1 << 20
        failures = [limit >> 20 for limit in range(high, high + (span << 20), 1 << 20)
                    if not succeeds(name, threads, limit)]
        check(not failures, f"{name!r} on {threads}: succeeds with {high >> 20} MiB, fails with more: {failures} MiB")
        return f"{name.decode()} on {threads}: from {high >> 20} MiB"

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        print("  address space: succeeds " + "; ".join(pool.map(sweep, cases)))


def address_space_per_line(program, directory):
    """A bad token, a name line and an answer line of N bytes each run under an address-space
    limit of 3 N + 64 MiB."""
    length = 100_000_000
    stdin = pathlib.Path(directory, "answers.txt")
    write_repeated(pathlib.Path(directory, "token.txt"), (b"9", length))
    runs = [("name line", [(b"\x01n", length // 2), (b"\n\n", 1)]),
            ("answer", [(b"g.txt\n", 1), (b"4", length), (b"\n\n", 1)]),
            ("bad token", [(b"token.txt\n\n", 1)])]
    date_back(directory)
    for name, answers in runs:
        write_repeated(stdin, *answers)
        limit = 3 * length + (64 << 20)
        status, stderr = limited_run(program, directory, stdin.read_bytes(), limit)
        check(status == 147 and stderr == b"", f"{name}: under {limit >> 20} MiB: status {status}, "
              f"standard error {stderr!r}")


def smallest_limits(program, directory):
    """From the smallest address-space limit at which the system starts the program, up by steps of
    64 KiB until the dialogue runs to its end: every run ends with the program's own line or with
    the dialogue, never with an abort. (Below that limit the system's loader refuses it.)"""
    date_back(directory)
    outcomes = {}
    limit, started = 1 << 20, False
    while limit < 64 << 20:
        status, stderr = limited_run(program, directory, b"g.txt\n2\n\n", limit)
        if status == 147 and stderr == b"":
            break
        if not started and status == 127:  # the loader could not map the libraries, or their data
            limit += 64 << 10
            continue
        started = True
        check(status == 1 and stderr.startswith(b"verdeel: out of memory while ") and stderr.count(b"\n") == 1,
              f"{limit >> 10} KiB: status {status}, standard error {stderr!r}")
        outcomes[stderr] = outcomes.get(stderr, 0) + 1
        limit += 64 << 10
    check(limit < 64 << 20, "the dialogue does not run to its end with 64 MiB of address space")
    print(f"  smallest limits: the dialogue from {limit >> 10} KiB; below it "
          + "; ".join(f"{count} x {line.decode().strip()}" for line, count in outcomes.items()))


def out_of_memory_while_sorting(program, directory):
    """Memory that runs out once the numbers are loaded and their count is shown is reported as
    running out while they are sorted: at the smallest address-space limit (to 256 KiB) under
    which the count line shows, for a FIFO of a million large values (999,999: room for 2^20 as
    they come, in one list), which the sort needs a scratch list as long for. (A regular file as
    large goes to the loading threads, whose list is cut into bands that are sorted in little
    scratch.)"""
    content = b"70001\n123456\n99999\n" * 333_333
    path = pathlib.Path(directory, "groot")

    def run_under(limit):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        def write():
            try:
                with open(path, "wb") as pipe:  # blocks until the program, or the end below, opens it
                    pipe.write(content)
            except BrokenPipeError:
                pass  # the program stopped reading
        os.mkfifo(path)
        writer = threading.Thread(target=write)
        writer.start()
        result = subprocess.run([program], cwd=directory, input=b"groot\n2\n\n", stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=limited, timeout=60)
        os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))  # lets a writer the program never met go on
        writer.join()
        path.unlink()
        return b"\n999999 getallen\n" in result.stdout[:100], result

    low, high = 1 << 20, 4 << 30  # no count line, a count line
    check(run_under(high)[0], "no count line with 4 GiB of address space")
    while high - low > 256 << 10:
        middle = (low + high) // 2
        if run_under(middle)[0]:
            high = middle
        else:
            low = middle
    _, result = run_under(high)
    check(result.returncode == 1 and result.stderr == b"verdeel: out of memory while sorting the numbers\n",
          f"{high >> 10} KiB: status {result.returncode}, standard error {result.stderr!r}")


TESTS = [output_full, output_closed, output_full_at_each_message, output_full_before_an_overflow, output_cut_off,
         input_closed, out_of_memory, long_name_line, long_answer_line, huge_token, fifo, one_gigabyte, memory_per_line, address_space_sweep,
         address_space_per_line, smallest_limits, out_of_memory_while_sorting]


def main():
    global MEASURE
    program = os.path.abspath(sys.argv[1])
    skip = [sys.argv[i + 1] for i, arg in enumerate(sys.argv) if arg == "--skip"]
    MEASURE = os.path.abspath(next(sys.argv[i + 1] for i, arg in enumerate(sys.argv) if arg == "--measure"))
    def in_a_folder(test):
        with tempfile.TemporaryDirectory() as directory:
            pathlib.Path(directory, "g.txt").write_bytes(b"4 2 3 1\n")
            test(program, directory)
    return run_tests([(test.__name__, lambda test=test: in_a_folder(test)) for test in TESTS], skip)


if __name__ == "__main__":
    sys.exit(main())
