#!/usr/bin/env python3
"""Runs the program on a pseudo-terminal, as a user at a console would, and compares every byte
of the screen: each prompt must show before the program waits for its answer, after every kind
of stop the program must wait for Enter (and not end before), end of input (Ctrl+D) at each
question ends the run at once, and the exit status is 403 (which POSIX reports as 147). It also
types the answers ahead into a pipe that stays open: the program must not wait for more input
than it uses.

    terminal_test.py build/verdeel [--skip SESSION]...
"""
import os
import pathlib
import pty
import resource
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Failure, run_tests  # noqa: E402
from texts import EMPTY_FILE, PAUSE, PROMPT, QUESTION, loaded, not_a_divisor, report, stopped  # noqa: E402

TIMEOUT = 20
# How long the program must go on waiting at a pause before Enter is pressed.
PATIENCE = 0.3
CTRL_D = b"\x04"
EXAMPLE = b"6 1 5 2 4 3\n"
LISTED = loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]")[len(PROMPT) + len(b'"getallen.txt"\n'):]
FILES = {"getallen.txt": EXAMPLE, "kapot.txt": b"1 2 x 4", "leeg.txt": b"",
         "groot.txt": b"4000000000 " * 4}


def on_screen(output):
    """What the terminal shows for the program's output: each line feed as CR LF."""
    return output.replace(b"\n", b"\r\n")


class Terminal:
    """The program on a pseudo-terminal; `expected` gathers every byte the screen must show."""

    def __init__(self, program, directory, memory_limit=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            if memory_limit:
                resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))
            os.execv(program, [program])
        self.screen = b""
        self.expected = b""
        self.status = None

    def read(self, deadline):
        """Adds what the terminal shows by `deadline` to the screen. Returns the number of bytes
        read, 0 when nothing came, None once the program has closed the terminal."""
        ready, _, _ = select.select([self.fd], [], [], max(deadline - time.monotonic(), 0))
        if not ready:
            return 0
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        self.screen += chunk
        return len(chunk) or None

    def shows(self, output):
        """The program writes `output` next: waits until the screen holds it, and fails as soon as
        the screen shows something else."""
        self.expected += on_screen(output)
        deadline = time.monotonic() + TIMEOUT
        while len(self.screen) < len(self.expected):
            if not self.expected.startswith(self.screen):
                break
            if time.monotonic() > deadline or self.read(deadline) is None:
                break
        if not self.screen.startswith(self.expected):
            raise Failure(f"the screen shows {self.screen!r}, expected {self.expected!r}")

    def types(self, text, echo=None):
        """Types `text`; the terminal echoes it (a typed line feed as CR LF)."""
        os.write(self.fd, text)
        self.shows(text if echo is None else echo)

    def waits(self):
        """The program is still running, waiting for input, and shows nothing more."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            self.read(deadline)
        if self.screen != self.expected:
            raise Failure(f"the screen shows {self.screen!r}, expected {self.expected!r}")
        if os.waitpid(self.pid, os.WNOHANG) != (0, 0):
            raise Failure(f"the program ended without waiting for Enter; the screen shows {self.screen!r}")

    def ends(self, status, or_also=None):
        """The program ends by itself with `status`, having shown nothing more (or only
        `or_also`, which is then expected)."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            pid, wait_status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self.read(time.monotonic() + 0.05):
                    pass
                if or_also is not None and self.screen == self.expected + or_also:
                    self.expected += or_also
                if self.screen != self.expected:
                    raise Failure(f"the screen shows {self.screen!r}, expected {self.expected!r}")
                got = os.waitstatus_to_exitcode(wait_status)
                if got != status:
                    raise Failure(f"exit status {got}, expected {status}")
                return
            self.read(time.monotonic() + 0.05)
        raise Failure(f"the program did not end; the screen shows {self.screen!r}")

    def close(self):
        try:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)


def pause_until_enter(term):
    term.waits()
    # The program ends as soon as it has the Enter, and the terminal may close before it has
    # echoed it: the echo is the terminal's, so either screen will do.
    os.write(term.fd, b"\n")
    term.ends(147, or_also=on_screen(b"\n"))


