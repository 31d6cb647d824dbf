"""Bad input never loses data: files of binary noise, lines of a million
bytes and file names longer than 259 bytes.  Every run ends with the
program's own messages and exit status 0, and the expected files are worked
out here from the line and name rules, not taken from the program.
"""
import random

from cases import case, cannot_read, cannot_write, done, lines

CR, LF, SUB = 13, 10, 26
CRLF = b"\r\n"


# --- A small reference of the rules --------------------------------------

def file_lines(data):
    """The lines of a file: a line ends at CR or CR LF, a lone LF is data,
    SUB ends the file; no empty line follows a last line end."""
    found = []
    at = 0
    while at < len(data) and data[at] != SUB:
        end = at
        while end < len(data) and data[end] not in (CR, SUB):
            end += 1
        found.append(data[at:end])
        at = end
        if at < len(data) and data[at] == CR:
            at += 1
            if at < len(data) and data[at] == LF:
                at += 1
    return found


def trim_leading(text):
    at = 0
    while at < len(text) and text[at] <= 32:
        at += 1
    return text[at:]


def name_pair(line):
    """Key and mnemonic name of a name line."""
    cut = line.find(b"!")
    if cut >= 0:
        line = line[:cut]
    line = trim_leading(line)
    blank = line.find(b" ")
    if blank < 0:
        return b"", line
    return line[:blank], trim_leading(line[blank:])


def split_data_line(line):
    """Head, code and tail of a data line; None when it is malformed."""
    p, q = line.find(b"> "), line.find(b" '")
    if not line:
        return b"", b"", b""
    if p < 0 or q < 0:
        return None
    return line[:p + 2], line[p + 2:q] if q > p + 2 else b"", line[q:]


def convert(data, names, output_name, data_name, names_name):
    """What a run gives: the output file, the error log (b"" when there is
    none) and the console."""
    pairs = [name_pair(line) for line in file_lines(names)]
    output, log, missing = b"", b"", False
    upper = {name: name.upper() for name in (output_name, data_name, names_name)}
    for number, line in enumerate(file_lines(data), 1):
        parts = split_data_line(line)
        if parts is None:
            log += lines(b"Fejl i linje %d ved l\xe6sning af: " % number +
                         upper[data_name], b"Indl\xe6st tekst: ", line)
            return output, log, b""
        head, code, tail = parts
        name = next((n for key, n in pairs if key == code), None)
        if name is None:
            log += lines(code + b" ikke fundet (i linienummer: %d)" % number)
            missing = True
            name = code
        output += head + name + tail + CRLF
    if missing:
        log += lines(
            b"",
            b"**** Ovenst\xe5ende serier fra " + upper[data_name] +
            b" er ikke findet i navnefilen: " + upper[names_name],
            b"Inds\xe6t serierne i navnefilen med tilh\xf8rende memoteknisk "
            b"AREMOS-navn og k\xf8r KONVTAL.exe igen (eller ret i direkte i "
            b"data-output-filen: " + upper[output_name] + b").")
    return output, log, done(upper[output_name])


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
    ("INPUTDATA", ["out.cmd", TOO_LONG, "n.txt", "1"], {"out.cmd": b""},
     cannot_read(TOO_LONG.upper().encode())),
    ("INPUTNAVN", ["out.cmd", "d.asb", TOO_LONG, "1"], {"out.cmd": b""},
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
