#!/usr/bin/env python3
"""What only the Windows program has, run under Wine:

- the full exit code 403, as a Windows parent (cmd.exe) sees it;
- files held open by another Windows process, shared and exclusively;
- standard input on a Windows pipe whose writing end is closed: the broken pipe ends the input;
- a session on the console (tmux gives Wine a terminal, which Wine turns into a console): a file
  name with characters of every UTF-8 length typed, echoed and opened, the report, and the pause
  waiting for Enter; a name longer than one console read; and the same wait after a group total
  beyond 32 bits. The whole screen and the cursor are compared at each step.

    windows_test.py --wine WINE --program verdeel.exe --hold-file hold_file.exe
                    --console-probe console_probe.exe --pipe-input pipe_input.exe [--timeout S]
"""
import argparse
import ctypes
import os
import pathlib
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import texts  # noqa: E402
from harness import Failure, check, run_tests  # noqa: E402

EXAMPLE = b"6 1 5 2 4 3\n"
REPORT = (b"6" + texts.COUNT_LINE + texts.LIST_LINE + b"[1, 2, 3, 4, 5, 6]\n" + texts.QUESTION
          + texts.report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")))
TIMEOUT = 60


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
        head = texts.PROMPT + b'"getallen.txt"\n'
        if mode == "shared":
            expected = head + REPORT
        else:
            expected = head + texts.stopped(b"Error Sharing violation. (os error 32) ")
        check(result.stdout == expected, f"{mode}: standard output {result.stdout!r}")
        check(result.returncode == 403 & 0xFF, f"{mode}: exit status {result.returncode}")


WIDTH, HEIGHT = 120, 50


class Screen:
    """What a console of WIDTH by HEIGHT shows after a text is written to it, and where its cursor
    stands: long lines wrap, the oldest lines scroll away."""

    def __init__(self):
        self.lines = [""]
        self.column = 0

    def write(self, text):
        for ch in text:
            if ch == "\n":
                self.lines.append("")
                self.column = 0
            elif ch == "\r":
                self.column = 0
            else:
                if self.column == WIDTH:
                    self.lines.append("")
                    self.column = 0
                line = self.lines[-1]
                self.lines[-1] = line[:self.column] + ch + line[self.column + 1:]
                self.column += 1
        return self

    def view(self):
        """(the visible lines without trailing spaces or trailing empty lines, the cursor)"""
        visible = [line.rstrip(" ") for line in self.lines[-HEIGHT:]]
        cursor = (self.column, len(visible) - 1)
        while visible and visible[-1] == "":
            visible.pop()
        return visible, cursor


class Tmux:
    """A terminal of tmux's own, which Wine takes for a console."""

    def __init__(self, directory, command):
        self.name = "verdeel-" + uuid.uuid4().hex[:8]
        self.socket = os.path.join(directory, self.name + ".socket")
        subprocess.run(["tmux", "-u", "-S", self.socket, "new-session", "-d", "-s", self.name,
                        "-x", str(WIDTH), "-y", str(HEIGHT), command], check=True)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-u", "-S", self.socket, *arguments], capture_output=True,
                              check=True).stdout.decode("utf-8", "replace")

    def view(self):
        visible = [line.rstrip(" ") for line in self.tmux("capture-pane", "-p", "-t", self.name).split("\n")]
        while visible and visible[-1] == "":
            visible.pop()
        x, y = self.tmux("display", "-p", "-t", self.name, "#{cursor_x} #{cursor_y}").split()
        return visible, (int(x), int(y))

    def screen(self):
        return "\n".join(self.view()[0])

    def shows(self, screen):
        """The whole screen, and the cursor, become what `screen` shows, and stay so."""
        expected = screen.view()
        deadline = time.monotonic() + TIMEOUT
        while self.view() != expected:
            if time.monotonic() > deadline:
                got = self.view()
                raise Failure(f"the console shows, with its cursor at {got[1]}:\n" + "\n".join(got[0])
                              + f"\nexpected, with its cursor at {expected[1]}:\n" + "\n".join(expected[0]))
            time.sleep(0.1)

    def wait_for(self, text):
        deadline = time.monotonic() + TIMEOUT
        while text not in self.screen():
            if time.monotonic() > deadline:
                raise Failure(f"{text!r} did not show on the console; it shows:\n{self.screen()}")
            time.sleep(0.1)

    def type(self, text):
        self.tmux("send-keys", "-t", self.name, "-l", text)
        self.tmux("send-keys", "-t", self.name, "Enter")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


PROBE_LINE = "input: console, output: console\n"
# The texts as the console shows them.
PROMPT = texts.PROMPT.decode()
PAUSE = texts.PAUSE.decode()


