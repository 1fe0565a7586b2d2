#!/usr/bin/env python3
"""A torn write on a file system that keeps times of last write in whole seconds (ext4 with
128-byte inodes; FAT, in even seconds, where the kernel mounts it): the time of a write that began
at .95 of a second reads as up to a second earlier (two on FAT), and the wait for the file to
settle must count from the end of that step. The write (paused_write.cpp) begins at .95 of a
second, holds the file open for writing (so no lease can be had) and pauses; the program opens the
file at once. When its wait ends, the write goes on only if two seconds have passed since it
began (change_shim.cpp, release-after-settle): a write paused for at most that long is done by
then. The program must stop as changed with nothing shown; one that ended its wait early would
show the torn content.

    whole_second_test.py PROGRAM SHIM PAUSED_WRITE
Needs root (userfaultfd, and a loop-mounted image). Exits with 77 (skipped), saying why, where
none of the file systems can be had.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from torn_write_test import SKIPPED, run_case  # noqa: E402

CASES = [
    ("one thread, a list", b"1\n" * 150_000, b"2\n" * 150_000, False),
    ("threads, counts", b"1\n" * 4_500_000, b"2\n" * 4_500_000, False),
]

# (name, the kernel's name for it, the command that makes it on an image)
FILE_SYSTEMS = [
    ("ext4 with 128-byte inodes", "ext4", ["mkfs.ext4", "-q", "-F", "-I", "128"]),
    ("FAT32", "vfat", ["mkfs.vfat", "-F", "32"]),
    ("exFAT", "exfat", ["mkfs.exfat"]),
]


def unavailable(kernel_name, command):
    """Why the file system cannot be had here, or None."""
    if os.geteuid() != 0:
        return "it needs root, to mount an image"
    kernel = pathlib.Path("/proc/filesystems").read_text().split()
    if kernel_name not in kernel:
        return f"the kernel does not mount {kernel_name}"
    if shutil.which(command[0]) is None:
        return f"{command[0]} is not installed"
    return None


def on_image(program, shim, writer, name, command, folder):
    """The failures of the cases on a new image of the file system, mounted in `folder`; SKIPPED
    where it cannot be mounted."""
    image = pathlib.Path(folder, "image")
    mount = pathlib.Path(folder, "mounted")
    mount.mkdir()
    with open(image, "wb") as f:
        f.truncate(64 << 20)
    subprocess.run(command + [str(image)], check=True, stdout=subprocess.DEVNULL)
    mounted = subprocess.run(["mount", "-o", "loop", str(image), str(mount)], capture_output=True)
    if mounted.returncode != 0:
        print(f"skipped {name}: it does not mount: {mounted.stderr.decode().strip()}")
        return SKIPPED
    try:
        probe = pathlib.Path(mount, "probe")
        probe.write_bytes(b"1\n")
        if os.stat(probe).st_mtime_ns % 1_000_000_000 != 0:
            return [f"FAIL {name}: its times are not whole seconds"]
        failures = []
        for case in CASES:
            outcome = run_case(program, shim, writer, case, folder=mount, at_hundredths=95,
                               moment="woken", how="release-after-settle")
            if outcome == SKIPPED:
                return SKIPPED
            if outcome:
                failures.append(f"{outcome} ({name})")
            else:
                print(f"{name}, {case[0]}: stopped")
        return failures
    finally:
        subprocess.run(["umount", str(mount)], check=True)


def main():
    program, shim, writer = sys.argv[1:4]
    failures, ran = [], 0
    for name, kernel_name, command in FILE_SYSTEMS:
        why = unavailable(kernel_name, command)
        if why:
            print(f"skipped {name}: {why}")
            continue
        with tempfile.TemporaryDirectory() as folder:
            outcome = on_image(program, shim, writer, name, command, folder)
        if outcome == SKIPPED:
            continue
        ran += 1
        failures += outcome
    for failure in failures:
        print(failure)
    if not ran:
        return SKIPPED
    print(f"{ran} file systems, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
