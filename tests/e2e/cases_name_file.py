"""End-to-end cases of the name file read again for every data line: a
change between two data lines is seen from the next line on, however the
file was rewritten, and a name file that cannot be read from its start
again (a pipe, a named FIFO) gives the same output as a regular file.
"""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time

from messages import (ACCESS_DENIED, cannot_read, done, failure, not_found,
                      summary)
from model import BOM, convert
from probes import wait_until_reading
from table import (ABSENT, ANY, case, lines, make_fifo, mount_tiny, unmount_tiny,
                   write_fifo)

OLD_NAMES = lines(b"! navne", b"AUS02 gammel_navn", b"AUS03 andet")
NEW_NAMES = lines(b"! navne", b"AUS02 ny_navn_abc", b"AUS03 andet")
assert len(OLD_NAMES) == len(NEW_NAMES)
# Two data lines before the change and two after: the change then falls
# between two later opens of a file the program already holds, as it does
# for most data lines, not only after the first open.
FIRST = b"H> AUS02 'first'\r\nH> AUS02 'second'\r\n"
LATER = b"H> AUS02 'third'\r\nH> AUS02 'fourth'\r\n"
SEEN_FROM_NEXT_LINE = lines(b"H> gammel_navn 'first'", b"H> gammel_navn 'second'",
                            b"H> ny_navn_abc 'third'", b"H> ny_navn_abc 'fourth'")

FILES_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "src", "platform", "files.h")


def coarse_times_window():
    """The widest window, in seconds, that the program allows for the
    resolution of a file's times: its kCoarseTimesWindow (files.h), which
    every file system but the few it knows to keep fine times gets, and
    the Windows program's for every file."""
    with open(FILES_H) as handle:
        found = re.search(r"kCoarseTimesWindow = std::int64_t\{(\d+)\} \* "
                          r"1000000000;", handle.read())
    if not found:
        raise RuntimeError("no kCoarseTimesWindow in whole seconds in " +
                           FILES_H)
    return int(found.group(1))


# Seconds after a file's last change from which the program trusts a copy
# of it read then, wherever it runs: the widest window and a margin.  The
# narrower window of a file system with fine times (21 ms) depends on the
# file system's type and on the build as well as on the file's times; a
# wait too short for the program would pass all the same, on the path
# that does not trust the copy, so the tables do not guess it.
STILL_FOR = coarse_times_window() + 0.3


# A user without rights, whom a file's mode can refuse what it grants root.
OTHER_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
WINE_PREFIX = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "wine-prefix")


def make_other_users_prefix(context):
    """For KONVTAL.exe, a wine prefix of user 65534's own in the case's
    TMPDIR: wine serves a prefix to its owner alone."""
    if not context.windows:
        return
    context.prefix = os.path.join(context.tmp, "prefix")
    subprocess.run([WINE_PREFIX, context.prefix], check=True)
    subprocess.run(["chown", "-R", "65534:65534", context.prefix], check=True)


def as_other_user(context, command):
    """wrap: the program runs as user 65534; KONVTAL.exe in that user's
    prefix (make_other_users_prefix)."""
    if context.windows:
        command = ["env", "HOME=" + context.tmp,
                   "WINEPREFIX=" + context.prefix] + command
    return OTHER_USER + command


def end_other_users_wine(context):
    """Ends the wine server of the prefix of make_other_users_prefix and
    removes its folder (named in the prefix's file "wineserver", in
    TMPDIR), so that the run leaves nothing of that user."""
    if not context.windows:
        return
    user = OTHER_USER + ["env", "WINEPREFIX=" + context.prefix]
    subprocess.run(user + ["wineserver", "-k"], check=False)
    subprocess.run(user + ["wineserver", "-w"], check=True)
    with open(os.path.join(context.prefix, "wineserver")) as handle:
        shutil.rmtree(os.path.join(os.environ.get("TMPDIR") or "/tmp",
                                   handle.read().strip()))


