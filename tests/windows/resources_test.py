#!/usr/bin/env python3
"""Checks that a Windows program carries the application manifest (run as invoker, the supported
Windows versions, long-path aware) and the version resource (product name, description, version)
by reading its resources out of the PE file.

    resources_test.py verdeel.exe 1.0.0
"""
import struct
import sys

RT_VERSION = 16
RT_MANIFEST = 24
WINDOWS_10 = b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def resources(exe):
    """{type id: [data of each resource of that type]} from the PE file's resource directory."""
    check(exe[:2] == b"MZ", "not a PE file")
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    check(exe[pe:pe + 4] == b"PE\0\0", "not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    optional = pe + 24
    check(struct.unpack_from("<H", exe, optional)[0] == 0x20B, "not a 64-bit PE file")
    resource_rva, resource_size = struct.unpack_from("<II", exe, optional + 112 + 2 * 8)
    check(resource_size > 0, "no resources")
    table = optional + optional_size
    for i in range(sections):
        _, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", exe, table + 40 * i)
        if rva <= resource_rva < rva + max(size, raw_size):
            base = raw + resource_rva - rva
            break
    else:
        raise Failure("the resource directory lies in no section")

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", exe, base + offset + 12)
        for k in range(named + numbered):
            name, target = struct.unpack_from("<II", exe, base + offset + 16 + 8 * k)
            yield name, target

    def leaves(target):
        if target & 0x80000000:
            for _, child in entries(target & 0x7FFFFFFF):
                yield from leaves(child)
        else:
            data_rva, size = struct.unpack_from("<II", exe, base + target)
            yield exe[base + data_rva - resource_rva:base + data_rva - resource_rva + size]

    return {name: list(leaves(target)) for name, target in entries(0)}


def main():
    path, version = sys.argv[1], sys.argv[2]
    try:
        found = resources(open(path, "rb").read())
        manifests = found.get(RT_MANIFEST, [])
        check(len(manifests) == 1, f"{len(manifests)} manifests")
        manifest = manifests[0]
        for part in (b'requestedExecutionLevel level="asInvoker"', WINDOWS_10,
                     b"<ws2:longPathAware>true</ws2:longPathAware>", version.encode() + b".0"):
            check(part in manifest, f"the manifest lacks {part!r}")
        versions = found.get(RT_VERSION, [])
        check(len(versions) == 1, f"{len(versions)} version resources")
        info = versions[0]
        for key, value in (("ProductName", "verdeel"), ("ProductVersion", version), ("FileVersion", version),
                           ("FileDescription", "Verdeelt getallen over groepen met gelijke sommen")):
            check(key.encode("utf-16-le") in info and value.encode("utf-16-le") in info,
                  f"the version resource lacks {key} {value}")
        major, minor, patch = (int(part) for part in version.split("."))
        fixed = info.find(struct.pack("<I", 0xFEEF04BD))
        check(fixed >= 0, "the version resource has no fixed part")
        file_ms, file_ls = struct.unpack_from("<II", info, fixed + 8)
        check((file_ms, file_ls) == (major << 16 | minor, patch << 16), "the fixed file version is not " + version)
    except (Failure, OSError, struct.error) as failure:
        print(f"FAIL {path}: {failure}")
        print("0 passed, 1 failed")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
