"""The check harness of the end-to-end scripts that run a list of named tests: a test raises
Failure (through check) or a subprocess error when it finds a fault; run_tests runs each, says
which failed and why, and gives the exit status CTest sees.
"""
import subprocess


class Failure(Exception):
    """What a test found wrong."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_tests(tests, skip=(), first_failure=False, errors=(Failure, subprocess.SubprocessError)):
    """Runs each (name, test) of `tests` but those named in `skip`: `test()` passes when it returns.
    Returns 1 when one failed or none passed, else 0."""
    passed = failed = 0
    for name, test in tests:
        if name in skip:
            print(f"skipped {name}")
            continue
        try:
            test()
            passed += 1
        except errors as failure:
            failed += 1
            print(f"FAIL {name}: {failure}")
            if first_failure:
                break
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0