def rewrite_in_place(path, content, keep_modified):
    """Writes `content`, of the file's size, over the file; with
    `keep_modified` its modification time is put back, as cp -p, rsync -t
    --inplace and touch -r do."""
    before = os.stat(path)
    assert before.st_size == len(content)
    with open(path, "r+b") as handle:
        handle.write(content)
    if keep_modified:
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def wait_until_still(path):
    """Waits until the file's last change (its change time: the system
    stamps it from its own clock, whatever the modification time says) lies
    STILL_FOR seconds back, so that the program may trust a copy of it read
    now."""
    time.sleep(max(0.0, os.stat(path).st_ctime + STILL_FOR - time.time()))


def make_data_fifo(context):
    make_fifo(context, "d.asb")


def date_ahead(path):
    """Gives the file a modification time an hour ahead of the clock, as a
    copy from a machine whose clock runs ahead does."""
    os.utime(path, (time.time(), time.time() + 3600))


def change_between_lines(names, still, ahead, change, first=FIRST,
                         later=LATER):
    """Feeds the data FIFO two lines (`first`), changes the name file while
    the program waits for the next, then feeds two more (`later`)."""
    def drive(context, process):
        path = context.path(names)
        if ahead:
            date_ahead(path)
        if still:
            wait_until_still(path)
        with write_fifo(context, "d.asb", process) as fifo:
            fifo.write(first)
            wait_until_reading(process.pid, path)
            change(path)
            fifo.write(later)
    return drive


def rewrite(keep_modified):
    return lambda path: rewrite_in_place(path, NEW_NAMES, keep_modified)


for title, still, ahead, change in [
        ("a still file rewritten, its modification time put back", True,
         False, rewrite(True)),
        ("a still file rewritten", True, False, rewrite(False)),
        ("a still file dated an hour ahead rewritten, its modification time "
         "put back", True, True, rewrite(True)),
        ("a file rewritten within moments of being read, its modification "
         "time put back", False, False, rewrite(True))]:
    case(name="name file: %s, seen from the next data line" % title,
         files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         drive=change_between_lines("n.txt", still, ahead, change),
         after={"d.asb": ANY, "n.txt": NEW_NAMES,
                "out.cmd": SEEN_FROM_NEXT_LINE},
         console=done(b"OUT.CMD"), timeout=30, needs=["proc"])


def replace_by_rename(path):
    """Puts a new file in the name's place, as mv and many editors do."""
    with open(path + ".new", "wb") as handle:
        handle.write(NEW_NAMES)
    os.rename(path + ".new", path)


# The reopen after a data line has opened the file the next line reads: a
# file put in the name's place after it is seen one data line later than a
# rewrite in place, from the line after the next.
case(name="name file: a still file replaced by another between two data "
          "lines, seen from the line after the next",
     files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=change_between_lines("n.txt", True, False, replace_by_rename),
     after={"d.asb": ANY, "n.txt": NEW_NAMES,
            "out.cmd": lines(b"H> gammel_navn 'first'",
                             b"H> gammel_navn 'second'",
                             b"H> gammel_navn 'third'",
                             b"H> ny_navn_abc 'fourth'")},
     console=done(b"OUT.CMD"), timeout=30, needs=["proc"])

# A change of its mode that leaves it readable: the same names from every
# line on (the user without rights cannot read it afterwards otherwise).
case(name="name file: a still file made read-only between two data lines "
          "gives the same names",
     files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=change_between_lines("n.txt", True, False,
                                lambda path: os.chmod(path, 0o444)),
     after={"d.asb": ANY, "n.txt": OLD_NAMES,
            "out.cmd": lines(*[b"H> gammel_navn '%s'" % word for word in
                               (b"first", b"second", b"third", b"fourth")])},
     console=done(b"OUT.CMD"), timeout=30, needs=["proc"])


# The name moves within the file: an index kept from the copy before
# would look for it where it stood.
MOVED_NAMES = lines(b"! navne, nu med en laengere kommentar", b"AUS03 andet",
                    b"AUS02 ny_navn_abc")


def edit_and_leave_alone(context, process):
    """Lets the program trust and index its copy, edits the name file
    between two data lines and leaves it alone until a copy of it would be
    trusted again."""
    path = context.path("n.txt")
    wait_until_still(path)
    with write_fifo(context, "d.asb", process) as fifo:
        fifo.write(FIRST)
        wait_until_reading(process.pid, path)
        with open(path, "wb") as handle:
            handle.write(MOVED_NAMES)
        wait_until_still(path)
        fifo.write(LATER)


