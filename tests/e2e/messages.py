"""The program's messages as the end-to-end tables expect them, byte for
byte: Windows-1252 texts, lines ending in CR LF, and the failure report as
a pattern, since the program's name and the address in it vary.  Every
table takes its message texts from here, and these take their templates
from the program's own tables (src/report/messages_danish.cc and the
failure report of src/report/messages.cc), rendered here independently of
the program's writer."""
import os
import re

from table import lines

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "src", "report")
_LITERALS = r'((?:"(?:\\.|[^"\\])*"\s*)+)'
_ESCAPES = {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\", '"': b'"',
            "'": b"'"}


def _c_bytes(literals):
    """The bytes of adjacent C string literals: \\x takes every hex digit
    that follows it, as in C."""
    out = bytearray()
    for body in re.findall(r'"((?:\\.|[^"\\])*)"', literals):
        at = 0
        while at < len(body):
            if body[at] != "\\":
                out += body[at].encode("ascii")
                at += 1
            elif body[at + 1] == "x":
                digits = re.match(r"[0-9A-Fa-f]+", body[at + 2:]).group(0)
                value = int(digits, 16)
                if value > 255:
                    raise ValueError("escape out of range: " + body)
                out.append(value)
                at += 2 + len(digits)
            else:
                out += _ESCAPES[body[at + 1]]
                at += 2
    return bytes(out)


def _read(name):
    with open(os.path.join(SOURCE, name), encoding="ascii") as source:
        return source.read()


TEMPLATES = {name: _c_bytes(text) for name, text in re.findall(
    r"\{Message::(k\w+),\s*" + _LITERALS + r"\}", _read("messages_danish.cc"))}
FAILURE_REPORT = _c_bytes(re.search(r"kFailureReport\[\] =\s*" + _LITERALS + ";",
                                    _read("messages.cc")).group(1))


def render(template, *places, literal=lambda part: part):
    """`template` with its places {1} to {9} filled from `places` (an
    absent one is empty); `literal` maps the template's own bytes."""
    parts = re.split(rb"\{([1-9])\}", template)
    out = [literal(parts[0])]
    for number, text in zip(parts[1::2], parts[2::2]):
        index = int(number) - 1
        out.append(places[index] if index < len(places) else b"")
        out.append(literal(text))
    return b"".join(out)


def message(name, *places):
    return render(TEMPLATES[name], *places)


USAGE_LOG = message("kUsageLog")
USAGE_CONSOLE = message("kUsageConsole")


def done(output_name):
    return message("kCompletion", output_name, b"FEJL.LST")


def cannot_read(name):
    return message("kCannotRead", name)


def cannot_write(name):
    return message("kCannotWrite", name)


def cannot_rename(name):
    return message("kCannotRename", name)


def not_found(code, line_no):
    return message("kNotFound", code, str(line_no).encode())


def summary(data, names, output):
    return message("kSummary", data, names, output)


def malformed(line_no, data, line):
    return message("kMalformedLine", str(line_no).encode(), data, line)


# The failure messages of the report's second line, with their ".".
FILE_NOT_FOUND = b"File not found."
INVALID_FILENAME = b"Invalid filename."
ACCESS_DENIED = b"File access denied."
OUT_OF_MEMORY_MESSAGE = b"Out of memory."


def io_error(code):
    """The failure message of a code that has none of its own."""
    return b"I/O error %d." % code


def report_pattern(message, kind=b"EInOutError",
                   program=rb"(?:konvtal|KONVTAL\.exe)",
                   address=rb"[0-9A-F]{8}"):
    """The two-line failure report with the failure message `message`, as a
    bytes pattern; `program` and `address` are patterns of the program's
    name and of the address of the test that failed."""
    return render(FAILURE_REPORT, kind, program, address,
                  re.escape(message[:-1]), re.escape(message[-1:]),
                  literal=re.escape)


def failure(message, **parts):
    """The failure report (report_pattern) as a compiled pattern."""
    return re.compile(report_pattern(message, **parts), re.S)


OUT_OF_MEMORY = failure(OUT_OF_MEMORY_MESSAGE, kind=b"EOutOfMemory",
                        program=b"konvtal")


def after_console(prefix, pattern):
    return re.compile(re.escape(prefix) + pattern.pattern, re.S)


# The lines the example batch file (examples/konvtal-eksempel.bat) adds to
# the program's own.
BATCH_SHOWS_LOG = lines(b"KONVTAL.exe reported this in Fejl.lst:")
BATCH_STOPPED = lines(b"KONVTAL.exe did not convert the whole data file: "
                      b"see Fejl.lst above.")
def batch_failed(status):
    return lines(b"KONVTAL.exe failed with exit status %d: see its report "
                 b"above, if it made one." % status)
