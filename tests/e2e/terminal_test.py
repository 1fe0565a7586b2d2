#!/usr/bin/env python3
"""Runs the program on a pseudo-terminal, as a user at a console would: waits for each prompt to
show before typing the answer, checks that the closing pause really waits, presses Enter and
checks the exit status (403, which POSIX reports as 147).

    terminal_test.py build/verdeel
"""
import os
import pty
import select
import sys
import tempfile
import time

TIMEOUT = 20


class Terminal:
    def __init__(self, program, directory):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.execv(program, [program])
        self.screen = b""

    def wait_for(self, text):
        """Reads the terminal until `text` has shown; fails after TIMEOUT seconds."""
        deadline = time.monotonic() + TIMEOUT
        while text not in self.screen:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(left, 0))
            if not ready:
                raise AssertionError(f"{text!r} did not show; the screen holds {self.screen!r}")
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError(f"the program ended before {text!r} showed: {self.screen!r}")
            self.screen += chunk

    def type(self, text):
        os.write(self.fd, text)

    def running(self):
        return os.waitpid(self.pid, os.WNOHANG) == (0, 0)

    def exit_status(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            # Keep draining the terminal so the program never blocks on a full one.
            if select.select([self.fd], [], [], 0.05)[0]:
                try:
                    os.read(self.fd, 4096)
                except OSError:
                    pass
        raise AssertionError("the program did not end after Enter")


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "getallen.txt"), "wb") as f:
            f.write(b"6 1 5 2 4 3\n")
        term = Terminal(program, directory)
        # The terminal shows each line feed the program writes as CR LF.
        term.wait_for(b"Vul bestandsnaam in: \r\n")
        term.type(b"getallen.txt\n")
        term.wait_for(b"getallen:  [1, 2, 3, 4, 5, 6]\r\n")
        term.wait_for(b"In hoeveel groepen moeten de getallen verdeeld worden?\r\n")
        term.type(b"2\n")
        term.wait_for(b"[6, 3, 2]   som:  11\r\n[5, 4, 1]   som:  10\r\n")
        term.wait_for(b"Druk een toets om af te sluiten\r\n\r\n")
        time.sleep(0.5)
        if not term.running():
            raise AssertionError("the program ended without waiting for Enter")
        term.type(b"\n")
        status = term.exit_status()
        if status != 147:
            raise AssertionError(f"exit status {status}, expected 147")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print(f"FAIL terminal session: {failure}")
        print("0 passed, 1 failed")
        sys.exit(1)
