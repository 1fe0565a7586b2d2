#!/usr/bin/env python3
"""A numbers file that changes while the program reads it. A large file of small values is loaded
as counts, so the list before a bad token comes from reading the file again; that read must show
what was loaded or stop the run. The changes are made by a preloaded library (reread_shim.cpp) at
the start of the read again (the first read from offset 0 after the end of the file was reached).

    changed_file_test.py PROGRAM SHIM
"""
import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from cases import INVALID, PROMPT, bad_token  # noqa: E402
from run_cases import PADDING  # noqa: E402

ORIGINAL = b"5 3 7 x 1\n" + PADDING
CHANGED_STDOUT = PROMPT + b'"g.txt"\n'
CHANGED_STDERR = b"verdeel: the numbers file changed while it was read\n"

# (name, how the second read changes, what it reads, whether the run notices)
CASES = [
    ("the same bytes read again", "fake", ORIGINAL, False),
    ("two values trade places", "fake", b"3 5 7 x 1\n" + PADDING, True),
    ("a value changes", "fake", b"5 3 8 x 1\n" + PADDING, True),
    ("a value more before the bad token", "fake", b"5 3 7 2 x 1\n" + PADDING, True),
    ("a value fewer", "fake", b"5 3 x 1\n" + PADDING, True),
    ("the bad token changes", "fake", b"5 3 7 y 1\n" + PADDING, True),
    ("the bad token moves", "fake", b"5 3 7  x 1\n" + PADDING[1:], True),
    ("a large value before it", "fake", b"5 3 70000 x\n" + PADDING, True),
    ("no bad token any more", "fake", b"5 3 7 9 1\n" + PADDING, True),
    ("not UTF-8 any more", "fake", b"5 3 7 x \xff\n" + PADDING, True),
    # Only the file's stamp tells that this one was written.
    ("the same bytes written over it", "write", ORIGINAL, True),
]


def main():
    program, shim = sys.argv[1], sys.argv[2]
    failed = 0
    for name, how, reread, noticed in CASES:
        with tempfile.TemporaryDirectory() as directory:
            pathlib.Path(directory, "g.txt").write_bytes(ORIGINAL)
            pathlib.Path(directory, "later.txt").write_bytes(reread)
            env = dict(os.environ, LD_PRELOAD=shim)
            env["VERDEEL_REREAD_FAKE" if how == "fake" else "VERDEEL_REREAD_WRITE"] = str(pathlib.Path(directory, "later.txt"))
            result = subprocess.run([program], cwd=directory, input=b"g.txt\n\n", capture_output=True, env=env,
                                    timeout=60)
        if noticed:
            expected = (CHANGED_STDOUT, CHANGED_STDERR, 1)
        else:
            expected = (bad_token(b"g.txt", b"[5, 3, 7]", b"x", INVALID), b"", 403 & 0xFF)
        got = (result.stdout, result.stderr, result.returncode)
        if got != expected:
            failed += 1
            print(f"FAIL {name}\n  expected {expected!r}\n  got      {got!r}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
