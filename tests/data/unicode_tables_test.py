#!/usr/bin/env python3
"""The generated tables of the name echo against Python's own Unicode database, where that is
Unicode 14.0 too: HIDDEN must hold exactly the code points of the categories Cc, Cf, Cs, Co, Cn,
Zl, Zp and Zs but the space, and GRAPHEME_EXTEND every nonspacing and enclosing mark (Mn, Me) and
no more than the few others of the property Other_Grapheme_Extend. Another version shows as
skipped.

    unicode_tables_test.py src/dialogue/unicode_tables.cpp
"""
import re
import sys
import unicodedata

HIDDEN_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
TAGS = set(range(0xE0020, 0xE0080))  # Other_Grapheme_Extend, with a few dozen others
OTHER_GRAPHEME_EXTEND_MOST = 40


def table(source, name):
    body = re.search(name + r"\[\] = \{(.*?)\};", source, re.S).group(1)
    points = set()
    for first, last in re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", body):
        points.update(range(int(first, 16), int(last, 16) + 1))
    return points


def main():
    if unicodedata.unidata_version != "14.0.0":
        print(f"skipped: Python's Unicode database is {unicodedata.unidata_version}, not 14.0.0")
        return 0
    source = open(sys.argv[1]).read()
    hidden, extend = table(source, "HIDDEN"), table(source, "GRAPHEME_EXTEND")
    categories = [unicodedata.category(chr(c)) for c in range(0x110000)]
    expected_hidden = {c for c, category in enumerate(categories) if category in HIDDEN_CATEGORIES} - {0x20}
    marks = {c for c, category in enumerate(categories) if category in ("Mn", "Me")}
    problems = []
    if hidden != expected_hidden:
        problems.append(f"HIDDEN differs: {len(hidden - expected_hidden)} too many "
                        f"({[hex(c) for c in sorted(hidden - expected_hidden)[:5]]}), "
                        f"{len(expected_hidden - hidden)} missing ({[hex(c) for c in sorted(expected_hidden - hidden)[:5]]})")
    if not marks <= extend:
        problems.append(f"GRAPHEME_EXTEND lacks marks: {[hex(c) for c in sorted(marks - extend)[:5]]}")
    if not TAGS <= extend or len(extend - marks - TAGS) > OTHER_GRAPHEME_EXTEND_MOST:
        problems.append(f"GRAPHEME_EXTEND holds {len(extend - marks - TAGS)} code points that are neither "
                        f"marks nor tags, or lacks tags")
    for problem in problems:
        print("FAIL " + problem)
    print(f"{len(hidden)} hidden code points, {len(extend)} that extend a grapheme: "
          + ("as Python's database has them" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
