"""The end-to-end table of the conversion, the line ends, the command line,
files that cannot be opened, the same file by two names and the shipped
examples; real I/O faults have a table of their own (cases_faults.py).  The
form of a case: table.py."""
import os
import re

from cases_name_file import wait_until_still
from messages import (USAGE_CONSOLE, USAGE_LOG, after_console, cannot_read,
                      cannot_write, done, failure, io_error, malformed,
                      not_found, summary)
from table import ANY, CRLF, case, example, lines

# --- Conversion ----------------------------------------------------------

DATA = lines(
    b"SERIES<FREQ Q PER 2015Q1 2015Q4> AUS01 'Bes\xe6ttelse (1000 kr.)' 1.0 2.0",
    b"SERIES<FREQ Q> MISS1 'Ukendt' 3.0",
    b"SERIES<FREQ A> AUS02 '\xc6ble' 4.0",
    b"",
    b"SERIES<FREQ A> AUS01 'igen' 5.0")
NAMES = lines(
    b"! navnefil for test",
    b"AUS01   aus_f\xf8rste  ! kommentar",
    b"  AUS02 aus_anden",
    b"AUS01 aldrig_brugt",
    b"aus03 lille")
CONVERTED = lines(
    b"SERIES<FREQ Q PER 2015Q1 2015Q4> aus_f\xf8rste   'Bes\xe6ttelse (1000 kr.)' 1.0 2.0",
    b"SERIES<FREQ Q> MISS1 'Ukendt' 3.0",
    b"SERIES<FREQ A> aus_anden '\xc6ble' 4.0",
    b"",
    b"SERIES<FREQ A> aus_f\xf8rste   'igen' 5.0")

case(name="found and missing codes, with the summary",
     files={"data.asb": DATA, "navne.txt": NAMES},
     args=["ud.cmd", "data.asb", "navne.txt", "1"],
     after={"ud.cmd": CONVERTED,
            "Fejl.lst": not_found(b"MISS1", 2) +
            summary(b"DATA.ASB", b"NAVNE.TXT", b"UD.CMD")},
     console=done(b"UD.CMD"))

case(name="every code found: no error log, an earlier one kept",
     files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES,
            "Fejl.lst": b"from before"},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

