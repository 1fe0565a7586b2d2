#!/usr/bin/env python3
"""The release packages used as their users would use them:

- lintian finds no error in the Debian package;
- the Debian package installed with dpkg (as root), `verdeel` run from PATH on the installed
  example with piped answers, every byte compared, the package purged again;
- the .tar.gz unpacked and its program run the same way;
- the Windows ZIP unpacked into a folder whose name holds a space and an accented letter, its
  exe run there under Wine by cmd.exe on the example: every byte compared, and exit code 403
  as cmd.exe sees it.

    test_packages.py --deb verdeel_1.0.0_amd64.deb --tgz verdeel-1.0.0-Linux.tar.gz
                     --zip verdeel-1.0.0-win64.zip --wine /usr/lib/wine/wine64
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from harness import Failure, check, run_tests  # noqa: E402,F401
from texts import QUESTION, loaded, report  # noqa: E402

TIMEOUT = 120
ZIP_CONTENTS = {"verdeel.exe", "README.txt", "handleiding.txt", "getallen.txt", "LICENSE.txt"}


def expected_run(name):
    """The whole dialogue on the example file called `name`, answered with 2."""
    return (loaded(name, b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
            + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")))


def run_example(program, example, directory):
    result = subprocess.run([program], cwd=directory, input=example.encode() + b"\n2\n\n", capture_output=True,
                            timeout=TIMEOUT)
    check(result.stdout == expected_run(example.encode()), f"{program}: standard output {result.stdout!r}")
    check(result.returncode == 403 & 0xFF and result.stderr == b"",
          f"{program}: exit status {result.returncode}, standard error {result.stderr!r}")


def lintian(args, directory):
    result = subprocess.run(["lintian", "--fail-on", "error", args.deb], capture_output=True, text=True,
                            timeout=TIMEOUT)
    check(result.returncode == 0, f"lintian: {result.stdout}{result.stderr}")


def debian_package(args, directory):
    subprocess.run(["dpkg", "-i", args.deb], check=True, capture_output=True, timeout=TIMEOUT)
    try:
        program = shutil.which("verdeel")
        check(program == "/usr/bin/verdeel", f"verdeel on PATH is {program}")
        run_example("verdeel", "/usr/share/doc/verdeel/getallen.txt", directory)
        check(os.path.exists("/usr/share/man/man1/verdeel.1.gz"), "no man page installed")
    finally:
        subprocess.run(["dpkg", "--purge", "verdeel"], check=True, capture_output=True, timeout=TIMEOUT)
    check(not os.path.exists("/usr/bin/verdeel"), "dpkg --purge left /usr/bin/verdeel")


def linux_archive(args, directory):
    with tarfile.open(args.tgz) as archive:
        archive.extractall(directory)
    top = pathlib.Path(directory, "verdeel-1.0.0-Linux")
    run_example(str(top / "bin" / "verdeel"), str(top / "share" / "doc" / "verdeel" / "getallen.txt"), directory)


def windows_zip(args, directory):
    folder = pathlib.Path(directory, "Mijn programma\u2019s \u00e9\u00e9n")
    folder.mkdir()
    with zipfile.ZipFile(args.zip) as archive:
        names = set(archive.namelist())
        check(names == ZIP_CONTENTS, f"the ZIP holds {sorted(names)}")
        archive.extractall(folder)
    check(b"\r\n" in (folder / "handleiding.txt").read_bytes(), "the user guide has no Windows line ends")
    (folder / "answers.txt").write_bytes(b"getallen.txt\r\n2\r\n\r\n")
    (folder / "run.bat").write_bytes(b"@verdeel.exe < answers.txt > out.txt\r\n@echo exit code %ERRORLEVEL%\r\n")
    result = subprocess.run([args.wine, "cmd", "/c", "run.bat"], cwd=folder, capture_output=True, timeout=TIMEOUT)
    check(result.stdout.strip() == b"exit code 403", f"cmd.exe saw {result.stdout!r}")
    output = (folder / "out.txt").read_bytes()
    check(output == expected_run(b"getallen.txt"), f"verdeel.exe wrote {output!r}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--deb", "--tgz", "--zip", "--wine"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("deb", "tgz", "zip"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    def in_a_folder(test):
        with tempfile.TemporaryDirectory() as directory:
            test(args, directory)
    with tempfile.TemporaryDirectory() as prefix:
        # A Wine prefix of its own, which the last test starts and the end stops.
        os.environ.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        status = run_tests([(test.__name__, lambda test=test: in_a_folder(test))
                            for test in (lintian, debian_package, linux_archive, windows_zip)],
                           errors=(Failure, OSError, subprocess.SubprocessError))
        server = pathlib.Path(args.wine).with_name("wineserver64")
        if server.exists():
            subprocess.run([str(server), "--kill"], capture_output=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
