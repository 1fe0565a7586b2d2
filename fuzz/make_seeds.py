#!/usr/bin/env python3
"""Writes the seed corpora of the dialogue fuzz targets from the end-to-end case table, in the
input formats that fuzz_dialogue.cpp and fuzz_dialogue_values.cpp describe:

    make_seeds.py OUTPUT_DIRECTORY    (makes OUTPUT_DIRECTORY/dialogue and .../dialogue_values)

`make fuzz` runs it, so the seeds follow the table.
"""
import pathlib
import re
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from cases import CASES  # noqa: E402

SPACE = re.compile(rb"[ \t\n\r\x0b\x0c]+")


def dialogue_seed(case):
    """The case as a run on the fuzzer's one file, or None when it needs other files."""
    if len(case["files"]) != 1:
        return None
    (file_name, content), = case["files"].items()
    if content is None:
        return None
    first, newline, rest = case["stdin"].partition(b"\n")
    if first.rstrip(b"\r") != file_name.encode():
        return None
    name = 1 if first.endswith(b"\r") else 0 if newline else 2
    return bytes([name, 0, 0, 0]) + struct.pack("<H", len(rest)) + rest + content


def values_seed(case):
    """The numbers of the case's file and its answer, when they make a run of the balancer."""
    if len(case["files"]) != 1:
        return None
    content = next(iter(case["files"].values())) or b""
    tokens = [t for t in SPACE.split(content) if t]
    answer = case["stdin"].split(b"\n")[1:2]
    if not tokens or not all(t.isdigit() and int(t) < 2 ** 32 for t in tokens) or not answer:
        return None
    try:
        groups = int(answer[0].strip())
    except ValueError:
        return None
    if not 2 <= groups <= 12:
        return None
    records = b"".join(bytes([7]) + struct.pack("<I", int(t)) for t in tokens)  # kind 7: the value itself
    return bytes([groups - 2, 0, 0]) + records


def main():
    output = pathlib.Path(sys.argv[1])
    for target, make in (("dialogue", dialogue_seed), ("dialogue_values", values_seed)):
        folder = output / target
        folder.mkdir(parents=True, exist_ok=True)
        count = 0
        for number, case in enumerate(CASES):
            seed = make(case)
            if seed is not None:
                (folder / f"case-{number:03d}").write_bytes(seed)
                count += 1
        print(f"{count} seeds for fuzz_{target}")


if __name__ == "__main__":
    main()
