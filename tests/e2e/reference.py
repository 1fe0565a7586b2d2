"""A deliberately plain implementation of the whole dialogue, written apart from the program, for
comparing outputs on large inputs: the whole text decoded at once, split with a regular
expression, a linear search for the smallest group, no fast paths.

    expected_run(file_name, content, answer) -> (standard output, exit status)
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import texts  # noqa: E402

WHITE_SPACE_CHARACTERS = ("\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
                          "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
                          "\u2028\u2029\u202f\u205f\u3000")
WHITE_SPACE = re.compile("[" + WHITE_SPACE_CHARACTERS + "]+")
PAUSE = texts.PAUSE.decode()
MAX32 = 4294967295
MAX64 = 18446744073709551615


class Stop(Exception):
    """A fatal stop: `output` holds everything written, the pause included."""


def fatal(out, message):
    out.append("\n " + message + "\n\n" + PAUSE)
    raise Stop


def parse(text, maximum):
    """None on success with the value, or the error text."""
    if text == "":
        return None, texts.EMPTY.decode()
    if text in ("+", "-"):
        return None, texts.INVALID.decode()
    if text[0] == "+":
        text = text[1:]
    value = 0
    for ch in text:
        if ch not in "0123456789":
            return None, texts.INVALID.decode()
        value = value * 10 + int(ch)
        if value > maximum:
            return None, texts.TOO_LARGE.decode()
    return value, None


def listed(values):
    return "[" + ", ".join(str(v) for v in values) + "]"


def dialogue(out, file_name, content, answer_line):
    out.append(texts.PROMPT.decode())
    out.append('"' + file_name + '"\n')
    try:
        text = content.decode("utf-8")
    except UnicodeDecodeError:
        text = ""
    numbers = []
    for token in WHITE_SPACE.split(text):
        if token == "":
            continue
        value, error = parse(token, MAX32)
        if error:
            out.append(" " + listed(numbers) + " \n")
            fatal(out, '  " ' + token + ' "    Error ' + error + " ")
        numbers.append(value)
    out.append(f"{len(numbers)}" + texts.COUNT_LINE.decode())
    numbers.sort()
    out.append(texts.LIST_LINE.decode() + listed(numbers) + "\n")
    if not numbers:
        fatal(out, texts.EMPTY_FILE.decode())

    out.append(texts.QUESTION.decode())
    value, error = parse(answer_line.strip(WHITE_SPACE_CHARACTERS), MAX64)
    if error:
        fatal(out, '  " ' + answer_line + ' "    Error ' + error + " ")
    if value < 2 or value > 12:
        fatal(out, texts.OUT_OF_RANGE.decode())
    if len(numbers) % value:
        fatal(out, texts.not_a_divisor(b"%d" % len(numbers), b"%d" % value).decode())

    groups = [[] for _ in range(value)]
    totals = [0] * value
    while numbers:
        if max(totals) > MAX32:
            raise OverflowError
        smallest = totals.index(min(totals))
        groups[smallest].append(numbers.pop())
        totals[smallest] += groups[smallest][-1]
    out.append(texts.BEFORE_REPORT.decode())
    for group in groups:
        if sum(group) > MAX32:
            raise OverflowError
        out.append(listed(group) + texts.TOTAL.decode() + str(sum(group)) + "\n")
    out.append(texts.CLOSING.decode())


def expected_run(file_name, content, answer_line):
    """The expected standard output (bytes) and the kind of end ("end" or "unhandled")."""
    out = []
    try:
        dialogue(out, file_name, content, answer_line)
    except Stop:
        pass
    except OverflowError:
        return "".join(out).encode("utf-8"), "unhandled"
    return "".join(out).encode("utf-8"), "end"
