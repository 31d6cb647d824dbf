"""End-to-end cases of the backup of an earlier output file."""
import os
import re

from cases import (ANY, case, cannot_rename, done, lines)

DATA = lines(b"H> K1 'x'")
NAMES = lines(b"K1 navn")
OUTPUT = lines(b"H> navn 'x'")
INPUTS = {"d.asb": DATA, "n.txt": NAMES}


def with_inputs(**files):
    result = dict(INPUTS)
    result.update(files)
    return result


# Any stamp: the clock and, under wine, the locale decide its form.  It
# never holds a path separator, so the backup lies beside the output.
ANY_STAMP = re.compile(r"ud\.cmd_[^/\\]+")

case(name="backup: an earlier output file is kept beside the new one",
     files=with_inputs(**{"ud.cmd": b"earlier"}),
     args=["ud.cmd", "d.asb", "n.txt"],
     after={"ud.cmd": OUTPUT, ANY_STAMP: b"earlier"},
     console=done(b"UD.CMD"))

case(name="backup: the first run renames nothing",
     files=with_inputs(),
     args=["ud.cmd", "d.asb", "n.txt"],
     after={"ud.cmd": OUTPUT},
     console=done(b"UD.CMD"))

case(name="backup: OVERWRITE 1 overwrites the earlier file",
     files=with_inputs(**{"ud.cmd": b"earlier"}),
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     after={"ud.cmd": OUTPUT},
     console=done(b"UD.CMD"))

for overwrite in ["0", "01", "1 ", "ja", "J"]:
    case(name="backup: OVERWRITE %r keeps the earlier file" % overwrite,
         files=with_inputs(**{"ud.cmd": b"earlier"}),
         args=["ud.cmd", "d.asb", "n.txt", overwrite],
         after={"ud.cmd": OUTPUT, ANY_STAMP: b"earlier"},
         console=done(b"UD.CMD"))

case(name="backup: the backup of a file in a folder stays in that folder",
     files=with_inputs(**{"sub/ud.cmd": b"earlier"}),
     args=["sub/ud.cmd", "d.asb", "n.txt"],
     after={"sub/ud.cmd": OUTPUT, re.compile(r"sub/ud\.cmd_[^/\\]+"): b"earlier"},
     console=done(b"SUB/UD.CMD"))


def three_times(context, command):
    return ["sh", "-c", '"$@" && "$@" && "$@"', "sh"] + command


def three_backups(context):
    names = sorted(n for n in os.listdir(context.folder)
                   if n.startswith("ud.cmd_"))
    contents = sorted(context.read(n) for n in names)
    assert contents == sorted([b"run0", OUTPUT, OUTPUT]), (names, contents)


case(name="backup: three runs in a row lose no earlier file",
     files=with_inputs(**{"ud.cmd": b"run0"}),
     args=["ud.cmd", "d.asb", "n.txt"],
     wrap=three_times, check=three_backups,
     after={"ud.cmd": OUTPUT, (ANY_STAMP, 3): ANY},
     console=done(b"UD.CMD") * 3)

# The stamps of particular regional settings (an LC_TIME locale).
LOCALE_STAMPS = [
    ("C", r"([1-9]|1[0-2])-([1-9]|[12]\d|3[01])-\d\d([1-9]|1[0-2])[0-5]\d[0-5]\d (am|pm)"),
    ("C.UTF-8", r"([1-9]|1[0-2])-([1-9]|[12]\d|3[01])-\d\d([1-9]|1[0-2])[0-5]\d[0-5]\d (am|pm)"),
    ("da_DK.UTF-8", r"\d\d-\d\d-\d{4}\d{6}"),
    ("de_DE.UTF-8", r"\d{14}"),
]
for locale, stamp in LOCALE_STAMPS:
    needs = ["posix"] + ([] if locale.startswith("C") else ["locale:" + locale])
    case(name="backup: the stamp of the %s locale" % locale,
         files=with_inputs(**{"ud.cmd": b"earlier"}),
         args=["ud.cmd", "d.asb", "n.txt"],
         env={"LC_ALL": locale},
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_" + stamp): b"earlier"},
         console=done(b"UD.CMD"),
         needs=needs)


def read_only_folder(context):
    os.chmod(context.path("ro/ud.cmd"), 0o666)
    os.chmod(context.path("ro"), 0o555)


case(name="backup: a file that may not be renamed is left as it is",
     files=with_inputs(**{"ro/ud.cmd": b"earlier"}),
     setup=read_only_folder,
     wrap=lambda context, command: ["setpriv", "--reuid=65534",
                                    "--regid=65534", "--clear-groups"] + command,
     args=["ro/ud.cmd", "d.asb", "n.txt"],
     after={"Fejl.lst": cannot_rename(b"RO/UD.CMD")},
     needs=["posix", "root"])

LONG_NAME = "u" * 240
case(name="backup: a backup name over 259 bytes is refused, the file kept",
     files=with_inputs(**{LONG_NAME: b"earlier"}),
     args=[LONG_NAME, "d.asb", "n.txt"],
     after={"Fejl.lst": cannot_rename(LONG_NAME.upper().encode())})
