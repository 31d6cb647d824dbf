"""Bad input never loses data: files of binary noise, lines of a million
bytes and file names longer than 259 bytes.  Every run ends with the
program's own messages and exit status 0, and the expected files are worked
out here from the line and name rules, not taken from the program.
"""
import random

from messages import cannot_read, cannot_write, done
from model import convert, file_lines, name_pair
from table import CRLF, case, lines


# --- Cases whose expected files the model gives ---------------------------

def converting_case(name, data, names):
    output, log, console = convert(data, names, b"out.cmd", b"d.asb", b"n.txt")
    after = {"out.cmd": output}
    if log:
        after["Fejl.lst"] = log
    case(name=name, files={"d.asb": data, "n.txt": names},
         args=["out.cmd", "d.asb", "n.txt", "1"], after=after, console=console)


NAMES = lines(b"! names", b"AUS01 aus_first  ! comment", b"  AUS02 aus_second",
              b"AUS01 never_used")


def noise(seed, size, without=b""):
    """`size` random bytes from a seeded generator, none of `without`."""
    rng = random.Random(seed)
    data = bytearray()
    while len(data) < size:
        data += bytes(b for b in rng.randbytes(size) if b not in without)
    return bytes(data[:size])


# --- Binary noise ---------------------------------------------------------

converting_case("hardening: a data file of binary noise",
                noise(1, 200000), NAMES)


def noisy_data_lines(seed, count, codes):
    """Data lines of noise around the two markers, with every kind of line
    end, then SUB and noise that is never read."""
    rng = random.Random(seed)
    data = b""
    for i in range(count):
        filler = noise(seed * 1000 + i, rng.randrange(0, 300), b"\r\x1a")
        cut = rng.randrange(0, len(filler) + 1)
        code = rng.choice(codes)
        data += filler[:cut] + b"> " + code + b" '" + filler[cut:]
        data += rng.choice([b"\r\n", b"\r\n", b"\r", b"\n"])
    return data + b"\x1a" + noise(seed, 1000)


converting_case("hardening: data lines of noise around the markers",
                noisy_data_lines(2, 400, [b"AUS01", b"AUS02", b"MISS", b"",
                                          b"\x00\xff", b"aus01"]),
                NAMES)

# SUB, one byte value in 256, would end the file after a line or two: the
# noise holds every other byte value, and SUB only near its end.
NOISE_NAMES = noise(3, 200000, b"\x1a") + b"\x1a" + noise(3, 1000)
NOISE_KEYS = [key for key, _ in map(name_pair, file_lines(NOISE_NAMES)) if key]
converting_case("hardening: a name file of binary noise",
                b"".join(b"H> " + code + b" 'x'" + CRLF
                         for code in NOISE_KEYS[:40] + [b"", b"MISS", b"AUS01"]),
                NOISE_NAMES)

converting_case("hardening: a name file of binary noise with the data file's "
                "codes in it",
                noisy_data_lines(4, 200, NOISE_KEYS[:50] + [b"", b"MISS"]),
                NOISE_NAMES)

# --- Lines of a million bytes ---------------------------------------------

MILLION = 1000000
converting_case("hardening: a data line of a million bytes is converted whole",
                b"S" * MILLION + b"> AUS02 '" + noise(5, MILLION, b"\r\x1a") +
                CRLF + b"H> AUS01 'after'" + CRLF,
                NAMES)

converting_case("hardening: a code and a name of a million bytes",
                b"H> " + b"K" * MILLION + b" 'found'" + CRLF +
                b"H> " + b"M" * MILLION + b" 'missing'" + CRLF,
                lines(b"AUS01 a", b"K" * MILLION + b" " + b"n" * MILLION))

converting_case("hardening: a malformed line of a million bytes is reported "
                "whole",
                lines(b"H> AUS02 'x'", noise(6, MILLION, b"\r\x1a> "),
                      b"H> AUS01 'never'"),
                NAMES)

# --- File names longer than 259 bytes --------------------------------------

FOLDER = "L" * 200  # every part of a name within what a file system takes


def long_name(length):
    return FOLDER + "/" + "n" * (length - len(FOLDER) - 1)


TOO_LONG = long_name(260)  # one byte past the longest name
SHORTENED = long_name(259)  # where a cut-off name would lead
DATA = lines(b"H> AUS02 'x'")

# Each name is refused with the program's message, even though a file of
# that name exists, and no file is opened or made under the shortened name.
LONG_NAME_CASES = [
    ("OUTPUTFIL", [TOO_LONG, "d.asb", "n.txt", "1"], {},
     cannot_write(TOO_LONG.upper().encode())),
    ("INPUTDATA", ["out.cmd", TOO_LONG, "n.txt", "1"], {},
     cannot_read(TOO_LONG.upper().encode())),
    ("INPUTNAVN", ["out.cmd", "d.asb", TOO_LONG, "1"], {},
     cannot_read(TOO_LONG.upper().encode())),
]
for role, args, after, message in LONG_NAME_CASES:
    after = dict(after, **{"Fejl.lst": message})
    case(name="hardening: %s of 260 bytes is refused, never shortened" % role,
         files={FOLDER + "/": None, TOO_LONG: DATA if role != "INPUTNAVN" else NAMES,
                SHORTENED: lines(b"H> AUS01 'shortened'"),
                "d.asb": DATA, "n.txt": NAMES},
         args=args, after=after)

# 259 bytes is still a name.  A relative name that long leads past what
# the Windows file functions take once the current folder stands before it,
# so this one is for the native program.
case(name="hardening: names of 259 bytes are used",
     files={FOLDER + "/": None, long_name(259): DATA, "n.txt": NAMES},
     args=[long_name(259)[:-1] + "o", long_name(259), "n.txt", "1"],
     after={long_name(259)[:-1] + "o": lines(b"H> aus_second 'x'")},
     console=done((long_name(259)[:-1] + "o").upper().encode()),
     needs=["posix"])