case(name="name file: edited between two lines and left alone, its new "
          "names are used, not an index of the old ones",
     files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"], drive=edit_and_leave_alone,
     after={"d.asb": ANY, "n.txt": MOVED_NAMES,
            "out.cmd": SEEN_FROM_NEXT_LINE},
     console=done(b"OUT.CMD"), needs=["proc"])


# --- Whole-second file times ---------------------------------------------

def mount_whole_second_ext4(context, image="disk.img", folder="tiny"):
    """A small ext4 with 128-byte inodes, which keep whole seconds only, in
    `image`, mounted on `folder` (the cleanup unmounts tiny/, and what is
    mounted within it, whatever becomes of the case)."""
    image = context.path(image)
    with open(image, "wb") as handle:
        handle.truncate(4 << 20)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-I", "128", image], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.makedirs(context.path(folder), exist_ok=True)
    subprocess.run(["mount", "-o", "loop", image, context.path(folder)],
                   check=True)


def change_within_the_second(context, process):
    """Writes the name file again at the start of a second, lets the program
    read it, and rewrites it in the same second, so that its times stay
    put."""
    path = context.path("tiny/n.txt")
    time.sleep(1.0 - time.time() % 1.0 + 0.01)
    rewrite_in_place(path, OLD_NAMES, keep_modified=False)
    with write_fifo(context, "d.asb", process) as fifo:
        fifo.write(FIRST)
        wait_until_reading(process.pid, path)
        rewrite_in_place(path, NEW_NAMES, keep_modified=False)
        fifo.write(LATER)


case(name="name file: on whole-second times, a rewrite within the second "
          "of the copy is seen",
     files={}, setup=lambda c: (make_data_fifo(c), mount_whole_second_ext4(c),
                                c.put("tiny/n.txt", OLD_NAMES)),
     args=["out.cmd", "d.asb", "tiny/n.txt", "1"],
     drive=change_within_the_second,
     after={"d.asb": ANY, "disk.img": ANY, "tiny/n.txt": NEW_NAMES,
            "out.cmd": SEEN_FROM_NEXT_LINE},
     console=done(b"OUT.CMD"), timeout=30,
     needs=["proc", "root", "loop-ext4"])


# Two files of one size, written within one second and left alone: on
# whole-second times only the inode tells them apart.
def two_files_of_one_second(context):
    make_data_fifo(context)
    mount_whole_second_ext4(context)
    time.sleep(1.0 - time.time() % 1.0 + 0.01)
    for name, content in [("a.txt", OLD_NAMES), ("b.txt", NEW_NAMES)]:
        with open(context.path("tiny/" + name), "wb") as handle:
            handle.write(content)
    assert int(os.stat(context.path("tiny/a.txt")).st_ctime) == \
        int(os.stat(context.path("tiny/b.txt")).st_ctime), "not in one second"
    os.symlink("tiny/a.txt", context.path("n.txt"))
    wait_until_still(context.path("tiny/b.txt"))


def repoint_link(target):
    """drive: turns the link n.txt from tiny/a.txt to `target` between the
    second and the third data line."""
    def drive(context, process):
        with write_fifo(context, "d.asb", process) as fifo:
            fifo.write(FIRST)
            wait_until_reading(process.pid, context.path("tiny/a.txt"))
            os.symlink(target, context.path("n.new"))
            os.rename(context.path("n.new"), context.path("n.txt"))
            fifo.write(LATER)
    return drive


case(name="name file: on whole-second times, a link repointed to a file of "
          "the same size and second is seen",
     files={}, setup=two_files_of_one_second,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=repoint_link("tiny/b.txt"),
     # The third line is looked up in the file opened after the second.
     after={"d.asb": ANY, "disk.img": ANY,
            "out.cmd": lines(b"H> gammel_navn 'first'", b"H> gammel_navn 'second'",
                             b"H> gammel_navn 'third'", b"H> ny_navn_abc 'fourth'")},
     console=done(b"OUT.CMD"), needs=["proc", "root", "loop-ext4"])


# The first file made on a new ext4 bears the same number on every one: a
# link turned from such a file to another disk's leads to a file that a
# look at the name by its number cannot tell from the file before (the
# look does not show the disk), and only its size, its times or its
# attributes can.  The two are written within one second, and the second
# made to differ from the first in one of these alone.
OTHER_NAMES = NEW_NAMES.replace(b"ny_navn_abc", b"ny_navn_abcdef")


