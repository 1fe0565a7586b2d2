"""A deliberately plain implementation of the whole dialogue, written apart from the program, for
comparing outputs on large inputs: the whole text decoded at once, split with a regular
expression, a linear search for the smallest group, no fast paths.

    expected_run(file_name, content, answer) -> (standard output, exit status)
"""
import re

WHITE_SPACE_CHARACTERS = ("\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
                          "\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"
                          "\u2028\u2029\u202f\u205f\u3000")
WHITE_SPACE = re.compile("[" + WHITE_SPACE_CHARACTERS + "]+")
PAUSE = " Druk een toets om af te sluiten\n"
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
        return None, "cannot parse integer from empty string"
    if text in ("+", "-"):
        return None, "invalid digit found in string"
    if text[0] == "+":
        text = text[1:]
    value = 0
    for ch in text:
        if ch not in "0123456789":
            return None, "invalid digit found in string"
        value = value * 10 + int(ch)
        if value > maximum:
            return None, "number too large to fit in target type"
    return value, None


def listed(values):
    return "[" + ", ".join(str(v) for v in values) + "]"


def dialogue(out, file_name, content, answer_line):
    out.append("Vul bestandsnaam in: \n")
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
    out.append(f"{len(numbers)} getallen\n")
    numbers.sort()
    out.append("getallen:  " + listed(numbers) + "\n")
    if not numbers:
        fatal(out, " bestand is leeg!")

    out.append("\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n")
    value, error = parse(answer_line.strip(WHITE_SPACE_CHARACTERS), MAX64)
    if error:
        fatal(out, '  " ' + answer_line + ' "    Error ' + error + " ")
    if value < 2 or value > 12:
        fatal(out, " Error: verdeel nummers over tussen 2 en 12 partities !")
    if len(numbers) % value:
        fatal(out, f"\r\n Error: {len(numbers)} getallen, niet deelbaar door {value}")

    groups = [[] for _ in range(value)]
    totals = [0] * value
    while numbers:
        if max(totals) > MAX32:
            raise OverflowError
        smallest = totals.index(min(totals))
        groups[smallest].append(numbers.pop())
        totals[smallest] += groups[smallest][-1]
    out.append(" \n\n")
    for group in groups:
        if sum(group) > MAX32:
            raise OverflowError
        out.append(listed(group) + "   som:  " + str(sum(group)) + "\n")
    out.append(" \nDruk een toets om af te sluiten\n\n")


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
