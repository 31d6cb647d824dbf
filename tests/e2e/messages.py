"""The program's messages as the end-to-end tables expect them, byte for
byte: Windows-1252 bytes, each line ending in CR LF, and the failure
report as a pattern, since the program's name and the address in it vary.
Every table takes its message texts from here.  The texts are written out
here, not read from the program's sources, so that a changed byte in the
program's own table fails the rows that show that message."""
import re

from table import lines

# The usage text: seven lines to Fejl.lst, one to the console.
USAGE_LOG = lines(
    b"Programmet kaldes med tre eller fire parametre:",
    b"           KONVTAL <outputfil> <inputdata> <inputnavn> <overwrite>",
    b"hvor:",
    b"  <OUTPUTFIL> er navnet den resulterende AREMOS-kommando-fil",
    b"  <INPUTDATA> er navnet p\xe5 en ASB-fil fra Statistikbanken",
    b"  <INPUTNAVN> er navnet p\xe5 en fil, der indeholder par-vise "
    b"serienavne",
    b"  <OVERWRITE> angiver om outputfilen overskrives (1 = JA, alt andet = "
    b"NEJ)")
USAGE_CONSOLE = lines(
    b"Programmet kaldes med tre eller fire parametre: KONVTAL outputfil "
    b"inputdata inputnavnliste overwrite")


def done(output_name):
    """The completion line for the output file named `output_name` (as
    the message shows it, upper-cased)."""
    return lines(b"KONVTAL f\xe6rdig med output skrevet til " + output_name +
                 b". Tjek evt. FEJL.LST for fejl.")


def cannot_read(name):
    return lines(b"Kunne ikke l\xe6se: " + name)


def cannot_write(name):
    return lines(b"Kunne ikke skrive: " + name)


def cannot_rename(name):
    return lines(b"Kunne ikke omd\xf8be: " + name)


def not_found(code, line_no):
    return lines(code + b" ikke fundet (i linienummer: %d)" % line_no)


def summary(data, names, output):
    """The end-of-data summary's three lines."""
    return lines(
        b"",
        b"**** Ovenst\xe5ende serier fra " + data +
        b" er ikke findet i navnefilen: " + names,
        b"Inds\xe6t serierne i navnefilen med tilh\xf8rende memoteknisk "
        b"AREMOS-navn og k\xf8r KONVTAL.exe igen (eller ret i direkte i "
        b"data-output-filen: " + output + b").")


def malformed(line_no, data, line):
    """The malformed-line report's three lines."""
    return lines(b"Fejl i linje %d ved l\xe6sning af: " % line_no + data,
                 b"Indl\xe6st tekst: ", line)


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
    """The two-line failure report with the failure message `message` (its
    "." included), as a bytes pattern; `program` and `address` are
    patterns of the program's name and of the address of the test that
    failed.  The first line ends in a lone LF, the second in CR LF."""
    return (b"Exception " + kind + b" in module " + program + b" at " +
            address + rb"\." + b"\n" + re.escape(message) + b"\r\n")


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