def next_second():
    time.sleep(1.0 - time.time() % 1.0 + 0.01)


def two_disks_one_number(differ):
    """setup: tiny/a.txt on one disk and tiny/b/n.txt on another, of one
    number, n.txt a link to the first; `differ(first, second)` writes the
    second file, within the second of the first unless it says otherwise."""
    def setup(context):
        make_data_fifo(context)
        mount_whole_second_ext4(context)
        first = context.path("tiny/a.txt")
        context.put("tiny/a.txt", b"")
        mount_whole_second_ext4(context, "disk2.img", "tiny/b")
        second = context.path("tiny/b/n.txt")
        context.put("tiny/b/n.txt", b"")
        assert os.stat(first).st_ino == os.stat(second).st_ino, \
            "the two disks' files have two numbers"
        next_second()
        context.put("tiny/a.txt", OLD_NAMES)
        differ(first, second)
        os.symlink("tiny/a.txt", context.path("n.txt"))
        wait_until_still(second)
    return setup


def of_another_size(first, second):
    with open(second, "wb") as handle:
        handle.write(OTHER_NAMES)
    assert int(os.stat(first).st_ctime) == int(os.stat(second).st_ctime)


def changed_a_second_later(first, second):
    """The same size and modification time, a change time a second later."""
    next_second()
    with open(second, "wb") as handle:
        handle.write(NEW_NAMES)
    before = os.stat(first)
    os.utime(second, ns=(before.st_atime_ns, before.st_mtime_ns))
    assert int(os.stat(first).st_ctime) != int(os.stat(second).st_ctime)


def dated_otherwise(first, second):
    """The same size and change time, a modification time an hour back."""
    with open(second, "wb") as handle:
        handle.write(NEW_NAMES)
    os.utime(second, (time.time(), time.time() - 3600))
    assert int(os.stat(first).st_ctime) == int(os.stat(second).st_ctime)


def made_read_only(first, second):
    """The same size and times, read-only."""
    with open(second, "wb") as handle:
        handle.write(NEW_NAMES)
    os.chmod(second, 0o444)
    assert int(os.stat(first).st_ctime) == int(os.stat(second).st_ctime)


def unreadable_to_others(first, second):
    """The same size, times and attributes (both writable by their owner),
    and no right to read for user 65534."""
    with open(second, "wb") as handle:
        handle.write(NEW_NAMES)
    os.chmod(second, 0o640)
    assert int(os.stat(first).st_ctime) == int(os.stat(second).st_ctime)


SEEN_AFTER_THE_NEXT = [b"H> gammel_navn 'first'", b"H> gammel_navn 'second'",
                       b"H> gammel_navn 'third'"]
for title, differ, outcome in [
        ("of another size", of_another_size,
         dict(after={"out.cmd": lines(*SEEN_AFTER_THE_NEXT +
                                      [b"H> ny_navn_abcdef 'fourth'"])},
              console=done(b"OUT.CMD"))),
        ("changed a second later", changed_a_second_later, {}),
        ("dated an hour back", dated_otherwise, {}),
        ("read-only", made_read_only, {}),
        # Read by a user it refuses: the reopen after the third line fails.
        ("that the user may not read", unreadable_to_others,
         dict(after={"out.cmd": lines(*SEEN_AFTER_THE_NEXT)},
              console=failure(ACCESS_DENIED), exit=1, wrap=as_other_user,
              teardown=end_other_users_wine))]:
    fields = dict(after={"out.cmd": lines(*SEEN_AFTER_THE_NEXT +
                                          [b"H> ny_navn_abc 'fourth'"])},
                  console=done(b"OUT.CMD"))
    fields.update(outcome)
    fields["after"].update({"d.asb": ANY, "disk.img": ANY, "disk2.img": ANY})
    setup = two_disks_one_number(differ)
    if "wrap" in fields:
        setup = (lambda c, made=setup: (made(c), make_other_users_prefix(c)))
    case(name="name file: on whole-second times, a link repointed between two "
              "data lines to another disk's file of the same number, %s, is "
              "seen" % title,
         files={}, setup=setup, args=["out.cmd", "d.asb", "n.txt", "1"],
         drive=repoint_link("tiny/b/n.txt"),
         needs=["proc", "root", "loop-ext4"],
         **fields)


