#!/usr/bin/env python3
"""The release artefacts of two builds of the same source, in two folders and at two times, must
be the same bytes: the Linux program, the Windows program and the three packages. Names each file
that differs and the first byte where it does.

    compare_builds.py FIRST_SOURCE_FOLDER SECOND_SOURCE_FOLDER
"""
import pathlib
import sys

ARTEFACTS = [
    "build/release/verdeel",
    "build/windows/verdeel.exe",
    "build/release/packages/verdeel_1.0.0_amd64.deb",
    "build/release/packages/verdeel-1.0.0-Linux.tar.gz",
    "build/windows/packages/verdeel-1.0.0-win64.zip",
]


def first_difference(one, two):
    """The offset of the first byte where they differ, or None."""
    for at, (a, b) in enumerate(zip(one, two)):
        if a != b:
            return at
    return None if len(one) == len(two) else min(len(one), len(two))


def main():
    first, second = map(pathlib.Path, sys.argv[1:3])
    differ = 0
    for artefact in ARTEFACTS:
        one, two = (folder / artefact for folder in (first, second))
        if not one.exists() or not two.exists():
            print(f"MISSING {artefact}: {one.exists()=} {two.exists()=}")
            differ += 1
            continue
        at = first_difference(one.read_bytes(), two.read_bytes())
        if at is None:
            print(f"same {artefact}")
        else:
            differ += 1
            print(f"DIFFERS {artefact}: first at byte {at} (sizes {one.stat().st_size} and {two.stat().st_size})")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
