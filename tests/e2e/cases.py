"""The end-to-end case table: what a user types, the files beside the program, and every byte the
program must write to standard output.

Each case is a dict:
  name     unique name of the case
  files    {relative path: bytes} written into a fresh directory; None makes a directory
  stdin    all of standard input, piped in at once; {DIR} stands for the directory (also in
           stdout)
  stdout   the expected standard output: bytes, or a function of the platform's system texts
           (see SYSTEM_TEXTS) returning bytes, for messages that come from the operating system
  status   "end" for the ordinary end (403), "unhandled" for a failed console (1)
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from texts import (CLOSING, EMPTY, EMPTY_FILE, INVALID, OUT_OF_RANGE, PAUSE, PROMPT, QUESTION,  # noqa: E402,F401
                   TOO_LARGE, loaded, not_a_divisor, report, stopped)

# Texts the operating system supplies, per platform.
SYSTEM_TEXTS = {
    "posix": {
        "platform": b"posix",
        "not_found": b"No such file or directory (os error 2)",
        "directory": b"Is a directory (os error 21)",
        "nul_in_name": b"file names cannot contain NUL characters",
        "empty_name": b"No such file or directory (os error 2)",
        "control_in_name": b"No such file or directory (os error 2)",
    },
    # As Wine reports them; Windows itself words them differently.
    "windows": {
        "platform": b"windows",
        "not_found": b"File not found. (os error 2)",
        "directory": b"Access denied. (os error 5)",
        "nul_in_name": b"strings passed to WinAPI cannot contain NULs",
        "empty_name": b"Path not found. (os error 3)",
        "control_in_name": b"Invalid name. (os error 123)",
    },
}


# The loader's cases answer the question with 1, which the range check refuses.
AFTER_LIST = QUESTION + stopped(OUT_OF_RANGE)


def answered(line, file=b"6 1 5 2 4 3\n"):
    """Files and input for a run on `file` whose group count answer is `line`."""
    return dict(files={"g.txt": file}, stdin=b"g.txt\n" + line + b"\n")


def answer_refused(line, message, file=b"6 1 5 2 4 3\n", count=b"6", listed=b"[1, 2, 3, 4, 5, 6]"):
    return dict(**answered(line, file),
                stdout=loaded(b"g.txt", count, listed) + QUESTION + stopped(message), status="end")


def not_a_number(line, error):
    return answer_refused(line, b'  " ' + line + b' "    Error ' + error + b" ")


def bad_token(name, so_far, token, error):
    return (PROMPT + b'"' + name + b'"\n' + b" " + so_far + b" \n"
            + stopped(b'  " ' + token + b' "    Error ' + error + b" "))


def empty_file(name):
    return loaded(name, b"0", b"[]") + stopped(EMPTY_FILE)


def per_platform(posix, windows):
    """An expected output that differs where the system itself treats the name differently."""
    return lambda os: posix(os) if os["platform"] == b"posix" else windows(os)


def open_failed(echo, text_key):
    return lambda os: PROMPT + echo + b"\n" + stopped(b"Error " + os[text_key] + b" ")


EXAMPLE = {"getallen.txt": b"6 1 5 2 4 3\n"}
LONG_NAME = "a" * 120 + "/" + "b" * 120 + "/" + "c" * 40 + ".txt"
# Shorter than 260 characters as typed, longer with the folder it is typed in.
LONG_IN_FOLDER = "a" * 120 + "/" + "b" * 125 + ".txt"

CASES = [
    # Loading and listing.
    dict(name="complete run", files=EXAMPLE, stdin=b"getallen.txt\n2\n\n",
         stdout=b"Vul bestandsnaam in: \n" b'"getallen.txt"\n' b"6 getallen\n"
                b"getallen:  [1, 2, 3, 4, 5, 6]\n"
                b"\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n"
                b" \n\n" b"[6, 3, 2]   som:  11\n" b"[5, 4, 1]   som:  10\n"
                b" \nDruk een toets om af te sluiten\n\n",
         status="end"),
    dict(name="three groups", **answered(b"3"),
         stdout=loaded(b"g.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + report((b"[6, 1]", b"7"), (b"[5, 2]", b"7"), (b"[4, 3]", b"7")), status="end"),
    dict(name="unequal member counts", **answered(b"2", b"10 1 1 1"),
         stdout=loaded(b"g.txt", b"4", b"[1, 1, 1, 10]") + QUESTION
                + report((b"[10]", b"10"), (b"[1, 1, 1]", b"3")), status="end"),
    dict(name="an empty group", **answered(b"2", b"0 0"),
         stdout=loaded(b"g.txt", b"2", b"[0, 0]") + QUESTION
                + report((b"[0, 0]", b"0"), (b"[]", b"0")), status="end"),
    dict(name="twelve groups", **answered(b"12", b" ".join(b"%d" % i for i in range(1, 25))),
         stdout=loaded(b"g.txt", b"24", b"[" + b", ".join(b"%d" % i for i in range(1, 25)) + b"]")
                + QUESTION + report(*[(b"[%d, %d]" % (24 - i, 1 + i), b"25") for i in range(12)]),
         status="end"),
    dict(name="name longer than 260 characters", files={LONG_NAME: b"3 1 2"},
         stdin=LONG_NAME.encode() + b"\n1\n",
         stdout=loaded(LONG_NAME.encode(), b"3", b"[1, 2, 3]") + AFTER_LIST, status="end"),
    dict(name="name of 250 characters in a folder", files={LONG_IN_FOLDER: b"3 1 2"},
         stdin=LONG_IN_FOLDER.encode() + b"\n1\n",
         stdout=loaded(LONG_IN_FOLDER.encode(), b"3", b"[1, 2, 3]") + AFTER_LIST, status="end"),
    dict(name="answers typed ahead", files=EXAMPLE, stdin=b"getallen.txt\n2\nx\ny\nz\n",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")), status="end"),
    dict(name="input ends after the answer", files=EXAMPLE, stdin=b"getallen.txt\n2",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")), status="end"),
    dict(name="answer in CRLF and padded", files=EXAMPLE, stdin=b"getallen.txt\r\n \t2\xc2\xa0\r\n\r\n",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + report((b"[6, 3, 2]", b"11"), (b"[5, 4, 1]", b"10")), status="end"),
    dict(name="answer with spaces around", **answered(b" 4 ", b"1 2 3 4 5 6 7 8"),
         stdout=loaded(b"g.txt", b"8", b"[1, 2, 3, 4, 5, 6, 7, 8]") + QUESTION
                + report((b"[8, 1]", b"9"), (b"[7, 2]", b"9"), (b"[6, 3]", b"9"), (b"[5, 4]", b"9")),
         status="end"),
    dict(name="answer with a plus", **answered(b"+4", b"1 2 3 4 5 6 7 8"),
         stdout=loaded(b"g.txt", b"8", b"[1, 2, 3, 4, 5, 6, 7, 8]") + QUESTION
                + report((b"[8, 1]", b"9"), (b"[7, 2]", b"9"), (b"[6, 3]", b"9"), (b"[5, 4]", b"9")),
         status="end"),

    # Answers the group count question refuses.
    dict(name="empty answer", **not_a_number(b"\n", EMPTY)),
    dict(name="white space answer", **not_a_number(b" \t \n", EMPTY)),
    dict(name="letters", **not_a_number(b"abc\n", INVALID)),
    dict(name="letters, CRLF", **not_a_number(b"abc\r\n", INVALID)),
    dict(name="negative", **not_a_number(b"-3\n", INVALID)),
    dict(name="fraction", **not_a_number(b"2.5\n", INVALID)),
    dict(name="two answers on a line", **not_a_number(b"3 4\n", INVALID)),
    dict(name="above 64 bits", **not_a_number(b"18446744073709551616\n", TOO_LARGE)),
    dict(name="64-bit maximum is out of range", **answer_refused(b"18446744073709551615", OUT_OF_RANGE)),
    dict(name="zero", **answer_refused(b"0", OUT_OF_RANGE)),
    dict(name="one", **answer_refused(b"1", OUT_OF_RANGE)),
    dict(name="thirteen, even where it divides the count",
         **answer_refused(b"13", OUT_OF_RANGE, b"1 " * 13, b"13",
                          b"[" + b", ".join([b"1"] * 13) + b"]")),
    dict(name="twelve does not divide six", **answer_refused(b"12", b"\r\n Error: 6 getallen, niet deelbaar door 12")),
    dict(name="not a divisor", **answer_refused(b"4", b"\r\n Error: 10 getallen, niet deelbaar door 4",
                                                b"1 2 3 4 5 6 7 8 9 10", b"10",
                                                b"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]")),
    dict(name="input ends at the question", files=EXAMPLE, stdin=b"getallen.txt\n",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION
                + stopped(b'  "  "    Error ' + EMPTY + b" "), status="end"),

    # A group total beyond 32 bits: never shown wrapped.
    dict(name="total overflows while choosing a group", **answered(b"2", b"4000000000 " * 4),
         stdout=loaded(b"g.txt", b"4", b"[4000000000, 4000000000, 4000000000, 4000000000]") + QUESTION,
         status="unhandled"),
    dict(name="total overflows in the report", **answered(b"2", b"1 1 4294967294 4294967295"),
         stdout=loaded(b"g.txt", b"4", b"[1, 1, 4294967294, 4294967295]") + QUESTION + b" \n\n",
         status="unhandled"),
    # Large values (65536 and more) among small ones, which a large file counts: the large ones keep
    # a list of their own, placed first, and the rules stay those of one list.
    dict(name="large values among small ones", **answered(b"2", b"3 100000 1 2 65536 65535"),
         stdout=loaded(b"g.txt", b"6", b"[1, 2, 3, 65535, 65536, 100000]") + QUESTION
                + report((b"[100000, 3, 2, 1]", b"100006"), (b"[65536, 65535]", b"131071")), status="end"),
    dict(name="large values among small ones, over unicode white space",
         **answered(b"2", "3\u3000100000 1 2 65536 65535".encode()),
         stdout=loaded(b"g.txt", b"6", b"[1, 2, 3, 65535, 65536, 100000]") + QUESTION
                + report((b"[100000, 3, 2, 1]", b"100006"), (b"[65536, 65535]", b"131071")), status="end"),
    dict(name="equal large values among small ones", **answered(b"3", b"70000 5 70000 5 70000 5"),
         stdout=loaded(b"g.txt", b"6", b"[5, 5, 5, 70000, 70000, 70000]") + QUESTION
                + report(*[(b"[70000, 5]", b"70005")] * 3), status="end"),
    dict(name="a large value's group ties one of small values", **answered(b"2", b"65536 65535 1 0"),
         stdout=loaded(b"g.txt", b"4", b"[0, 1, 65535, 65536]") + QUESTION
                + report((b"[65536, 0]", b"65536"), (b"[65535, 1]", b"65536")), status="end"),
    dict(name="a small value takes a total past 32 bits in the report",
         **answered(b"2", b"4294967295 4294901760 65535 1"),
         stdout=loaded(b"g.txt", b"4", b"[1, 65535, 4294901760, 4294967295]") + QUESTION + b" \n\n",
         status="unhandled"),
    dict(name="a small value takes a total past 32 bits while choosing",
         **answered(b"2", b"4294967295 4294901760 65535 1 0 0"),
         stdout=loaded(b"g.txt", b"6", b"[0, 0, 1, 65535, 4294901760, 4294967295]") + QUESTION,
         status="unhandled"),
    dict(name="numbers over lines in every convention", files={"g.txt": b"12 7\n3\t9\r\n1\r4  5\x0b6\x0c"},
         stdin=b"g.txt\n1\n", stdout=loaded(b"g.txt", b"8", b"[1, 3, 4, 5, 6, 7, 9, 12]") + AFTER_LIST,
         status="end"),
    dict(name="unicode white space separates", files={"g.txt": "3\u00a02\u30001\u2028".encode()},
         stdin=b"g.txt\n1\n", stdout=loaded(b"g.txt", b"3", b"[1, 2, 3]") + AFTER_LIST, status="end"),
    dict(name="plus, leading zeros, zero and the largest value",
         files={"g.txt": b"+5 007 0 4294967295 5"}, stdin=b"g.txt\n1\n",
         stdout=loaded(b"g.txt", b"5", b"[0, 5, 5, 7, 4294967295]") + AFTER_LIST, status="end"),
    dict(name="name ending in CRLF", files=EXAMPLE, stdin=b"getallen.txt\r\n1\r\n",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + AFTER_LIST, status="end"),
    dict(name="carriage return inside the name is removed", files=EXAMPLE, stdin=b"getal\rlen.txt\n1\n",
         stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + AFTER_LIST, status="end"),
    # The name keeps its trailing space; Windows itself drops it when it opens the file.
    dict(name="trailing space is part of the name",
         files={"getallen.txt": b"1", "getallen.txt ": b"2 3"}, stdin=b"getallen.txt \n2\n",
         stdout=per_platform(
             lambda os: loaded(b"getallen.txt ", b"2", b"[2, 3]") + QUESTION + report((b"[3]", b"3"), (b"[2]", b"2")),
             lambda os: loaded(b"getallen.txt ", b"1", b"[1]") + QUESTION
                        + stopped(b"\r\n Error: 1 getallen, niet deelbaar door 2")),
         status="end"),
    dict(name="non-ASCII name", files={"g\u00e9tallen.txt".encode().decode(): b"4 2"},
         stdin="g\u00e9tallen.txt\n1\n".encode(),
         stdout=loaded("g\u00e9tallen.txt".encode(), b"2", b"[2, 4]") + AFTER_LIST, status="end"),

    # Bad tokens.
    dict(name="bad token", files={"g.txt": b"1 2 x 4"}, stdin=b"g.txt\n\n",
         stdout=PROMPT + b'"g.txt"\n' b" [1, 2] \n"
                b'\n   " x "    Error invalid digit found in string \n\n'
                b" Druk een toets om af te sluiten\n",
         status="end"),
    dict(name="values so far in file order", files={"g.txt": b"9 3 7 1.5 2"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[9, 3, 7]", b"1.5", INVALID), status="end"),
    dict(name="negative number", files={"g.txt": b"-5"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[]", b"-5", INVALID), status="end"),
    dict(name="large values before a bad token", files={"g.txt": b"5 70000 3 65536 x 1\n"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[5, 70000, 3, 65536]", b"x", INVALID), status="end"),
    dict(name="a large value after a bad token", files={"g.txt": b"5 3 x 70000\n"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[5, 3]", b"x", INVALID), status="end"),
    dict(name="too large", files={"g.txt": b"4294967295\n4294967296\n"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[4294967295]", b"4294967296", TOO_LARGE), status="end"),
    dict(name="commas join tokens", files={"g.txt": b"1,2,3"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[]", b"1,2,3", INVALID), status="end"),
    dict(name="UTF-8 byte-order mark", files={"g.txt": b"\xef\xbb\xbf1 2"}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[]", b"\xef\xbb\xbf1", INVALID), status="end"),
    dict(name="UTF-16 without byte-order mark", files={"g.txt": "1 2".encode("utf-16-le")},
         stdin=b"g.txt\n\n", stdout=bad_token(b"g.txt", b"[]", b"1\x00", INVALID), status="end"),

    # Files whose content counts as empty.
    dict(name="empty file", files={"leeg.txt": b""}, stdin=b"leeg.txt\n\n",
         stdout=PROMPT + b'"leeg.txt"\n' b"0 getallen\n" b"getallen:  []\n"
                b"\n  bestand is leeg!\n\n" b" Druk een toets om af te sluiten\n",
         status="end"),
    dict(name="white space only", files={"g.txt": " \r\n\t\u00a0\n".encode()}, stdin=b"g.txt\n\n",
         stdout=empty_file(b"g.txt"), status="end"),
    dict(name="UTF-16 with byte-order mark", files={"g.txt": "1 2".encode("utf-16")},
         stdin=b"g.txt\n\n", stdout=empty_file(b"g.txt"), status="end"),
    dict(name="not UTF-8", files={"g.txt": b"1 2 \xff 3"}, stdin=b"g.txt\n\n",
         stdout=empty_file(b"g.txt"), status="end"),

    # Files that cannot be opened or read.
    dict(name="missing file", files={}, stdin=b"nope.txt\n\n",
         stdout=open_failed(b'"nope.txt"', "not_found"), status="end"),
    dict(name="empty name", files=EXAMPLE, stdin=b"\n\n",
         stdout=open_failed(b'""', "empty_name"), status="end"),
    dict(name="directory", files={"map": None}, stdin=b"map\n\n",
         stdout=open_failed(b'"map"', "directory"), status="end"),
    dict(name="NUL in the name", files=EXAMPLE, stdin=b"getallen.txt\x00x\n\n",
         stdout=open_failed(b'"getallen.txt\\0x"', "nul_in_name"), status="end"),
    dict(name="terminal escape in the name is escaped in the echo", files={},
         stdin=b"\x1b[31mrood\x07\n\n",
         stdout=open_failed(b'"\\u{1b}[31mrood\\u{7}"', "control_in_name"), status="end"),
    dict(name="input ends at the first question", files={}, stdin=b"",
         stdout=open_failed(b'""', "empty_name"), status="end"),

    # Names taken as given: opening the named file is the job; the echo escapes what would not
    # show as itself.
    dict(name="a name going up a directory", files={"g.txt": b"2 1", "sub": None}, stdin=b"sub/../g.txt\n1\n",
         stdout=loaded(b"sub/../g.txt", b"2", b"[1, 2]") + AFTER_LIST, status="end"),
    dict(name="an absolute name", files={"g.txt": b"2 1"}, stdin=b"{DIR}/g.txt\n1\n",
         stdout=loaded(b"{DIR}/g.txt", b"2", b"[1, 2]") + AFTER_LIST, status="end"),
    dict(name="a tab in the name", files={"a\tb": b"5 6"}, stdin=b"a\tb\n1\n",
         stdout=per_platform(lambda os: PROMPT + b'"a\\tb"\n2 getallen\ngetallen:  [5, 6]\n' + AFTER_LIST,
                             open_failed(b'"a\\tb"', "control_in_name")), status="end"),
    dict(name="a file of NUL bytes", files={"g.txt": b"\x00" * 40}, stdin=b"g.txt\n\n",
         stdout=bad_token(b"g.txt", b"[]", b"\x00" * 40, INVALID), status="end"),

    # The console itself failing.
    dict(name="name line not UTF-8", files=EXAMPLE, stdin=b"getallen\xff.txt\n\n",
         stdout=PROMPT, status="unhandled"),
]

# UTF-8 at its edges: the first and last character of every sequence length, and the malformed
# forms next to them, in the numbers file and on standard input.
BOUNDARIES = [  # (character, how the name echo shows it)
    ("\u0080", b"\\u{80}"), ("\u07ff", "\u07ff".encode()), ("\u0800", "\u0800".encode()),
    ("\uffff", b"\\u{ffff}"), ("\U00010000", "\U00010000".encode()), ("\U0010ffff", b"\\u{10ffff}"),
]
MALFORMED = [
    ("two lead bytes", b"\xc3\xc3\xa9"), ("a lead byte before ASCII", b"\xe2\x82" + b"12345678"),
    ("a bad byte before seven ASCII bytes", b"\xff" + b"1234567"), ("a stray continuation byte", b"\x80"),
    ("a high surrogate", b"\xed\xa0\x80"), ("a low surrogate", b"\xed\xbf\xbf"),
    ("an overlong NUL", b"\xc0\x80"), ("an overlong U+07FF", b"\xe0\x9f\xbf"),
    ("an overlong U+FFFF", b"\xf0\x8f\xbf\xbf"), ("above U+10FFFF", b"\xf4\x90\x80\x80"),
    ("a four-byte character cut short", b"\xf0\x9f\x98"),
]
for character, echoed in BOUNDARIES:
    encoded = character.encode()
    CASES.append(dict(name=f"U+{ord(character):04X} in a token", files={"g.txt": b"12345678 9" + encoded + b" 3"},
                      stdin=b"g.txt\n\n", stdout=bad_token(b"g.txt", b"[12345678]", b"9" + encoded, INVALID),
                      status="end"))
    CASES.append(dict(name=f"U+{ord(character):04X} in the name", files={}, stdin=b"n" + encoded + b"\n\n",
                      stdout=open_failed(b'"n' + echoed + b'"', "not_found"), status="end"))
for what, bad in MALFORMED:
    # Between whole eight-byte words of ASCII, so that the checker's fast path meets it too.
    CASES.append(dict(name=f"{what} in the file", files={"g.txt": b"1234567 " + bad + b" 12345678 9 10"},
                      stdin=b"g.txt\n\n", stdout=empty_file(b"g.txt"), status="end"))
    CASES.append(dict(name=f"{what} in the name", files=EXAMPLE, stdin=b"1234567 " + bad + b"12345678\n\n",
                      stdout=PROMPT, status="unhandled"))
    CASES.append(dict(name=f"{what} in the answer", files=EXAMPLE, stdin=b"getallen.txt\n2" + bad + b"\n\n",
                      stdout=loaded(b"getallen.txt", b"6", b"[1, 2, 3, 4, 5, 6]") + QUESTION,
                      status="unhandled"))