# --- Name files that cannot be read again ----------------------------------

def through_process_substitution(context, command):
    """Gives the name file to the program as bash's <(...): a /dev/fd/N of a
    pipe, in place of the argument "@names@"."""
    words = [("<(cat %s)" % shlex.quote(context.path("n.txt")))
             if word == "@names@" else shlex.quote(word) for word in command]
    return ["bash", "-c", "exec " + " ".join(words)]


# What a regular file gives is what the model gives.
NAMES = lines(b"! navnefil", b"AUS01   aus_f\xf8rste  ! kommentar",
              b"  AUS02 aus_anden", b"AUS01 aldrig_brugt")
DATA = lines(b"SERIES<FREQ Q> AUS01 'Bes\xe6ttelse' 1.0", b"SERIES<FREQ Q> MISS1 'x'",
             b"", b"SERIES<FREQ A> AUS02 '\xc6ble' 4.0")
ALL_FOUND = lines(b"H> AUS02 'a'", b"", b"H> AUS01 'b'", b"H> AUS02 'c'")

# A name file of more than a mebibyte beside a small data file: the data's
# codes are read ahead and the index holds their lines only.  It gives what
# the model gives: the first line of a key repeated far apart, a code that
# no line has.
LARGE_NAMES = (b"! fyld\r\n" * 150000 + NAMES +
               lines(b"AUS03 sidst", b"AUS02 aldrig_brugt"))
DATA_AHEAD = DATA + lines(b"H> AUS03 'z'", b"H> AUS02 'y'")
case(name="name file: a large name file beside a small data file gives what "
          "the scan gives",
     files={"data.asb": DATA_AHEAD, "n.txt": LARGE_NAMES},
     args=["ud.cmd", "data.asb", "n.txt", "1"],
     after=dict(zip(["ud.cmd", "Fejl.lst"],
                    convert(DATA_AHEAD, LARGE_NAMES, b"ud.cmd", b"data.asb",
                            b"n.txt"))),
     console=done(b"UD.CMD"))

case(name="name file: a pipe gives what the regular file gives",
     files={"d.asb": ALL_FOUND, "n.txt": NAMES},
     wrap=through_process_substitution,
     args=["out.cmd", "d.asb", "@names@", "1"],
     after={"out.cmd": convert(ALL_FOUND, NAMES, b"out.cmd", b"d.asb", b"")[0]},
     console=done(b"OUT.CMD"), needs=["posix"])


def make_name_fifo(context):
    make_fifo(context, "n.fifo")


def feed_name_fifo(content):
    def drive(context, process):
        try:
            with write_fifo(context, "n.fifo", process) as fifo:
                fifo.write(content)
        except BrokenPipeError:
            pass  # the program stopped reading a file too large
    return drive


case(name="name file: a named FIFO with a writer gives what the regular "
          "file gives",
     files={"data.asb": DATA}, setup=make_name_fifo,
     args=["ud.cmd", "data.asb", "n.fifo", "1"],
     drive=feed_name_fifo(NAMES),
     after=dict(zip(["ud.cmd", "Fejl.lst"],
                    convert(DATA, NAMES, b"ud.cmd", b"data.asb", b"n.fifo"))),
     console=done(b"UD.CMD"))

case(name="name file: a named FIFO's byte-order mark is not part of its "
          "first line",
     files={"data.asb": DATA}, setup=make_name_fifo,
     args=["ud.cmd", "data.asb", "n.fifo", "1"],
     drive=feed_name_fifo(BOM + NAMES),
     after=dict(zip(["ud.cmd", "Fejl.lst"],
                    convert(DATA, BOM + NAMES, b"ud.cmd", b"data.asb",
                            b"n.fifo"))),
     console=done(b"UD.CMD"))

# --- Named FIFOs past what is kept in memory -------------------------------

# Past 16 MiB a FIFO's bytes are kept in an unnamed file among the system's
# temporary files, indexed and read at offsets like a large file on disk;
# where that file cannot be written, in memory.  The run gives what the same
# bytes in a regular file give, to the byte, and leaves nothing in TMPDIR.
KEPT_IN_MEMORY = 16 << 20


