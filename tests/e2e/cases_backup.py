"""End-to-end cases of the backup of an earlier output file."""
import os
import re

from messages import cannot_rename, cannot_write, done
from table import ANY, SPECIAL, case, lines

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

# Longer than the new output: none of its bytes may be left behind it.
case(name="backup: OVERWRITE 1 overwrites the earlier file",
     files=with_inputs(**{"ud.cmd": b"an earlier, longer output\r\n" * 8}),
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     after={"ud.cmd": OUTPUT},
     console=done(b"UD.CMD"))

# Emptying the earlier file is the open's work, not the writes': an empty
# data file writes nothing over even one byte.
case(name="backup: OVERWRITE 1 empties an earlier file of one byte",
     files=with_inputs(**{"ud.cmd": b"e", "d.asb": b""}),
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     after={"ud.cmd": b""},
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


def dangling_link(context):
    os.symlink("nowhere", context.path("ud.cmd"))


def link_kept_as_backup(context):
    kept = [n for n in os.listdir(context.folder) if ANY_STAMP.fullmatch(n)]
    assert [os.readlink(context.path(n)) for n in kept] == ["nowhere"], kept


# A link that leads nowhere is an earlier file too: it is moved aside, and
# the new output takes its name without following it.
case(name="backup: a dangling link as the output is kept as the backup",
     files=with_inputs(), setup=dangling_link, check=link_kept_as_backup,
     args=["ud.cmd", "d.asb", "n.txt"],
     after={"ud.cmd": OUTPUT, ANY_STAMP: SPECIAL},
     console=done(b"UD.CMD"), needs=["posix"])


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

# The backup name at a fixed clock, worked out by hand from each LC_TIME
# locale's d_fmt, t_fmt, names and designators (`locale d_fmt t_fmt abday
# abmon day am_pm`).  5 March 2004 was a Friday, 14 July 2019 a Sunday.
EXAMPLE_TIME = "2004-03-05 09:07:03"
STAMPS = [
    # No regional settings: m/d/yy, then h:mm:ss and am or pm.
    ("C", EXAMPLE_TIME, "3-5-0490703 am"),
    ("C.UTF-8", EXAMPLE_TIME, "3-5-0490703 am"),
    ("POSIX", EXAMPLE_TIME, "3-5-0490703 am"),
    ("C", "2004-03-05 00:30:00", "3-5-04123000 am"),
    ("C", "2004-03-05 12:30:00", "3-5-04123000 pm"),
    ("C", "2004-03-05 13:05:09", "3-5-0410509 pm"),
    # %d-%m-%Y and %T
    ("da_DK.UTF-8", EXAMPLE_TIME, "05-03-2004090703"),
    # %d.%m.%Y: the dots go with the colons
    ("de_DE.UTF-8", EXAMPLE_TIME, "05032004090703"),
    # %m/%d/%Y and %r, the 12-hour clock with a leading zero
    ("en_US.UTF-8", EXAMPLE_TIME, "03-05-2004090703 AM"),
    ("en_US.UTF-8", "2021-12-31 23:59:59", "12-31-2021115959 PM"),
    # %Y年%m月%d日 and %H時%M分%S秒: no separator to remove, the time
    # separator is the default
    ("ja_JP.UTF-8", EXAMPLE_TIME, "2004年03月05日090703"),
    # %d %b, %Y and %Z %I:%M:%S %p: Arabic month names and designators
    ("ar_EG.UTF-8", EXAMPLE_TIME, "05 مار, 2004090703 ص"),
    ("ar_EG.UTF-8", "2021-12-31 23:59:59", "31 ديس, 2021115959 م"),
    # %a %e.%b %Y: the abbreviated day name
    ("is_IS.UTF-8", EXAMPLE_TIME, "fös 5mar 2004090703"),
    ("is_IS.UTF-8", "2019-07-14 21:45:10", "sun 14júl 2019214510"),
    # %Y年%m月%d日 %A and %p %I時%M分%S秒 %Z: the full day name, and the
    # designator before the time
    ("zh_HK.UTF-8", EXAMPLE_TIME, "2004年03月05日 星期五上午 090703"),
    ("zh_HK.UTF-8", "2004-03-05 13:05:09", "2004年03月05日 星期五下午 010509"),
]
for locale, clock, stamp in STAMPS:
    needs = [] if locale in ("C", "C.UTF-8", "POSIX") else ["locale:" + locale]
    case(name="backup: the stamp of %s at %s" % (locale, clock),
         files=with_inputs(**{"ud.cmd": b"earlier"}),
         args=["ud.cmd", "d.asb", "n.txt"],
         env={"LC_ALL": locale}, clock=clock,
         after={"ud.cmd": OUTPUT, "ud.cmd_" + stamp: b"earlier"},
         console=done(b"UD.CMD"),
         needs=needs)

# Where renameat2 knows no RENAME_NOREPLACE, a link and an unlink make the
# backup, and still replace no file.
case(name="backup: without RENAME_NOREPLACE a link and an unlink make it",
     files=with_inputs(**{"ud.cmd": b"earlier",
                          "ud.cmd_3-5-0490703 am": b"taken"}),
     args=["ud.cmd", "d.asb", "n.txt"],
     preload=["no-rename-noreplace"], clock=EXAMPLE_TIME,
     after={"ud.cmd": OUTPUT, "ud.cmd_3-5-0490703 am_2": b"earlier"},
     console=done(b"UD.CMD"))


# Another process at the rename: one that removes the earlier file leaves
# the name free, as on a first run; one that takes the name once it is free
# keeps its file, for the new output is made only where no file is.  The
# other process acts in renameat2, which a program built with the portable
# stand-ins never calls.
RACES = [
    ("the earlier file removed just before the rename is no failed rename",
     "remove", {"ud.cmd": OUTPUT}, done(b"UD.CMD")),
    ("a file that takes the name after the rename is kept", "take",
     {"ud.cmd": b"taken", ANY_STAMP: b"earlier",
      "Fejl.lst": cannot_write(b"UD.CMD")}, b""),
    # The file is held open, locked for reading, across the rename.
    ("another run cannot write the file while it is renamed", "write",
     {"ud.cmd": OUTPUT, ANY_STAMP: b"earlier"}, done(b"UD.CMD")),
]
for title, race, after, console in RACES:
    case(name="backup: " + title,
         files=with_inputs(**{"ud.cmd": b"earlier"}),
         args=["ud.cmd", "d.asb", "n.txt"],
         preload=["backup-race"], env={"KONVTAL_BACKUP_RACE": race},
         after=after, console=console, needs=["linux-calls"])

# Between the link and the unlink another file takes the old name: the
# name is removed only while it still leads to the file that was linked.
case(name="backup: without RENAME_NOREPLACE, a file that takes the name "
          "between the link and the unlink is kept",
     files=with_inputs(**{"ud.cmd": b"earlier"}),
     args=["ud.cmd", "d.asb", "n.txt"],
     preload=["no-rename-noreplace", "backup-race"],
     env={"KONVTAL_BACKUP_RACE": "relink"},
     after={"ud.cmd": b"taken", ANY_STAMP: b"earlier",
            "Fejl.lst": cannot_write(b"UD.CMD")})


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
     needs=["linux", "root"])

# The backup name passes 259 bytes at every clock, the stamp being at least
# 14 bytes, while each part of the path stays within what a file system
# takes: only the program's own limit refuses it.
LONG_NAME = "L" * 110 + "/" + "u" * 139
case(name="backup: a backup name over 259 bytes is refused, the file kept",
     files=with_inputs(**{LONG_NAME: b"earlier"}),
     args=[LONG_NAME, "d.asb", "n.txt"],
     after={"Fejl.lst": cannot_rename(LONG_NAME.upper().encode())})
