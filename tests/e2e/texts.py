"""Every text of the dialogue as the program writes it (src/dialogue/dialogue.cpp has its own), and
the parts of a run built from them, for the end-to-end scripts to import: the Dutch texts once.
"""

PROMPT = b"Vul bestandsnaam in: \n"
COUNT_LINE = b" getallen\n"
LIST_LINE = b"getallen:  "
EMPTY_FILE = b" bestand is leeg!"
QUESTION = b"\r\n In hoeveel groepen moeten de getallen verdeeld worden?\n"
OUT_OF_RANGE = b" Error: verdeel nummers over tussen 2 en 12 partities !"
NOT_A_DIVISOR = b" getallen, niet deelbaar door "
BEFORE_REPORT = b" \n\n"
TOTAL = b"   som:  "
CLOSING = b" \nDruk een toets om af te sluiten\n\n"
PAUSE = b" Druk een toets om af te sluiten\n"

# Why a token or an answer is not a number.
EMPTY = b"cannot parse integer from empty string"
INVALID = b"invalid digit found in string"
TOO_LARGE = b"number too large to fit in target type"

# The lines on standard error of the stops without a message.
CHANGED_STDERR = b"verdeel: the numbers file changed while it was read\n"


def stopped(message):
    """What the stop at a message writes for `message`."""
    return b"\n " + message + b"\n\n" + PAUSE


def loaded(name, count, listed):
    """The prompt, the echo of a plain ASCII name, the count line and the sorted list."""
    return PROMPT + b'"' + name + b'"\n' + count + COUNT_LINE + LIST_LINE + listed + b"\n"


def report(*lines):
    """The report and the closing text for group lines given as (members, total)."""
    return BEFORE_REPORT + b"".join(members + TOTAL + total + b"\n" for members, total in lines) + CLOSING


def not_a_divisor(count, answer):
    """The message for `count` numbers and an answer that does not divide them."""
    return b"\r\n Error: " + count + NOT_A_DIVISOR + answer