def keyed_names(size):
    """A name file of about `size` bytes after a byte-order mark: distinct
    keys K0000000 on, a key repeated at its end, and a last line without a
    line end."""
    count = size // 22
    return (BOM + b"".join(b"K%07d navn_%07d\r\n" % (i, i) for i in range(count))
            + b"K0000005 senere\r\nK9999999 sidste")


FIFO_DATA = lines(b"H> K0000000 'a'", b"H> K0000005 'b'", b"", b"H> MANGLER 'c'",
                  b"H> K0400000 'd'", b"H> K9999999 'e'", b"H> K0000001 'f'")


def same_as_on_disk(content):
    """drive: feeds the FIFO `content`; once the run has ended, the same
    command runs on the same bytes in a regular file of the FIFO's name in
    a folder of its own, and must give the same files, console and status.
    The run itself must leave nothing in its TMPDIR."""
    feed = feed_name_fifo(content)

    def drive(context, process):
        feed(context, process)
        process.wait(timeout=60)
        disk = tempfile.mkdtemp(prefix="konvtal-on-disk-")
        try:
            for name in ["data.asb", "n.fifo"]:
                with open(os.path.join(disk, name), "wb") as handle:
                    handle.write(content if name == "n.fifo"
                                 else context.read(name))
            on_disk = subprocess.run(process.args, cwd=disk,
                                     env=context.environment({}),
                                     stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=60)
            assert (on_disk.returncode, on_disk.stdout) == (0, done(b"UD.CMD")), \
                (on_disk.returncode, on_disk.stdout)
            for name in ["ud.cmd", "Fejl.lst"]:
                with open(os.path.join(disk, name), "rb") as handle:
                    assert context.read(name) == handle.read(), name
        finally:
            shutil.rmtree(disk)
        if not context.windows:
            assert os.listdir(context.tmp) == [], os.listdir(context.tmp)
    return drive


def temporary_folder(place):
    """wrap: the program's TMPDIR is `place` in the scratch folder."""
    return lambda context, command: (
        ["env", "TMPDIR=" + context.path(place)] + command)


# The FIFO is made on the machine that runs the table: under wine the
# Windows program reads it as a pipe, and keeps its bytes in a file of
# GetTempPath's folder.
for title, size, extra in [
        ("past the 16 MiB kept in memory", KEPT_IN_MEMORY + (1 << 20), {}),
        # Its copy fits, but not with an index beside it.
        ("of 15 MB, kept with an index", 15 * 1000 * 1000, {}),
        ("past 16 MiB, its temporary folder full", KEPT_IN_MEMORY + (1 << 20),
         dict(setup=lambda c: (make_name_fifo(c), mount_tiny(c)),
              teardown=unmount_tiny, wrap=temporary_folder("tiny"),
              needs=["linux", "root"])),
        ("past 16 MiB, its temporary folder missing",
         KEPT_IN_MEMORY + (1 << 20),
         dict(wrap=temporary_folder("missing"), needs=["posix"]))]:
    fields = dict(setup=make_name_fifo, needs=[])
    fields.update(extra)
    case(name="name file: a named FIFO " + title + " gives what the same "
              "file on disk gives",
         files={"data.asb": FIFO_DATA},
         args=["ud.cmd", "data.asb", "n.fifo", "1"],
         drive=same_as_on_disk(keyed_names(size)),
         after={"ud.cmd": ANY, "Fejl.lst": ANY},
         console=done(b"UD.CMD"), timeout=60, **fields)

# Memory the run cannot have is no limit while the temporary file takes the
# bytes; only where neither can keep them is the name file not read.
HUGE_NAMES = (b"!" + b"f" * 97 + b"\r\n") * (1 << 20) + b"K1 navn\r\n"


def limit_address_space(place=None):
    def wrap(context, command):
        folder = ["env", "TMPDIR=" + context.path(place)] if place else []
        return folder + ["prlimit", "--as=%d" % (64 << 20), "--"] + command
    return wrap