def console_command(args, directory, redirect=""):
    """The shell command that runs the probe and then the program (with `redirect`) in a console."""
    environment = " ".join(f"{key}={shlex.quote(os.environ[key])}"
                           for key in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES") if key in os.environ)
    return (f"cd {shlex.quote(directory)} && export LANG=C.UTF-8 {environment} && "
            f"{shlex.quote(args.wine)} {shlex.quote(args.console_probe)} {redirect} && "
            f"{shlex.quote(args.wine)} {shlex.quote(args.program)} {redirect}; echo \"exit status $?\"; sleep 600")


def on_console(args, directory):
    """The program started in a console of its own, after the probe that tells what Wine gave it.
    Before anything is typed the prompt shows, and the cursor stands on the line below it: the
    line feed that ends a write shows at once."""
    tmux = Tmux(directory, console_command(args, directory))
    # The probe has printed its whole line once the program's prompt follows it.
    tmux.wait_for("Vul bestandsnaam in:")
    check(PROBE_LINE in tmux.screen() + "\n", f"Wine gave the program no console:\n{tmux.screen()}")
    screen = Screen().write(PROBE_LINE + PROMPT)
    tmux.shows(screen)
    return tmux, screen


def waits_for_enter(tmux, screen, status):
    """The screen shows `screen`, and stays so while the program waits for Enter; after Enter it
    ends with `status`."""
    tmux.shows(screen)
    time.sleep(1)
    tmux.shows(screen)
    tmux.type("")
    tmux.shows(screen.write(f"\nexit status {status}\n"))


def console_session(args, directory):
    # A character of each UTF-8 length; the last two are typed as UTF-16 surrogate pairs, one with
    # every payload bit of its low half clear and one with every bit set.
    name = "g\u00e9\u0800\U00010000\U000203ff.txt"
    pathlib.Path(directory, name).write_bytes(EXAMPLE)
    tmux, screen = on_console(args, directory)
    try:
        tmux.type(name)
        # The file opens, so the name arrived whole; Wine's console shows a character beyond
        # U+FFFF as two replacement characters, one for each half of its surrogate pair.
        shown = name.replace("\U00010000", "\ufffd\ufffd").replace("\U000203ff", "\ufffd\ufffd")
        tmux.shows(screen.write(shown + "\n" + f'"{shown}"\n' + REPORT[:REPORT.index(b" \n\n")].decode()))
        tmux.type("2")
        waits_for_enter(tmux, screen.write("2\n" + REPORT[REPORT.index(b" \n\n"):].decode()), 147)
    finally:
        tmux.close()


def long_line_on_console(args, directory):
    """A name longer than one console read arrives whole: what the second read brings goes on the
    same line."""
    name = "n" * 9000 + "x"
    tmux, screen = on_console(args, directory)
    try:
        tmux.type(name)
        waits_for_enter(tmux, screen.write(name + "\n" + f'"{name}"\n'
                                           + "\n Error File not found. (os error 2) \n\n" + PAUSE), 147)
    finally:
        tmux.close()


def character_cut_by_the_buffer(args, directory):
    """A bad token of 132,000 two-byte characters on the console: the program's output buffer
    (256 KiB) fills inside one of them, and the console shows it whole, not as two halves."""
    token = "\u00e9" * 132_000
    pathlib.Path(directory, "token.txt").write_bytes(token.encode() + b"\n")
    tmux, screen = on_console(args, directory)
    try:
        tmux.type("token.txt")
        waits_for_enter(tmux, screen.write('token.txt\n"token.txt"\n [] \n\n   " ' + token
                                           + ' "    Error ' + texts.INVALID.decode() + " \n\n" + PAUSE), 147)
    finally:
        tmux.close()


def overflow_on_console(args, directory):
    """A group total beyond 32 bits on the console: the message and the pause stay until Enter,
    then status 1."""
    pathlib.Path(directory, "groot.txt").write_bytes(b"4000000000 " * 4)
    tmux, screen = on_console(args, directory)
    try:
        tmux.type("groot.txt")
        tmux.shows(screen.write('groot.txt\n"groot.txt"\n4 getallen\n'
                                "getallen:  [4000000000, 4000000000, 4000000000, 4000000000]\n"
                                "\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n"))
        tmux.type("2")
        waits_for_enter(tmux, screen.write("2\nverdeel: a group total exceeds 4294967295\n" + PAUSE), 1)
    finally:
        tmux.close()


# inotify's events.
IN_ACCESS = 0x1
IN_CLOSE_WRITE = 0x8
IN_CLOSE_NOWRITE = 0x10
IN_OPEN = 0x20


def first_read_of(path):
    """An inotify watch that tells when `path` is first read through a handle opened after the
    watch began (the program's): call the result to wait for it. A read with no such handle open
    (whatever else may touch the file) does not count, so the write that follows comes after the
    program's open, and so after the stamp it takes there."""
    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init1(os.O_CLOEXEC)
    events = IN_ACCESS | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE
    check(watch >= 0 and libc.inotify_add_watch(watch, str(path).encode(), events) >= 0,
          f"no inotify watch: {ctypes.get_errno()}")

    def wait():
        opened = 0  # handles opened since the watch began and not yet closed
        deadline = time.monotonic() + TIMEOUT
        try:
            while True:
                ready, _, _ = select.select([watch], [], [], max(0, deadline - time.monotonic()))
                check(bool(ready), "the program did not read the file")
                data = os.read(watch, 4096)
                offset = 0
                while offset < len(data):
                    _, mask, _, name_length = struct.unpack_from("iIII", data, offset)
                    offset += 16 + name_length
                    if mask & IN_OPEN:
                        opened += 1
                    if mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE):
                        opened = max(0, opened - 1)
                    if mask & IN_ACCESS and opened > 0:
                        return
        finally:
            os.close(watch)
    return wait


