"""The end-to-end table of real I/O faults: full disks and devices, a
standard output that cannot take the run's bytes, the file-size and memory
limits, FIFOs whose other end leaves, a name file that goes away between two
data lines, and reads and closes that fiu-run makes fail.  The form of a
case: table.py."""
import ctypes
import os
import re
import subprocess
import time
from collections import namedtuple

from cases_name_file import (as_other_user, end_other_users_wine,
                             make_data_fifo, make_other_users_prefix,
                             wait_until_still)
from messages import (ACCESS_DENIED, FILE_NOT_FOUND, INVALID_FILENAME,
                      OUT_OF_MEMORY, USAGE_CONSOLE, USAGE_LOG, after_console,
                      cannot_read, cannot_write, done, failure, io_error,
                      malformed, not_found, report_pattern)
from probes import wait_until_holding, wait_until_reading
from table import (ABSENT, ANY, CRLF, case, lines, mount_tiny, unmount_tiny,
                   write_fifo)

# --- Real I/O faults -----------------------------------------------------

ALL_FOUND_DATA = b"".join(b"H> AUS02 'line %d'\r\n" % i for i in range(1000))
NAME_FILE = lines(b"AUS02 aus_anden")


# The device is reached through a link in the scratch folder: a fault that
# renamed or replaced the output file can only move the link.
case(name="faults: a full character device fails at the first line end",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     setup=lambda context: os.symlink("/dev/full", context.path("full")),
     args=["full", "d.asb", "n.txt", "1"],
     console=failure(io_error(112)), exit=1, needs=["linux"])

case(name="faults: a full disk while writing, no completion line",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     console=failure(io_error(112)), exit=1, needs=["linux", "root"])

# 64 output lines of exactly 128 bytes fill the 8 KiB disk to the byte; the
# last short line only reaches it when the output file is closed.
EXACT_DATA = b"H> C '" + b"x" * 120 + CRLF
case(name="faults: a close that fails comes after the completion line",
     files={"d.asb": EXACT_DATA * 64 + b"H> C 'y" + CRLF, "n.txt": lines(b"C N")},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     console=after_console(done(b"TINY/OUT.CMD"), failure(io_error(112))),
     exit=1, needs=["linux", "root"])


case(name="faults: the output's close fails after a malformed last line",
     files={"d.asb": EXACT_DATA * 64 + b"H> C 'y" + CRLF + b"no markers" + CRLF,
            "n.txt": lines(b"C N")},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     after={"Fejl.lst": malformed(66, b"D.ASB", b"no markers")},
     console=failure(io_error(112)), exit=1, needs=["linux", "root"])


