"""Large end-to-end cases whose expected output comes from reference.py, a plain implementation
written apart from the program: a file of 100,000 numbers, and files built so that a token or a
character straddles the boundary between two of the pieces the program reads the file in.
"""
import random

from reference import expected_run

# The program reads its file in pieces of this many bytes.
PIECE = 1 << 18


def case(name, content, answer=b"2", even=True):
    """A case answered with `answer`; with `even`, a number is added to a file with an odd count,
    so that the answer 2 leads to a report."""
    stdout, status = expected_run("g.txt", content, answer.decode() + "\n")
    if even and b"niet deelbaar" in stdout:
        content += b" 1"
        stdout, status = expected_run("g.txt", content, answer.decode() + "\n")
    return dict(name=name, files={"g.txt": content}, stdin=b"g.txt\n" + answer + b"\n\n",
                stdout=stdout, status=status)


def hundred_thousand_numbers():
    """Values up to 99999, separated by every kind of white space. Their total stays below 2**32
    in every group."""
    rng = random.Random(20261220)
    separators = [" ", " ", " ", "\t", "\n", "\r\n", "  ", "\u00a0", "\u3000", "\u2028", " \r\n\t"]
    values = []
    for _ in range(100_000):
        digits = rng.choice([1, 2, 3, 3, 4, 5])
        values.append(str(rng.randrange(10 ** digits)))
    text = "".join(value + rng.choice(separators) for value in values)
    return text.encode()