case(name="name file: a named FIFO larger than the memory the run may have "
          "is read",
     files={"data.asb": lines(b"H> K1 'x'")}, setup=make_name_fifo,
     args=["ud.cmd", "data.asb", "n.fifo", "1"], wrap=limit_address_space(),
     drive=feed_name_fifo(HUGE_NAMES),
     after={"ud.cmd": lines(b"H> navn 'x'")}, console=done(b"UD.CMD"),
     timeout=60, needs=["linux", "unsanitized"])

case(name="name file: a named FIFO that fits neither in memory nor in the "
          "temporary folder cannot be read",
     files={"data.asb": lines(b"H> K1 'x'")},
     setup=lambda c: (make_name_fifo(c), mount_tiny(c)), teardown=unmount_tiny,
     args=["ud.cmd", "data.asb", "n.fifo", "1"],
     wrap=limit_address_space("tiny"), drive=feed_name_fifo(HUGE_NAMES),
     after={"Fejl.lst": cannot_read(b"N.FIFO")},
     timeout=60, needs=["linux", "root", "unsanitized"])


# --- The copy and the index are a cache -----------------------------------
# Whatever a name file holds, the run gives what reading it line by line
# gives.  These name files are too large for the model to read in good
# time, so each expectation is written out from how the file was made.

def pairs(count, prefix=b"K"):
    return b"".join(b"%s%07d N%07d\r\n" % (prefix, i, i) for i in range(count))


CODES = [0, 1, 299999, 599999]
LOOKED_UP = b"".join(b"H> K%07d 'x'\r\n" % i for i in CODES) + \
    b"H> LAST 'x'\r\nH> MISSING 'x'\r\n"
LOOKED_UP_OUTPUT = b"".join(b"H> N%07d 'x'\r\n" % i for i in CODES) + \
    b"H> last_name 'x'\r\nH> MISSING 'x'\r\n"
LOOKED_UP_LOG = not_found(b"MISSING", len(CODES) + 2) + \
    summary(b"D.ASB", b"N.TXT", b"OUT.CMD")


def left_still(context):
    wait_until_still(context.path("n.txt"))


# A file over the size that is kept in memory is indexed over the file
# itself; its block reader grows for a line longer than the block.  So is
# one whose many empty lines once kept its index from fitting beside it.
for title, names, setup in [
        ("too large to keep, with a comment line of 1.1 MB",
         pairs(600000) + b"!" + b"c" * 1100000 + b"\r\nLAST last_name\r\n",
         left_still),
        ("of 5.7 MB, most of it empty lines and a comment line of 300 KB",
         pairs(600000)[:19 * 1000] + pairs(600000)[19 * 299999:19 * 300000] +
         b"\r\n" * 2500000 + b"!" + b"c" * 300000 + b"\r\n" +
         pairs(600000)[19 * 599999:] + b"K0000001 N0000001\r\n" +
         b"LAST last_name\r\n", None)]:
    case(name="name file: " + title + ", gives what reading it gives",
         files={"d.asb": LOOKED_UP, "n.txt": names}, setup=setup,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": LOOKED_UP_OUTPUT, "Fejl.lst": LOOKED_UP_LOG},
         console=done(b"OUT.CMD"))

# Only the first line with a key can be found, however many follow it.
case(name="name file: 500,000 lines with the same key give the first one's "
          "name",
     files={"d.asb": lines(*[b"H> SAME '%d'" % i for i in range(50)] +
                           [b"H> OTHER 'o'"]),
            "n.txt": b"".join(b"SAME s%d\r\n" % i for i in range(500000)) +
            b"OTHER other\r\n"},
     setup=left_still, args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(*[b"H> s0 '%d'" % i for i in range(50)] +
                             [b"H> other 'o'"])},
     console=done(b"OUT.CMD"))


# A name file that keeps changing while the run goes: between every few
# data lines its change time moves, and every third time its bytes are
# written again as they were, through a handle of another process (for
# KONVTAL.exe, one wine knows nothing of).
TOUCHED_NAMES = pairs(5000)
TOUCHED_CODES = [i * 7 % 5000 for i in range(4000)]


def keep_touching(context, process):
    path = context.path("n.txt")
    with write_fifo(context, "d.asb", process) as fifo:
        for chunk in range(0, len(TOUCHED_CODES), 100):
            fifo.write(b"".join(b"H> K%07d 'x'\r\n" % code for code in
                                TOUCHED_CODES[chunk:chunk + 100]))
            os.utime(path)
            if chunk % 300 == 0:
                rewrite_in_place(path, TOUCHED_NAMES, keep_modified=False)
            time.sleep(0.005)