case(name="an empty data file gives an empty output",
     files={"d.asb": b"", "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=done(b"OUT.CMD"))

case(name="letter case counts; the first empty key serves an empty code",
     files={"d.asb": lines(b"A> aus02 'x'", b"", b"B> 'y"),
            "n.txt": lines(b"AUS02 upper", b"single", b"! comment")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"A> aus02 'x'", b"single", b"B> single 'y"),
            "Fejl.lst": not_found(b"aus02", 1) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

case(name="an empty name, blanks kept before a comment, shared blanks",
     files={"d.asb": lines(b"A> K1 'x'", b"B> K2 'y'", b"C> 'z", b"x 'y> K3"),
            "n.txt": lines(b"K1 ", b"K2 nm  !c", b"zz")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"A>  'x'", b"B> nm   'y'", b"C> zz 'z",
                             b"x 'y> zz 'y> K3")},
     console=done(b"OUT.CMD"))

case(name="a malformed line after converted lines stops the run",
     files={"d.asb": lines(b"H> MISS 'x'", b"H> AUS02 'y'", b"no markers here",
                           b"H> AUS02 'never'"),
            "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> MISS 'x'", b"H> aus_anden 'y'"),
            "Fejl.lst": not_found(b"MISS", 1) +
            malformed(3, b"D.ASB", b"no markers here")})

case(name="a line of blanks is malformed",
     files={"d.asb": lines(b"   "), "n.txt": b""},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": malformed(1, b"D.ASB", b"   ")})

case(name="an empty name file misses every code",
     files={"d.asb": lines(b"H> C1 'x'", b"H> C2 'y'"), "n.txt": b""},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> C1 'x'", b"H> C2 'y'"),
            "Fejl.lst": not_found(b"C1", 1) + not_found(b"C2", 2) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

LONG = b"H" * 5000 + b"> AUS02 '" + b"t" * 70000
case(name="long lines, NUL bytes and Danish letters pass unchanged",
     files={"d.asb": LONG + CRLF + b"H> AUS02 '\x00\xe6\xf8\xe5'" + CRLF,
            "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b"H" * 5000 + b"> aus_anden '" + b"t" * 70000 + CRLF +
            b"H> aus_anden '\x00\xe6\xf8\xe5'" + CRLF},
     console=done(b"OUT.CMD"))

# --- Line ends -----------------------------------------------------------

LINE_END_CASES = [
    ("LF alone is data", b"H> AUS02 'a'\nH> AUS01 'b'\n",
     b"H> aus_anden 'a'\nH> AUS01 'b'\n" + CRLF),
    ("CR alone ends a line", b"H> AUS02 'a'\rH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"H> aus_anden 'b'")),
    ("a last line without a line end", b"H> AUS02 'a'\r\nH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"H> aus_anden 'b'")),
    ("SUB ends the data", b"H> AUS02 'a'\r\n\x1aH> AUS02 'b'\r\n",
     lines(b"H> aus_anden 'a'")),
    ("SUB inside a line ends it", b"H> AUS02 'a\x1aH> AUS02 'b'",
     lines(b"H> aus_anden 'a")),
    ("CR CR LF gives an empty data line", b"H> AUS02 'a'\r\r\nH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"empty", b"H> aus_anden 'b'")),
]
for title, data, output in LINE_END_CASES:
    case(name="line ends: " + title,
         files={"d.asb": data, "n.txt": lines(b"AUS02 aus_anden", b"empty")},
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": output},
         console=done(b"OUT.CMD"))

# A name file with LF line ends is one line: its first key alone can match,
# and the name it gives runs to the end of the file (or to its first !),
# LF bytes and the later pairs included, into the output line.
case(name="line ends: a name file of LF line ends is one line, its first "
          "name the rest of the file",
     files={"d.asb": lines(b"H> AUS02 'a'", b"H> AUS03 'b'"),
            "n.txt": b"AUS02 aus_anden\nAUS03 aus_tredje\n"},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden\nAUS03 aus_tredje\n 'a'",
                             b"H> AUS03 'b'"),
            "Fejl.lst": not_found(b"AUS03", 2) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

case(name="line ends: SUB ends the name file",
     files={"d.asb": lines(b"H> AUS02 'a'"),
            "n.txt": b"X y\r\n\x1aAUS02 hidden\r\n"},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> AUS02 'a'"),
            "Fejl.lst": not_found(b"AUS02", 1) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

# A UTF-8 byte-order mark, as "UTF-8 with BOM" editors save it, is not part
# of the name file's first line; a data file keeps it byte for byte.
BOM = b"\xef\xbb\xbf"
case(name="line ends: a byte-order mark before the first name line",
     files={"d.asb": lines(b"H> AUS02 'a'", b"H> AUS01 'b'", b"",
                           b"H> " + BOM + b"AUS02 'c'"),
            "n.txt": BOM + lines(b"AUS02 aus_anden", b"AUS01 aus_en",
                                 b"single")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'a'", b"H> aus_en 'b'", b"single",
                             b"H> " + BOM + b"AUS02 'c'"),
            "Fejl.lst": not_found(BOM + b"AUS02", 4) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

case(name="line ends: a data file keeps its byte-order mark",
     files={"d.asb": BOM + lines(b"H> AUS02 'a'"),
            "n.txt": lines(b"AUS02 aus_anden")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": BOM + lines(b"H> aus_anden 'a'")},
     console=done(b"OUT.CMD"))


def left_alone(context):
    """Lets the name file's last change lie further back than the program
    allows for the resolution of file times, so that the copy it reads is
    trusted and looked up through an index."""
    wait_until_still(context.path("n.txt"))


# A name line after the SUB, behind a line end of its own: a lookup that
# looked past the SUB would find it.
for title, setup in [("scanned in memory", None),
                     ("looked up through an index", left_alone)]:
    case(name="line ends: SUB ends the name file %s" % title,
         files={"d.asb": lines(b"H> AUS02 'a'", b"H> AUS01 'b'"),
                "n.txt": b"AUS01 y\r\n\x1a junk\r\nAUS02 hidden\r\n"},
         setup=setup,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": lines(b"H> AUS02 'a'", b"H> y 'b'"),
                "Fejl.lst": not_found(b"AUS02", 1) +
                summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
         console=done(b"OUT.CMD"))

# --- Command line --------------------------------------------------------

for count in range(3):
    case(name="usage with %d arguments replaces an earlier error log" % count,
         files={"Fejl.lst": b"old", "a": b"x", "b": b"y"},
         args=["a", "b"][:count],
         after={"Fejl.lst": USAGE_LOG},
         console=USAGE_CONSOLE)

case(name="a fifth argument is ignored",
     files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1", "extra", "more"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

case(name="names are upper-cased in a to z only, the path kept",
     files={"sub/": None, "d.asb": lines(b"H> Q 'x'"), "n.txt": b""},
     args=["sub/ud.cmd", "d.asb", "n.txt", "1"],
     after={"sub/ud.cmd": lines(b"H> Q 'x'"),
            "Fejl.lst": not_found(b"Q", 1) +
            summary(b"D.ASB", b"N.TXT", b"SUB/UD.CMD")},
     console=done(b"SUB/UD.CMD"))

case(name="names are bytes: a Windows-1252 letter stays as it is",
     files={},
     args=["out.cmd", b"m\xe6ngde.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_read(b"M\xe6NGDE.ASB")})

# New files are the user's to share as the umask says: 0666 less it, as
# every other program creates them, never private to the owner.
def with_umask(mask):
    return lambda context, command: [
        "sh", "-c", 'umask %03o && exec "$@"' % mask, "sh"] + command


def modes(**expected):
    def check(context):
        found = {name: os.stat(context.path(name)).st_mode & 0o777
                 for name in expected}
        assert found == expected, {n: oct(m) for n, m in found.items()}
    return check


for overwrite in ["1", "0"]:
    case(name="new files are made 0666 less the umask, OVERWRITE %s" % overwrite,
         files={"d.asb": lines(b"H> MISS 'x'"), "n.txt": NAMES},
         args=["out.cmd", "d.asb", "n.txt", overwrite], wrap=with_umask(0o027),
         check=modes(**{"out.cmd": 0o640, "Fejl.lst": 0o640}),
         after={"out.cmd": lines(b"H> MISS 'x'"),
                "Fejl.lst": not_found(b"MISS", 1) +
                summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
         console=done(b"OUT.CMD"), needs=["posix"])

# --- Files that cannot be opened -----------------------------------------

case(name="an output file in a missing folder: no input is opened",
     files={"n.txt": NAMES},
     args=["nodir/out.cmd", "missing.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_write(b"NODIR/OUT.CMD")})

case(name="a missing data file; the missing name file is not reported",
     files={},
     args=["out.cmd", "missing.asb", "missing.txt", "1"],
     after={"Fejl.lst": cannot_read(b"MISSING.ASB")})

case(name="a missing name file",
     files={"d.asb": lines(b"H> X 'y'")},
     args=["out.cmd", "d.asb", "Missing.txt", "1"],
     after={"Fejl.lst": cannot_read(b"MISSING.TXT")})

case(name="a folder given as the data file",
     files={"folder/": None, "n.txt": NAMES},
     args=["out.cmd", "folder", "n.txt", "1"],
     after={"Fejl.lst": cannot_read(b"FOLDER")})

# A run that ends at a failed open of an input leaves an earlier output as it
# was, in either mode: no backup, nothing emptied.  The report is the one of
# the run's order, so an output that cannot be created is reported first.
EARLIER = {"ud.cmd": b"earlier", "d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES}
for title, files, arguments, changes in [
        # The files in the order other tools take: OUTPUTFIL is the data file.
        ("the files in the wrong order", {"data.asb": lines(b"H> AUS02 'x'"),
                                          "navne.txt": NAMES},
         ["data.asb", "navne.txt", "ud.cmd"], cannot_read(b"UD.CMD")),
        ("a misspelt data file", EARLIER, ["ud.cmd", "dta.asb", "n.txt"],
         cannot_read(b"DTA.ASB")),
        ("a misspelt name file", EARLIER, ["ud.cmd", "d.asb", "nvn.txt"],
         cannot_read(b"NVN.TXT")),
        ("the output's folder missing, and the data file",
         {"n.txt": NAMES}, ["nodir/ud.cmd", "missing.asb", "n.txt"],
         cannot_write(b"NODIR/UD.CMD")),
        # More than 259 bytes is a name no file is created under.
        ("an output name of 300 bytes", {"n.txt": NAMES},
         ["u" * 300, "missing.asb", "n.txt"],
         cannot_write(b"U" * 300))]:
    for overwrite in [["1"], []]:
        case(name="earlier output kept: %s%s"
             % (title, ", backup mode" if not overwrite else ""),
             files=files, args=arguments + overwrite,
             after={"Fejl.lst": changes})

# A run that ends at a failed open of an input removes the output it created
# itself in that run, so the folder holds what it held and Fejl.lst: a next
# run in backup mode finds no empty output to keep.  The output named as an
# input is refused by the sharing rule first, and goes too.
INPUTS = {"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES}
for title, arguments, report in [
        ("a misspelt data file", ["ud.cmd", "dta.asb", "n.txt"],
         cannot_read(b"DTA.ASB")),
        ("a misspelt name file", ["ud.cmd", "d.asb", "nvn.txt"],
         cannot_read(b"NVN.TXT")),
        ("the output named as the data file", ["ud.cmd", "ud.cmd", "n.txt"],
         cannot_read(b"UD.CMD")),
        ("the output named as the name file", ["ud.cmd", "d.asb", "./ud.cmd"],
         cannot_read(b"./UD.CMD"))]:
    for overwrite in [["1"], []]:
        case(name="no new output: %s%s"
             % (title, ", backup mode" if not overwrite else ""),
             files=INPUTS, args=arguments + overwrite,
             after={"Fejl.lst": report})

# Fejl.lst meets the output as the run made it, so the report is the same
# as before; the output goes before the line that ends the run.
for overwrite in [["1"], []]:
    case(name="no new output: an output named Fejl.lst is gone after the "
              "failure report%s" % (", backup mode" if not overwrite else ""),
         files=INPUTS, args=["Fejl.lst", "dta.asb", "n.txt"] + overwrite,
         console=after_console(cannot_write(b"FEJL.LST"),
                               failure(io_error(103))),
         exit=1)

# The files in the wrong order once an earlier run has made ud.cmd: all
# three open, and the data file is the output.  Its first line (of the name
# file's) is malformed; with 1 the data file is emptied for good, without
# it kept under a backup name.
WRONG_ORDER = {"data.asb": lines(b"H> AUS02 'x'"), "navne.txt": NAMES,
               "ud.cmd": lines(b"H> navn 'x'")}
case(name="the files in the wrong order after an earlier run: OVERWRITE 1 "
          "empties the data file",
     files=WRONG_ORDER, args=["data.asb", "navne.txt", "ud.cmd", "1"],
     after={"data.asb": b"",
            "Fejl.lst": malformed(1, b"NAVNE.TXT", NAMES.split(CRLF)[0])})
case(name="the files in the wrong order after an earlier run: backup mode "
          "keeps the data file under a backup name",
     files=WRONG_ORDER, args=["data.asb", "navne.txt", "ud.cmd"],
     after={"data.asb": b"",
            re.compile(r"data\.asb_.+"): lines(b"H> AUS02 'x'"),
            "Fejl.lst": malformed(1, b"NAVNE.TXT", NAMES.split(CRLF)[0])})

# --- The same file by two names ------------------------------------------

# The sharing rule refuses an input that is the output file, which is opened
# first, and the report names the input.  The run ends at that failed open,
# so the earlier file is neither emptied (OVERWRITE 1) nor backed up.
for output, data in [("data.asb", "data.asb"), ("./data.asb", "data.asb"),
                     ("data.asb", "{dir}/data.asb")]:
    shown = data.replace("{dir}", "<dir>")
    files = {"data.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES,
             "data.asb_backup": b"unrelated"}
    report = (cannot_read(data.upper().encode()) if "{dir}" not in data
              else ANY)
    for overwrite in [["1"], []]:
        case(name="output %s is the data file %s%s: nothing is touched"
             % (output, shown, ", backup mode" if not overwrite else ""),
             files=files, args=[output, data, "n.txt"] + overwrite,
             after={"Fejl.lst": report})

for overwrite in [["1"], []]:
    case(name="the output is the name file%s: nothing is touched"
         % (", backup mode" if not overwrite else ""),
         files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
         args=["n.txt", "d.asb", "./n.txt"] + overwrite,
         after={"Fejl.lst": cannot_read(b"./N.TXT")})

# An output that could not be opened for writing anyway is reported as such,
# whichever input it is.
def read_only_data(context):
    os.chmod(context.path("data.asb"), 0o444)


case(name="the output is the data file, which may not be written",
     files={"data.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     setup=read_only_data,
     wrap=lambda context, command: ["setpriv", "--reuid=65534",
                                    "--regid=65534", "--clear-groups"] + command,
     args=["data.asb", "data.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_write(b"DATA.ASB")},
     needs=["linux", "root"])

# The data file is opened before the name file, so it is the one reported.
case(name="the output is the name file and the data file is missing",
     files={"n.txt": NAMES},
     args=["n.txt", "missing.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_read(b"MISSING.ASB")})

# The data line is a name line too (key "H>"), but the later "AUS02 n"
# matches; that name line is malformed as data.
case(name="the data file is the name file",
     files={"both.txt": lines(b"H> AUS02 'x'", b"AUS02 n")},
     args=["out.cmd", "both.txt", "both.txt", "1"],
     after={"out.cmd": lines(b"H> n 'x'"),
            "Fejl.lst": malformed(2, b"BOTH.TXT", b"AUS02 n")})

case(name="the data file is Fejl.lst: the error log cannot replace it",
     files={"Fejl.lst": lines(b"H> AUS02 'x'", b"H> MISS 'y'"), "n.txt": NAMES},
     args=["out.cmd", "Fejl.lst", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=after_console(cannot_write(b"FEJL.LST"), failure(io_error(103))),
     exit=1)

case(name="the data file is Fejl.lst and every code is found",
     files={"Fejl.lst": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     args=["out.cmd", "Fejl.lst", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

# --- The shipped examples -----------------------------------------------

case(name="the shipped examples convert as expected",
     files={"data.asb": example("data.asb"), "navne.txt": example("navne.txt")},
     args=["ud.cmd", "data.asb", "navne.txt", "1"],
     after={"ud.cmd": example("expected/ud.cmd"),
            "Fejl.lst": example("expected/Fejl.lst")},
     console=done(b"UD.CMD"))
