#!/usr/bin/env python3
"""What only the Windows program has, run under Wine:

- the full exit code 403, as a Windows parent (cmd.exe) sees it;
- files held open by another Windows process, shared and exclusively;
- standard input on a Windows pipe whose writing end is closed: the broken pipe ends the input;
- a session on the console (tmux gives Wine a terminal, which Wine turns into a console): a file
  name with characters of every UTF-8 length typed, echoed and opened, the report read off the
  screen, and the pause waiting for Enter; and the same wait after a group total beyond 32 bits.

    windows_test.py --wine WINE --program verdeel.exe --hold-file hold_file.exe
                    --console-probe console_probe.exe --pipe-input pipe_input.exe [--timeout S]
"""
import argparse
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

EXAMPLE = b"6 1 5 2 4 3\n"
REPORT = (b"6 getallen\ngetallen:  [1, 2, 3, 4, 5, 6]\n"
          b"\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n"
          b" \n\n[6, 3, 2]   som:  11\n[5, 4, 1]   som:  10\n"
          b" \nDruk een toets om af te sluiten\n\n")
TIMEOUT = 60


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def exit_code_seen_by_cmd(args, directory):
    """cmd.exe runs the program with its input from a file and prints %ERRORLEVEL%."""
    results = {}
    pathlib.Path(directory, "getallen.txt").write_bytes(EXAMPLE)
    shutil.copy(args.program, pathlib.Path(directory, "verdeel.exe"))
    for name, answers in (("complete run", b"getallen.txt\r\n2\r\n\r\n"),
                          ("stopped run", b"ontbreekt.txt\r\n\r\n")):
        pathlib.Path(directory, "answers.txt").write_bytes(answers)
        pathlib.Path(directory, "run.bat").write_bytes(
            b"@verdeel.exe < answers.txt > out.txt\r\n@echo exit code %ERRORLEVEL%\r\n")
        result = subprocess.run([args.wine, "cmd", "/c", "run.bat"], cwd=directory,
                                capture_output=True, timeout=TIMEOUT)
        results[name] = result.stdout.strip()
    for name, seen in results.items():
        check(seen == b"exit code 403", f"{name}: cmd.exe saw {seen!r}, expected exit code 403")