def changed_while_read(args, directory):
    """The file written by another program while the Windows program reads it, rewritten in place
    or appended to: the run stops as changed, with nothing of the content shown. Another Windows
    program holds it open for writing, so that the program can deny nobody the writing, and its
    time of last write stands an hour ahead, so that the program waits the whole settle time after
    its open before its last check: the change, made as soon as the program has first read the
    file, falls in that wait."""
    path = pathlib.Path(directory, "g.txt")
    original = b"1\n" * 200_000
    for how in ("rewritten", "appended"):
        path.write_bytes(original)
        ahead = time.time() + 3600
        os.utime(path, (ahead, ahead))
        holder = subprocess.Popen([args.wine, args.hold_file, "shared", "g.txt"], cwd=directory,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            check(holder.stdout.readline().strip() == b"held", f"{how}: the helper could not hold the file")
            read = first_read_of(path)
            with open(pathlib.Path(directory, "answers.txt"), "wb") as answers:
                answers.write(b"g.txt\n2\n\n")
            with open(pathlib.Path(directory, "answers.txt"), "rb") as answers:
                program = subprocess.Popen([args.wine, args.program], cwd=directory, stdin=answers,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                read()
                with open(path, "r+b") as writer:
                    if how == "appended":
                        writer.seek(0, os.SEEK_END)
                    writer.write(b"2\n" * 1000)
                stdout, stderr = program.communicate(timeout=TIMEOUT * 4)
            finally:
                if program.poll() is None:
                    program.kill()
        finally:
            holder.stdin.close()
            holder.wait(timeout=TIMEOUT)
        check(stdout == b'Vul bestandsnaam in: \n"g.txt"\n' and
              stderr == b"verdeel: the numbers file changed while it was read\n" and program.returncode == 1,
              f"{how}: status {program.returncode}, standard error {stderr!r}, standard output {stdout[:80]!r}")


def written_during_the_second_read(args, directory):
    """Another Windows program opens the file for writing while the second read shows the numbers
    before a bad token, as slowly as their reader takes them: the program let writers in again
    once it had loaded and checked the file, so the open succeeds; nothing is written, and the run
    ends as it would have."""
    count = 2_000_000
    path = pathlib.Path(directory, "g.txt")
    path.write_bytes(b"1\n" * count + b"x\n")
    hour_ago = time.time() - 3600
    os.utime(path, (hour_ago, hour_ago))
    program = subprocess.Popen([args.wine, args.program], cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        program.stdin.write(b"g.txt\n\n")
        program.stdin.close()
        stdout = b""
        while b" [" not in stdout:  # the list has begun; the pipe fills and the program waits
            piece = program.stdout.read1(1 << 16)
            check(bool(piece), f"the program ended before its list: {stdout!r}")
            stdout += piece
        holder = subprocess.Popen([args.wine, args.hold_file, "shared", "g.txt"], cwd=directory,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = holder.stdout.readline()
        holder.stdin.close()
        holder.wait(timeout=TIMEOUT)
        stdout += program.stdout.read()
        stderr = program.stderr.read()
        program.wait(timeout=TIMEOUT)
    finally:
        if program.poll() is None:
            program.kill()
    check(line.strip() == b"held", f"the other program could not open the file for writing: {line!r}")
    expected = (texts.PROMPT + b'"g.txt"\n [' + b"1, " * (count - 1) + b"1] \n"
                + texts.stopped(b'  " x "    Error ' + texts.INVALID + b" "))
    check(stdout == expected and stderr == b"" and program.returncode == 403 & 0xFF,
          f"status {program.returncode}, standard error {stderr!r}, standard output {len(stdout)} bytes: "
          f"{stdout[:80]!r} ... {stdout[-120:]!r}")


def one_side_redirected(args, directory):
    """Only the input, or only the output, on the console: whether a person types the answers is
    asked of the input. Typed on the console with the output in a file, a stop without a message
    (a group total beyond 32 bits) shows its line and the pause on the console and waits for Enter;
    with the input from a file and the output on the console, it shows its line and ends at once."""
    pathlib.Path(directory, "groot.txt").write_bytes(b"4000000000 " * 4)
    pathlib.Path(directory, "answers.txt").write_bytes(b"groot.txt\n2\n")
    overflow = "verdeel: a group total exceeds 4294967295\n"
    out = pathlib.Path(directory, "out.txt")
    tmux = Tmux(directory, console_command(args, directory, ">> out.txt"))
    try:
        # Typed once the program has asked (in the file) and Wine has taken the terminal for its
        # console (no longer a line at a time), so that the terminal itself echoes nothing.
        tty = tmux.tmux("display", "-p", "-t", tmux.name, "#{pane_tty}").strip()
        deadline = time.monotonic() + TIMEOUT
        while PROMPT.encode() not in (out.read_bytes() if out.exists() else b"") or \
                "-icanon" not in subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout:
            check(time.monotonic() < deadline, "the program did not start on the console")
            time.sleep(0.1)
        tmux.type("groot.txt")
        tmux.type("2")
        waits_for_enter(tmux, Screen().write("groot.txt\n2\n" + overflow + PAUSE), 1)
    finally:
        tmux.close()
    check(out.read_bytes().startswith(b"input: console, output: not a console"),
          f"Wine gave the program a console for its output: {out.read_bytes()[:60]!r}")
    tmux = Tmux(directory, console_command(args, directory, "< answers.txt"))
    try:
        listed = "getallen:  [4000000000, 4000000000, 4000000000, 4000000000]\n"
        tmux.shows(Screen().write("input: not a console, output: console\n" + PROMPT + '"groot.txt"\n4 getallen\n'
                                  + listed + "\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n"
                                  + overflow + "exit status 1\n"))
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


def name_too_long(args, directory):
    """A name longer than any Windows name (32,767 UTF-16 units) is refused as the system refuses
    a name too long, after its echo (Wine's words; Windows says "The filename or extension is too
    long."); one of 100 MB takes no more memory than twice its length and 16 MiB, as on Linux
    (with 48 MiB for Wine's own)."""
    for length in (32_768, 100_000_000):
        name = b"n" * (length - 1) + "\N{GOTHIC LETTER AHSA}".encode()  # two units
        pathlib.Path(directory, "answers.txt").write_bytes(name + b"\n\n")
        with open(pathlib.Path(directory, "answers.txt"), "rb") as stdin:
            result = subprocess.run(["/usr/bin/time", "-f", "%M", args.wine, args.program], cwd=directory,
                                    stdin=stdin, capture_output=True, timeout=120)
        expected = (b'Vul bestandsnaam in: \n"' + name + b'"\n\n Error File name is too long.'
                    b" (os error 206) \n\n Druk een toets om af te sluiten\n")
        check(result.stdout == expected, f"{length}: standard output {result.stdout[:60]!r} ... {result.stdout[-100:]!r}")
        check(result.returncode == 403 & 0xFF, f"{length}: exit status {result.returncode}")
        peak = int(result.stderr.split()[-1]) << 10
        budget = 2 * len(name) + (16 << 20) + (48 << 20)
        check(length < 1_000_000 or peak <= budget,
              f"{length}: peak memory {peak >> 20} MiB over {budget >> 20} MiB")
        if length >= 1_000_000:
            print(f"  a name line of {length >> 20} MiB: peak memory {peak >> 20} MiB (at most {budget >> 20} MiB)")


def main():
    global TIMEOUT
    parser = argparse.ArgumentParser()
    for option in ("--wine", "--program", "--hold-file", "--console-probe", "--pipe-input"):
        parser.add_argument(option, required=True)
    parser.add_argument("--timeout", type=float, default=TIMEOUT, help="seconds to wait for a screen")
    parser.add_argument("--skip", action="append", default=[], help="a test to leave out")
    parser.add_argument("--first-failure", action="store_true", help="stop at the first test that fails")
    args = parser.parse_args()
    TIMEOUT = args.timeout
    for name in ("program", "hold_file", "console_probe", "pipe_input"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    def in_a_folder(test):
        with tempfile.TemporaryDirectory() as directory:
            test(args, directory)
    tests = (exit_code_seen_by_cmd, held_file, broken_pipe, name_too_long, console_session,
             long_line_on_console, character_cut_by_the_buffer, overflow_on_console, one_side_redirected,
             changed_while_read, written_during_the_second_read)
    return run_tests([(test.__name__, lambda test=test: in_a_folder(test)) for test in tests], args.skip,
                     args.first_failure)


if __name__ == "__main__":
    sys.exit(main())