def full_tiny(context):
    """A tiny disk with not one byte left."""
    mount_tiny(context)
    fd = os.open(context.path("tiny/filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(fd, b"f" * 4096):
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


def in_tiny(context, command):
    return ["sh", "-c", 'cd tiny && exec "$@"', "sh"] + command


# The error log, in the working folder, gets its first block only from the
# summary's last line: that line's test reports the full disk, before any
# completion line.  The output, on another disk, keeps its line.  The
# error log, created empty on the full disk, is not emptied again.
case(name="faults: the summary's last line meets a full disk",
     files={"d.asb": lines(b"H> MISS 'x'"), "n.txt": NAME_FILE},
     setup=full_tiny, teardown=unmount_tiny, wrap=in_tiny,
     args=["../out.cmd", "../d.asb", "../n.txt", "1"],
     after={"out.cmd": lines(b"H> MISS 'x'"), "tiny/filler": ABSENT},
     console=failure(io_error(112)), exit=1, needs=["tmpfs", "root"])

ALL_FOUND_OUTPUT = b"".join(b"H> aus_anden 'line %d'\r\n" % i
                            for i in range(1000))

# A console that cannot take the run's last bytes cannot carry a report:
# the exit status alone tells.  The output, several blocks long, is whole
# all the same: the report passes its last bytes on.  The standard output
# is set up before the program starts, so the Windows program meets these
# faults too.
StdoutFault = namedtuple("StdoutFault", "title redirection disk after needs")
STDOUT_FAULTS = [
    StdoutFault(title="on /dev/full", redirection=">/dev/full", disk={},
                after={}, needs=[]),
    StdoutFault(title="closed", redirection=">&-", disk={}, after={}, needs=[]),
    StdoutFault(title="a file on a full disk", redirection=">tiny/console",
                disk={"setup": full_tiny, "teardown": unmount_tiny},
                after={"tiny/filler": ABSENT}, needs=["linux", "root"]),
]
for fault in STDOUT_FAULTS:
    case(name="faults: a completed conversion with its standard output " +
         fault.title,
         files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
         wrap=lambda context, command, redirection=fault.redirection: [
             "sh", "-c", 'exec "$@" ' + redirection, "sh"] + command,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after=dict(fault.after, **{"out.cmd": ALL_FOUND_OUTPUT}), exit=1,
         needs=fault.needs, **fault.disk)

# A write past the file-size limit (ulimit -f) fails like any other write,
# with ERROR_FILE_TOO_LARGE, instead of killing the program: the output
# keeps every block that fitted, 64 of them.
case(name="faults: a write past the file-size limit is a failed write",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=lambda context, command: ["prlimit", "--fsize=8192", "--"] + command,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": ALL_FOUND_OUTPUT[:8192]},
     console=failure(io_error(223)), exit=1, needs=["linux"])

# The error log's last bytes too, when the limit stops the output.
case(name="faults: the file-size limit keeps the error log whole",
     files={"d.asb": lines(b"H> MISS 'x'") + ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=lambda context, command: ["prlimit", "--fsize=8192", "--"] + command,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": (lines(b"H> MISS 'x'") + ALL_FOUND_OUTPUT)[:8192],
            "Fejl.lst": not_found(b"MISS", 1)},
     console=failure(io_error(223)), exit=1, needs=["linux"])


def open_fifo_reader(context):
    # The reader is there before the program starts: a FIFO that nobody
    # reads counts as an output that cannot be created.
    os.mkfifo(context.path("out.cmd"))
    context.reader = os.open(context.path("out.cmd"), os.O_RDONLY | os.O_NONBLOCK)


def reader_leaves_at_once(context, process):
    # Leaves as soon as the program holds its end, without reading a byte.
    try:
        wait_until_holding(process.pid, context.path("out.cmd"))
    finally:
        os.close(context.reader)


# More output than a pipe holds, so that writes fail whenever the reader
# leaves.
case(name="faults: an output FIFO whose reader leaves at once",
     files={"d.asb": ALL_FOUND_DATA * 10, "n.txt": NAME_FILE},
     setup=open_fifo_reader, drive=reader_leaves_at_once,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     console=failure(io_error(232)), exit=1, needs=["linux"])


def feed_fifo(act):
    """Feeds the data file through a FIFO: one line, then `act` once the
    program holds the name file open and waits for the next line, then a
    second line."""
    def drive(context, process):
        with write_fifo(context, "d.asb", process) as fifo:
            fifo.write(b"H> AUS02 'first'\r\n")
            wait_until_reading(process.pid, context.path("sub/n.txt"))
            act(context)
            fifo.write(b"H> AUS02 'second'\r\nH> AUS02 'third'\r\n")
    return drive


def put_folder_in_place(context, name, kept):
    """Puts a folder under `name` in one step, the file that bore it then
    named `kept`: a rename and a mkdir would leave a moment without either,
    which a run that reopens the name file all the time can meet."""
    os.mkdir(context.path(kept))
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.renameat2(AT_FDCWD, context.path(kept).encode(), AT_FDCWD,
                      context.path(name).encode(), RENAME_EXCHANGE) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), context.path(name))


AT_FDCWD = -100
RENAME_EXCHANGE = 2