def held_file(args, directory):
    """Another Windows process holds the file open while the program reads it."""
    path = pathlib.Path(directory, "getallen.txt")
    path.write_bytes(EXAMPLE)
    for mode in ("shared", "exclusive"):
        holder = subprocess.Popen([args.wine, args.hold_file, mode, "getallen.txt"], cwd=directory,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            line = holder.stdout.readline()
            check(line.strip() == b"held", f"{mode}: the helper could not hold the file: {line!r}")
            result = subprocess.run([args.wine, args.program], cwd=directory,
                                    input=b"getallen.txt\n2\n\n", capture_output=True, timeout=TIMEOUT)
        finally:
            holder.stdin.close()
            holder.wait(timeout=TIMEOUT)
        head = b'Vul bestandsnaam in: \n"getallen.txt"\n'
        if mode == "shared":
            expected = head + REPORT
        else:
            expected = (head + b"\n Error Sharing violation. (os error 32) \n\n"
                        b" Druk een toets om af te sluiten\n")
        check(result.stdout == expected, f"{mode}: standard output {result.stdout!r}")
        check(result.returncode == 403 & 0xFF, f"{mode}: exit status {result.returncode}")


class Tmux:
    """A terminal of tmux's own, which Wine takes for a console."""

    def __init__(self, directory, command):
        self.name = "verdeel-" + uuid.uuid4().hex[:8]
        self.socket = os.path.join(directory, "tmux.socket")
        subprocess.run(["tmux", "-u", "-S", self.socket, "new-session", "-d", "-s", self.name,
                        "-x", "120", "-y", "50", command], check=True)

    def screen(self):
        result = subprocess.run(["tmux", "-u", "-S", self.socket, "capture-pane", "-p", "-t", self.name],
                                capture_output=True, check=True)
        return result.stdout.decode("utf-8", "replace")

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise Failure(f"{text!r} did not show on the console; it shows:\n{self.screen()}")
            time.sleep(0.1)

    def type(self, text):
        subprocess.run(["tmux", "-u", "-S", self.socket, "send-keys", "-t", self.name, "-l", text], check=True)
        subprocess.run(["tmux", "-u", "-S", self.socket, "send-keys", "-t", self.name, "Enter"], check=True)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def on_console(args, directory):
    """The program started in a console of its own, after the probe that tells what Wine gave it."""
    environment = " ".join(f"{key}={shlex.quote(os.environ[key])}"
                           for key in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES") if key in os.environ)
    command = (f"cd {shlex.quote(directory)} && export LANG=C.UTF-8 {environment} && "
               f"{shlex.quote(args.wine)} {shlex.quote(args.console_probe)} && "
               f"{shlex.quote(args.wine)} {shlex.quote(args.program)}; echo \"exit status $?\"; sleep 600")
    tmux = Tmux(directory, command)
    # The probe has printed its whole line once the program's prompt follows it.
    tmux.wait_for("Vul bestandsnaam in:")
    check("input: console, output: console" in tmux.screen(), f"Wine gave the program no console:\n{tmux.screen()}")
    return tmux


def waits_for_enter(tmux, status):
    """The pause line shows, the program waits for Enter, and then ends with `status`."""
    tmux.wait_for("Druk een toets om af te sluiten")
    time.sleep(1)
    check("exit status" not in tmux.screen(), "the program ended without waiting for Enter")
    tmux.type("")
    tmux.wait_for(f"exit status {status}")


def console_session(args, directory):
    # A character of each UTF-8 length; the last two are typed as UTF-16 surrogate pairs, one with
    # every payload bit of its low half clear and one with every bit set.
    name = "g\u00e9\u0800\U00010000\U000203ff.txt"
    pathlib.Path(directory, name).write_bytes(EXAMPLE)
    tmux = on_console(args, directory)
    try:
        tmux.type(name)
        # The file opens, so the name arrived whole; Wine's console shows a character beyond
        # U+FFFF as two replacement characters, one for each half of its surrogate pair.
        shown = name.replace("\U00010000", "\ufffd\ufffd").replace("\U000203ff", "\ufffd\ufffd")
        tmux.wait_for(f"\"{shown}\"\n6 getallen\ngetallen:  [1, 2, 3, 4, 5, 6]")
        tmux.wait_for("In hoeveel groepen moeten de getallen verdeeld worden?")
        tmux.type("2")
        tmux.wait_for("[6, 3, 2]   som:  11\n[5, 4, 1]   som:  10")
        waits_for_enter(tmux, 147)
    finally:
        tmux.close()


def overflow_on_console(args, directory):
    """A group total beyond 32 bits on the console: the message and the pause stay until Enter,
    then status 1."""
    pathlib.Path(directory, "groot.txt").write_bytes(b"4000000000 " * 4)
    tmux = on_console(args, directory)
    try:
        tmux.type("groot.txt")
        tmux.wait_for("In hoeveel groepen moeten de getallen verdeeld worden?")
        tmux.type("2")
        tmux.wait_for("verdeel: a group total exceeds 4294967295")
        waits_for_enter(tmux, 1)
    finally:
        tmux.close()


def broken_pipe(args, directory):
    """The program reads its answers from a Windows pipe whose writer is gone: after the last
    byte, the read that fails with a broken pipe is the end of the input, not a failure."""
    pathlib.Path(directory, "getallen.txt").write_bytes(EXAMPLE)
    head = b'Vul bestandsnaam in: \n"getallen.txt"\n'
    for answers, expected in ((b"getallen.txt\n2\n", head + REPORT),
                              (b"getallen.txt\n", head + REPORT[:REPORT.index(b" \n\n")]
                               + b'\n   "  "    Error cannot parse integer from empty string \n\n'
                               + b" Druk een toets om af te sluiten\n")):
        pathlib.Path(directory, "answers.txt").write_bytes(answers)
        result = subprocess.run([args.wine, args.pipe_input, args.program, "answers.txt"], cwd=directory,
                                capture_output=True, timeout=TIMEOUT)
        check(result.stdout == expected, f"{answers!r}: standard output {result.stdout!r}")
        check(result.returncode == 403 & 0xFF and result.stderr == b"",
              f"{answers!r}: exit status {result.returncode}, standard error {result.stderr!r}")


def main():
    global TIMEOUT
    parser = argparse.ArgumentParser()
    for option in ("--wine", "--program", "--hold-file", "--console-probe", "--pipe-input"):
        parser.add_argument(option, required=True)
    parser.add_argument("--timeout", type=float, default=TIMEOUT, help="seconds to wait for a screen")
    args = parser.parse_args()
    TIMEOUT = args.timeout
    for name in ("program", "hold_file", "console_probe", "pipe_input"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    passed = failed = 0
    for test in (exit_code_seen_by_cmd, held_file, broken_pipe, console_session, overflow_on_console):
        with tempfile.TemporaryDirectory() as directory:
            try:
                test(args, directory)
                passed += 1
            except (Failure, subprocess.SubprocessError) as failure:
                failed += 1
                print(f"FAIL {test.__name__}: {failure}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
