#!/usr/bin/env python3
"""The example sessions of the README and the user guide, run on the built program: in a code
block that starts with the first prompt, a line "> text" is typed ("> (Enter)" is an empty
line), and every other line is what the program writes. Carriage returns do not show in a block,
so they are left out of the comparison; every other byte counts.

    docs_test.py build/verdeel README.md docs/handleiding.md
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The files the sessions name: the example, and a file with a token that is not a number.
FILES = {"getallen.txt": (ROOT / "examples" / "getallen.txt").read_bytes(),
         "examples/getallen.txt": (ROOT / "examples" / "getallen.txt").read_bytes(),
         "kapot.txt": b"1 2 x 4\n"}
BLOCK = re.compile(r"^```\n(Vul bestandsnaam in: \n.*?)^```\n", re.MULTILINE | re.DOTALL)


def sessions(text):
    """(standard input, expected standard output) of each session in `text`."""
    for block in BLOCK.findall(text):
        typed, shown = [], []
        for line in block.splitlines():
            if line.startswith("> "):
                typed.append("" if line == "> (Enter)" else line[2:])
            else:
                shown.append(line)
        yield ("".join(t + "\n" for t in typed)).encode(), ("".join(s + "\n" for s in shown)).encode()


def main():
    program = os.path.abspath(sys.argv[1])
    passed = failed = 0
    for document in sys.argv[2:]:
        found = list(sessions(pathlib.Path(document).read_text(encoding="utf-8")))
        if not found:
            failed += 1
            print(f"FAIL {document}: no example session")
        for number, (stdin, expected) in enumerate(found, 1):
            with tempfile.TemporaryDirectory() as directory:
                for name, content in FILES.items():
                    path = pathlib.Path(directory, name)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_bytes(content)
                    hour_ago = time.time() - 3600  # long since written, as a user's file is
                    os.utime(path, (hour_ago, hour_ago))
                result = subprocess.run([program], cwd=directory, input=stdin, capture_output=True, timeout=60)
            output = result.stdout.replace(b"\r", b"")
            if output == expected and result.returncode == 403 & 0xFF:
                passed += 1
            else:
                failed += 1
                print(f"FAIL {document}, session {number}: exit status {result.returncode}\n"
                      f"  expected {expected!r}\n  got      {output!r}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