ReopenFault = namedtuple("ReopenFault", "title act message changes needs")
REOPEN_FAULTS = [
    ReopenFault(title="the name file is removed",
                act=lambda c: os.remove(c.path("sub/n.txt")),
                message=FILE_NOT_FOUND, changes={"sub/n.txt": ABSENT},
                needs=[]),
    ReopenFault(title="the name file's folder is moved away",
                act=lambda c: os.rename(c.path("sub"), c.path("moved")),
                message=INVALID_FILENAME,
                changes={"sub/": ABSENT, "sub/n.txt": ABSENT, "moved/": None,
                         "moved/n.txt": NAME_FILE},
                needs=[]),
    ReopenFault(title="the name file may no longer be read",
                act=lambda c: os.chmod(c.path("sub/n.txt"), 0),
                message=ACCESS_DENIED, changes={}, needs=["root"]),
    # Left alone until a copy read after the change would be trusted: the
    # change came after the name file's last open, which must be made again.
    ReopenFault(title="the name file may no longer be read, and is left "
                      "alone for a while,",
                act=lambda c: (os.chmod(c.path("sub/n.txt"), 0),
                               wait_until_still(c.path("sub/n.txt"))),
                message=ACCESS_DENIED, changes={}, needs=["root"]),
    ReopenFault(title="a folder is put in the name file's place",
                act=lambda c: put_folder_in_place(c, "sub/n.txt", "sub/old.txt"),
                message=ACCESS_DENIED,
                changes={"sub/n.txt": ABSENT, "sub/n.txt/": None,
                         "sub/old.txt": NAME_FILE},
                needs=[]),
]
# The line read before the name file went still gets its name: the reopen
# after it fails, and the lines written before stay in the output.
for fault in REOPEN_FAULTS:
    after = {"d.asb": ANY,
             "out.cmd": lines(b"H> aus_anden 'first'", b"H> aus_anden 'second'")}
    after.update(fault.changes)
    case(name="faults: %s between two data lines" % fault.title,
         files={"sub/n.txt": NAME_FILE},
         args=["out.cmd", "d.asb", "sub/n.txt", "1"],
         drive=feed_fifo(fault.act),
         **(dict(setup=lambda c: (make_data_fifo(c), make_other_users_prefix(c)),
                 wrap=as_other_user, teardown=end_other_users_wine)
            if "root" in fault.needs else dict(setup=make_data_fifo)),
         after=after, console=failure(fault.message), exit=1,
         needs=["proc"] + fault.needs)


# The same faults while the run goes, where no look at the program can tell
# which data line it waits for (KONVTAL.exe under wine): the data FIFO is
# fed until the output file has its first block, then the fault is made and
# one more line fed.  Which line the run ends after varies; the report does
# not.
def output_size(context):
    """The output's size so far; 0 while the run has not yet made it (it
    opens the data file first)."""
    try:
        return os.path.getsize(context.path("out.cmd"))
    except FileNotFoundError:
        return 0


def feed_until_written(act):
    def drive(context, process):
        deadline = time.monotonic() + 60
        with write_fifo(context, "d.asb", process) as fifo:
            number = 0
            while output_size(context) == 0:
                assert time.monotonic() < deadline, "no output was written"
                fifo.write(b"".join(b"H> AUS02 'line %d'\r\n" % (number + i)
                                    for i in range(100)))
                number += 100
                time.sleep(0.01)
            act(context)
            # Lines fed before the change may still wait in the FIFO, and
            # the reopen after the first of them ends the run: the reader
            # may be gone by now.
            try:
                fifo.write(b"H> AUS02 'last'\r\n")
            except BrokenPipeError:
                pass
    return drive


for fault in REOPEN_FAULTS:
    if fault.needs:
        continue  # another user's rows
    after = {"d.asb": ANY, "out.cmd": ANY}
    after.update(fault.changes)
    case(name="faults: %s while the run goes" % fault.title,
         files={"sub/n.txt": NAME_FILE}, setup=make_data_fifo,
         args=["out.cmd", "d.asb", "sub/n.txt", "1"],
         drive=feed_until_written(fault.act),
         after=after, console=failure(fault.message), exit=1, timeout=60)


def fiu(spec):
    return lambda context, command: ["fiu-run", "-x", "-c", spec] + command


case(name="faults: a failing read of the data file",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/rw/read,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=failure(io_error(1117)), exit=1,
     needs=["posix", "fiu", "unsanitized"])

# Errors of the network that Linux numbers as the program's own codes (100,
# 101, 106), as a full disk (112) or as the code of an error log that could
# not be made (103): each is reported with the Windows code of its meaning.
for error, name, code in [(100, "ENETDOWN", 1222), (101, "ENETUNREACH", 1231),
                          (103, "ECONNABORTED", 1236), (106, "EISCONN", 1230),
                          (112, "EHOSTDOWN", 1256)]:
    case(name="faults: a read of the data file failing with %s" % name,
         files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
         wrap=fiu("enable name=posix/io/rw/read,failinfo=%d" % error),
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": b""},
         console=failure(io_error(code)), exit=1,
         needs=["linux", "fiu", "unsanitized"])