def up_to_the_report(term):
    term.shows(PROMPT)
    term.types(b"getallen.txt\n")
    term.shows(b'"getallen.txt"\n' + LISTED + QUESTION)
    term.types(b"2\n")
    term.shows(report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")))


def complete_run(term):
    up_to_the_report(term)
    pause_until_enter(term)


def stop_at_open(term):
    term.shows(PROMPT)
    term.types(b"ontbreekt.txt\n")
    term.shows(b'"ontbreekt.txt"\n' + stopped(b"Error No such file or directory (os error 2) "))
    pause_until_enter(term)


def stop_at_bad_token(term):
    term.shows(PROMPT)
    term.types(b"kapot.txt\n")
    term.shows(b'"kapot.txt"\n [1, 2] \n' + stopped(b'  " x "    Error invalid digit found in string '))
    pause_until_enter(term)


def stop_at_empty_file(term):
    term.shows(PROMPT)
    term.types(b"leeg.txt\n")
    term.shows(b'"leeg.txt"\n0 getallen\ngetallen:  []\n' + stopped(EMPTY_FILE))
    pause_until_enter(term)


def refused(answer, message):
    def session(term):
        term.shows(PROMPT)
        term.types(b"getallen.txt\n")
        term.shows(b'"getallen.txt"\n' + LISTED + QUESTION)
        term.types(answer + b"\n")
        term.shows(stopped(message))
        pause_until_enter(term)
    session.__name__ = f"stop_at_answer_{answer.decode()}"
    return session


def end_of_input_at_the_name(term):
    term.shows(PROMPT)
    term.types(CTRL_D, echo=b"")
    term.shows(b'""\n' + stopped(b"Error No such file or directory (os error 2) "))
    term.ends(147)


def end_of_input_at_the_answer(term):
    term.shows(PROMPT)
    term.types(b"getallen.txt\n")
    term.shows(b'"getallen.txt"\n' + LISTED + QUESTION)
    term.types(CTRL_D, echo=b"")
    term.shows(stopped(b'  "  "    Error cannot parse integer from empty string '))
    term.ends(147)


def end_of_input_at_the_pause(term):
    up_to_the_report(term)
    term.waits()
    term.types(CTRL_D, echo=b"")
    term.ends(147)


def total_overflow(term):
    """A group total beyond 32 bits: one line on standard error (the same terminal), the pause
    line, a wait for Enter, and status 1."""
    term.shows(PROMPT)
    term.types(b"groot.txt\n")
    term.shows(loaded(b"groot.txt", b"4", b"[4000000000, 4000000000, 4000000000, 4000000000]")[len(PROMPT):]
               + QUESTION)
    term.types(b"2\n")
    term.shows(b"verdeel: a group total exceeds 4294967295\n" + PAUSE)
    term.waits()
    term.types(b"\n")
    term.ends(1)


def out_of_memory(term):
    """An endless numbers file under a memory limit: the message, the pause line, a wait for
    Enter, and status 1."""
    term.shows(PROMPT)
    term.types(b"/dev/zero\n")
    term.shows(b'"/dev/zero"\nverdeel: out of memory while reading the numbers file\n' + PAUSE)
    term.waits()
    term.types(b"\n")
    term.ends(1)


# Sessions that run under a limit on their address space.
MEMORY_LIMITS = {"out_of_memory": 64 << 20}

SESSIONS = [complete_run, stop_at_open, stop_at_bad_token, stop_at_empty_file,
            refused(b"abc", b'  " abc\n "    Error invalid digit found in string '),
            refused(b"13", b" Error: verdeel nummers over tussen 2 en 12 partities !"),
            refused(b"4", not_a_divisor(b"6", b"4")),
            end_of_input_at_the_name, end_of_input_at_the_answer, end_of_input_at_the_pause, total_overflow,
            out_of_memory]


def answers_ahead_into_an_open_pipe(program, directory):
    """All answers typed ahead into a pipe that stays open: the run completes without waiting
    for the pipe to close, since it reads no more than it uses."""
    process = subprocess.Popen([program], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        process.stdin.write(b"getallen.txt\n2\n\n")
        process.stdin.flush()
        try:
            process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program waited for more input than it uses")
        output = process.stdout.read()
    finally:
        process.kill()
        process.wait()
        process.stdin.close()
        process.stdout.close()
    expected = (PROMPT + b'"getallen.txt"\n' + LISTED + QUESTION
                + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")))
    if output != expected:
        raise Failure(f"standard output {output!r}, expected {expected!r}")
    if process.returncode != 147:
        raise Failure(f"exit status {process.returncode}, expected 147")


def main():
    program = os.path.abspath(sys.argv[1])
    skip = [sys.argv[i + 1] for i, arg in enumerate(sys.argv) if arg == "--skip"]
    with tempfile.TemporaryDirectory() as directory:
        hour_ago = time.time() - 3600  # long since written, as a user's files are
        for name, content in FILES.items():
            pathlib.Path(directory, name).write_bytes(content)
            os.utime(pathlib.Path(directory, name), (hour_ago, hour_ago))

        def on_terminal(session):
            term = Terminal(program, directory, MEMORY_LIMITS.get(session.__name__))
            try:
                session(term)
            finally:
                term.close()
        tests = [(session.__name__, lambda session=session: on_terminal(session)) for session in SESSIONS]
        tests.append(("answers_ahead_into_an_open_pipe", lambda: answers_ahead_into_an_open_pipe(program, directory)))
        return run_tests(tests, skip)


if __name__ == "__main__":
    sys.exit(main())