case(name="name file: touched and written again while the run goes, gives "
          "what reading it gives",
     files={"n.txt": TOUCHED_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"], drive=keep_touching,
     after={"d.asb": ANY, "n.txt": TOUCHED_NAMES,
            "out.cmd": b"".join(b"H> N%07d 'x'\r\n" % code
                                for code in TOUCHED_CODES)},
     console=done(b"OUT.CMD"))


# Memory is never required for the copy or the index: in every address
# space in which the run completes with a small name file, it completes
# with one of 16 MB too, which is kept and indexed only where there is room.
def run_limited(program, limit, folder, names):
    result = subprocess.run(["prlimit", "--as=%d" % limit, "--"] + program +
                            ["out.cmd", "d.asb", names, "1"],
                            cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    with open(os.path.join(folder, "out.cmd"), "rb") as handle:
        return result.returncode, result.stdout, handle.read()


BIG_NAMES = pairs(16 * 1024 * 1024 // 19 - 2) + b"LAST last_name\r\n"


def sweep_with_a_large_name_file(context, process):
    process.wait()
    program = process.args[:-4]
    small = context.path("small.txt")
    with open(small, "wb") as handle:
        handle.write(b"".join(b"K%07d N%07d\r\n" % (i, i) for i in CODES) +
                     b"LAST last_name\r\n")
    expected = (0, done(b"OUT.CMD"), LOOKED_UP_OUTPUT)
    low, high = 1 << 20, 256 << 20  # fails, completes
    while high - low > 64 << 10:
        middle = (low + high) // 2
        if run_limited(program, middle, context.folder, "small.txt") == expected:
            high = middle
        else:
            low = middle
    for extra in range(1 << 20, 66 << 20, 5 << 20):
        outcome = run_limited(program, high + extra, context.folder, "n.txt")
        assert outcome[:2] == expected[:2] and outcome[2] == expected[2], \
            ("address space %d MiB over the small file's need" % (extra >> 20),
             outcome[:2])


case(name="name file: of 16 MB, in any address space the run with a small "
          "one fits in, gives what reading it gives",
     files={"d.asb": LOOKED_UP, "n.txt": BIG_NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=sweep_with_a_large_name_file,
     after={"out.cmd": LOOKED_UP_OUTPUT, "Fejl.lst": LOOKED_UP_LOG,
            "small.txt": ANY},
     console=done(b"OUT.CMD"), timeout=60, needs=["linux", "unsanitized"])


# A name file that is a FIFO for one open only: what it gives serves the
# line looked up in it, and the plain file that takes the name next serves
# the lines after, as every open asks the system again.
FIFO_NAMES = lines(b"AUS02 fra_fifo")


def fifo_for_one_open(context, process):
    path = context.path("n.txt")
    with write_fifo(context, "d.asb", process) as fifo:
        fifo.write(FIRST)
        wait_until_reading(process.pid, path)
        os.rename(path, context.path("n.old"))
        os.mkfifo(path)
        # The third line is looked up in the file opened after the second;
        # the open after the third meets the FIFO.
        fifo.write(b"H> AUS02 'third'\r\n")
        with open(path, "wb") as names:
            names.write(FIFO_NAMES)
        wait_until_reading(process.pid, path)
        os.remove(path)
        os.rename(context.path("n.new"), path)
        fifo.write(b"H> AUS02 'fourth'\r\nH> AUS02 'fifth'\r\n")


case(name="name file: a FIFO for one open between two data lines, then a "
          "plain file again",
     files={"n.txt": OLD_NAMES, "n.new": NEW_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"], drive=fifo_for_one_open,
     after={"d.asb": ANY, "n.txt": NEW_NAMES, "n.new": ABSENT,
            "n.old": OLD_NAMES,
            "out.cmd": lines(b"H> gammel_navn 'first'", b"H> gammel_navn 'second'",
                             b"H> gammel_navn 'third'", b"H> fra_fifo 'fourth'",
                             b"H> ny_navn_abc 'fifth'")},
     console=done(b"OUT.CMD"), timeout=30, needs=["proc"])