# The name file is read whole at an offset into the copy that serves its
# lookups: a failure there must not read as a file without names, nor end
# a run whose lookups never need the bytes that failed.  The copy is given
# up and the file read in order, as without a copy, which finds the name.
# Only a build that can tell the file system keeps a copy (the portable
# stand-in knows none, and reads the name file block by block).
case(name="faults: a failing read of the name file into its copy",
     files={"d.asb": lines(b"H> AUS02 'x'", b"H> AUS02 'y'"),
            "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/rw/pread,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'", b"H> aus_anden 'y'")},
     console=done(b"OUT.CMD"),
     needs=["linux-calls", "fiu", "unsanitized"])


def fail_reads_within_a_line(context, process):
    """Feeds one data line, then makes every later read fail while the
    program waits for more, and feeds part of a line without its markers."""
    with write_fifo(context, "d.asb", process) as fifo:
        fifo.write(b"H> AUS02 'first'\r\n")
        wait_until_reading(process.pid, context.path("n.txt"))
        subprocess.run(["fiu-ctrl", "-c",
                        "enable name=posix/io/rw/read,failinfo=5",
                        str(process.pid)], check=True,
                       env=dict(os.environ, TMPDIR=context.tmp))
        fifo.write(b"H> AUS02")


case(name="faults: a read of the data file fails within a line",
     files={"n.txt": NAME_FILE}, setup=make_data_fifo,
     wrap=lambda context, command: ["fiu-run", "-x"] + command,
     drive=fail_reads_within_a_line,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"d.asb": ANY, "out.cmd": lines(b"H> aus_anden 'first'")},
     console=failure(io_error(1117)), exit=1,
     needs=["linux", "fiu", "unsanitized"])

CLOSE_FAULTS = [
    ("on the usage path", [], {"Fejl.lst": USAGE_LOG}, USAGE_CONSOLE),
    ("on the cannot-open path", ["out.cmd", "missing.asb", "n.txt", "1"],
     {"Fejl.lst": cannot_read(b"MISSING.ASB")}, b""),
]
for title, args, after, console in CLOSE_FAULTS:
    case(name="faults: the error log's close fails " + title,
         files={"n.txt": NAME_FILE},
         wrap=fiu("enable name=posix/io/oc/close,failinfo=5"),
         args=args, after=after,
         console=after_console(console, failure(io_error(1117))),
         exit=1, needs=["posix", "fiu", "unsanitized"])

case(name="faults: a failing close after the completion line",
     files={"d.asb": b"", "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/oc/close,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=after_console(done(b"OUT.CMD"), failure(io_error(1117))),
     exit=1, needs=["posix", "fiu", "unsanitized"])

case(name="faults: the error log is a folder, a code is missing",
     files={"Fejl.lst/": None, "d.asb": lines(b"H> AUS02 'x'", b"H> MISS 'y'"),
            "n.txt": NAME_FILE},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=after_console(cannot_write(b"FEJL.LST"),
                           failure(io_error(103))),
     exit=1)

case(name="faults: the error log is a folder, on the usage path",
     files={"Fejl.lst/": None},
     args=[],
     console=after_console(cannot_write(b"FEJL.LST"),
                           failure(io_error(103))),
     exit=1)


# The address tells which test fired: the same one in every run.
ADDRESS_REPORT = report_pattern(io_error(103),
                                address=rb"(?P<address>[0-9A-F]{8})")
case(name="faults: two runs of one failing case report one address",
     files={"Fejl.lst/": None},
     wrap=lambda context, command: ["sh", "-c", '"$@"; "$@"', "sh"] + command,
     args=[],
     console=re.compile(
         (re.escape(cannot_write(b"FEJL.LST")) + ADDRESS_REPORT) +
         re.escape(cannot_write(b"FEJL.LST")) +
         report_pattern(io_error(103), address=rb"(?P=address)")),
     exit=1)


def limit_memory(context, command):
    return ["prlimit", "--as=%d" % (96 << 20), "--"] + command


case(name="faults: memory runs out on a huge line",
     files={"d.asb": b"H> C '" + b"x" * (160 << 20), "n.txt": NAME_FILE},
     wrap=limit_memory,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=OUT_OF_MEMORY,
     exit=1, needs=["linux", "unsanitized"])

case(name="faults: no standard output: the first console line ends the run",
     files={},
     wrap=lambda context, command: ["sh", "-c", 'exec "$@" >&-', "sh"] + command,
     args=["only-one"],
     # The run ends before the log is closed, which the report makes up for.
     after={"Fejl.lst": USAGE_LOG},
     exit=1)