def filler(length):
    """`length` bytes of small numbers and spaces."""
    return b"8 " * (length // 2) + b" " * (length % 2)


def across_the_boundary(name, middle, after=b" 3 4\n"):
    """Files in which `middle` starts at each offset before a piece boundary, so that the
    boundary falls at every byte of it."""
    return [case(f"{name}, boundary at byte {offset}", filler(PIECE - offset) + middle + after)
            for offset in range(len(middle) + 1)]


def large_cases():
    numbers = hundred_thousand_numbers()
    cases = [case(f"100,000 numbers, answer {answer}", numbers, answer.encode(), even=False)
             for answer in ("2", "4", "10", "3")]
    cases += across_the_boundary("a number", b"1234567 ")
    cases += across_the_boundary("ideographic space", "5\u30006".encode())
    cases += across_the_boundary("a bad token", b"12x45 ")
    cases += across_the_boundary("a number too large", b"42949672950 ")
    cases += [
        case("a malformed character after a bad token", filler(PIECE) + b"x 1 " + filler(PIECE) + b"\xff"),
        case("a character cut off by the end of the file", filler(PIECE) + "\u3000".encode()[:2]),
        case("a token of a million digits", b"1 2 " + b"9" * 1_000_000 + b" 3"),
        case("a long token of zeros is a small number", b"0" * 600_000 + b"5 7"),
        case("a long token with a bad last character", b"7 " + b"0" * 600_000 + b"x"),
        case("the last token at a boundary", filler(PIECE - 2) + b"55"),
        case("a million bad tokens after one good one", b"1 " + b"x " * 1_000_000),
        # Long runs of one value, which go round the groups: up to the 32-bit limit, and past it.
        case("a long run up to the largest total", b"268435455 " * 32),
        case("a long run past the largest total", b"268435455 " * 34),
        case("long runs in twelve groups", b"".join(b"%d " % (v % 7) * 100 for v in range(24)), b"12"),
    ]
    cases += block_cases() + overflow_cases() + counted_cases() + threads_bad_token_cases()
    return cases


def threads_bad_token_cases():
    """Files of more than 8 MiB, which two threads or more load in pieces of 128 KiB, with a bad
    token: in the first piece, across the edge between two pieces, or ending the file. The threads
    find it and read the numbers before it again, a piece on each; and text that is not UTF-8 far
    after a bad token still makes the content count as empty."""
    piece = 1 << 17
    numbers = b"".join(b"%d\n" % (i * 7919 % 100_000_000) for i in range(1_100_000))
    assert len(numbers) > 9 << 20
    return [
        lazy_case("threads: a bad token in the first piece", b"1 2 x " + numbers, b"2"),
        lazy_case("threads: a bad token across the edge between two pieces",
                  numbers[:40 * piece - 2] + b" 7x8 " + numbers, b"2"),
        lazy_case("threads: a bad token ending the file", numbers + b"12x", b"2"),
        lazy_case("threads: text that is not UTF-8 far after a bad token", b"5 x " + numbers + b"\xff", b"2"),
    ]


def counted_cases():
    """Files of more than a megabyte, which the program loads in pieces by several threads and
    keeps as counts of the values below 65536 and a list of the larger ones: every value below 65536
    three times over, and small values with a few large ones in the middle."""
    rng = random.Random(65536)
    every = [v for v in range(65536)] * 3
    rng.shuffle(every)
    small = " ".join(str(rng.randrange(800)) for _ in range(200_004))
    large = " ".join(str(rng.randrange(65536, 1 << 21)) for _ in range(300))
    # More large values than the threads' first list holds (2^18), far enough apart for a file of
    # 8 MiB, which takes two threads or more: a second pass puts them into runs, and the sorted
    # list is written by threads too. With duplicates, both ends of the range, and the totals of
    # twelve groups within 32 bits.
    many = [rng.randrange(65536, 70000) for _ in range(300_000)] + [65536, 69999, 65536]
    spread = "".join(str(v) + (" " * 28 if i % 3 else "\t" * 26 + "\r\n") for i, v in enumerate(many))
    return [
        lazy_case("every value below 65536, three times", " ".join(map(str, every)).encode() + b"\n", b"12"),
        lazy_case("large values among small ones", (small + "\n" + large + "\n" + small + "\n").encode(), b"2"),
        lazy_case("more large values than the first list holds", spread.encode(), b"12"),
    ]


def lazy_case(name, content, answer):
    """A case whose expected output is worked out only when it runs, for a file of ordinary numbers
    whose count the answer divides."""
    return dict(name=name, files={"g.txt": content}, stdin=b"g.txt\n" + answer + b"\n\n",
                stdout=lambda _: expected_run("g.txt", content, answer.decode() + "\n")[0], status="end")


def block_cases():
    """Files long enough for the scanner's 64-byte block path, with a character right next to the
    digit and white space ranges inside a token, or a token of 10 to 21 digits (some too large
    even for 64 bits), at a few offsets into a block."""
    neighbours = [b"12/3", b"12:3", b"1\x082", b"1\x0e2", b"1\x1f2", b"1!2"]
    long_tokens = [b"4294967296", b"04294967295", b"00000000001", b"12345678901", b"000000000000000000042",
                   b"18446744073709551615", b"18446744073709551616", b"18446744073709551617",
                   b"184467440737095516170"]
    cases = []
    for middle in neighbours + long_tokens:
        for offset in (0, 7, 61):
            name = f"block path: {middle!r} after {offset} bytes"
            cases.append(case(name, filler(72 + offset) + middle + b" " + filler(80)))
    return cases


def overflow_cases():
    """Where a group total beyond 32 bits stops the run: in the middle of a long run of equal
    values, which the program places round the groups many at a time; and in the report, for a
    group whose line is longer than the program's output buffer. Nothing after the last whole
    line may reach standard output."""
    cases = []
    for groups in (2, 3, 7, 12):
        value = 4294967295 // 39  # 39 of them fit in a group, 40 do not
        for per_group in (39, 40, 41):
            content = b"%d " % value * (groups * per_group)
            cases.append(case(f"a run of {per_group} equal values a group in {groups} groups", content,
                              b"%d" % groups))
        # The same after a few larger values, so that the run starts part way into the groups.
        content = b"%d %d %d " % (value + 5, value + 3, value + 1) + b"%d " % value * (groups * 40 - 3)
        cases.append(case(f"a run after larger values in {groups} groups", content, b"%d" % groups))
    # Group 0 takes 4294967295 alone; group 1 takes one large value and then 100,000 twos, a line
    # of 300 kB, and the last two takes its total to 4294967296: the report stops before that line.
    twos = 100_000
    large = 4294967295 - 1 - 2 * (twos - 1)
    content = b"4294967295 %d " % large + b"2 " * twos
    overflowing = case("the report stops before a long line whose total overflows", content)
    assert overflowing["status"] == "unhandled" and overflowing["stdout"].endswith(b"som:  4294967295\n")
    cases.append(overflowing)
    return cases


LARGE_CASES = large_cases()
