"""End-to-end cases of runs that overlap, files that alias each other, and
names that are not plain files: nothing may be lost or mixed, nothing may
wait forever, and no failure may end as a success."""
import os
import re
import shlex
import shutil
import subprocess
from collections import namedtuple

from messages import (OUT_OF_MEMORY_MESSAGE, after_console, cannot_read,
                      cannot_rename, cannot_write, done, failure, io_error,
                      not_found, summary)
from model import convert
from probes import reads_named_fifo, wait_until_reading, waits_in
from table import ABSENT, ANY, FifoReader, case, lines, make_fifo, write_fifo
from wine_start import check_started

DATA = lines(b"H> K1 'x'", b"H> K2 'y'")
NAMES = lines(b"K1 en", b"K2 to")
OUTPUT = lines(b"H> en 'x'", b"H> to 'y'")
INPUTS = {"d.asb": DATA, "n.txt": NAMES}
STAMPED = re.compile(r"ud\.cmd_[^/\\]+")
LOG_REFUSED = after_console(cannot_write(b"FEJL.LST"), failure(io_error(103)))


def with_inputs(**files):
    result = dict(INPUTS)
    result.update(files)
    return result


# --- Runs at once on one output -----------------------------------------

# Large enough that the runs overlap; two name files give two outputs.
MANY = b"".join(b"H> K%d '%d'\r\n" % (i % 2, i) for i in range(20000))
NAMES_A = lines(b"K0 a0", b"K1 a1")
NAMES_B = lines(b"K0 b0", b"K1 b1")


def converted(names):
    return convert(MANY, names, b"ud.cmd", b"d.asb", b"n.txt")[0]


RUNS = 6


def start_together(context, command):
    """One shell starts every run at once and waits for them all; each
    run's console and status land in files of their own."""
    script = ('for i in $(seq %d); do names=a; [ $((i %% 2)) = 0 ] && names=b;'
              ' ( "$@" ud.cmd d.asb n$names.txt >console$i; echo $? >status$i ) &'
              ' done; wait' % RUNS)
    return ["sh", "-c", script, "sh"] + command[:-3]


def every_file_whole(context):
    outputs = {converted(NAMES_A): "a", converted(NAMES_B): "b",
               b"earlier": "earlier"}
    made = {"a": 0, "b": 0, "earlier": 0}
    for name in os.listdir(context.folder):
        if name == "ud.cmd" or name.startswith("ud.cmd_"):
            content = context.read(name)
            assert content in outputs, "%s is no run's whole output" % name
            made[outputs[content]] += 1
    assert made["earlier"] == 1, "the earlier output survives %d times" % made["earlier"]
    finished = {"a": 0, "b": 0}
    for i in range(1, RUNS + 1):
        status = context.read("status%d" % i).strip()
        console = context.read("console%d" % i)
        if console == done(b"UD.CMD"):
            assert status == b"0"
            finished["a" if i % 2 else "b"] += 1
        elif status == b"1":
            assert LOG_REFUSED.fullmatch(console), console
        else:
            # Refused before it wrote: another run held the output.
            assert status == b"0" and console == b"", (status, console)
    assert finished == {"a": made["a"], "b": made["b"]}, (finished, made)
    if os.path.exists(context.path("Fejl.lst")):
        assert context.read("Fejl.lst") in (cannot_write(b"UD.CMD"),
                                            cannot_rename(b"UD.CMD"))


def clear_results(context):
    for name in os.listdir(context.folder):
        if name not in ("d.asb", "na.txt", "nb.txt"):
            os.remove(context.path(name))


case(name="overlap: runs at once on one output leave whole files only",
     files={"d.asb": MANY, "na.txt": NAMES_A, "nb.txt": NAMES_B,
            "ud.cmd": b"earlier"},
     args=["ud.cmd", "d.asb", "na.txt"], wrap=start_together,
     check=every_file_whole, teardown=clear_results,
     after={"ud.cmd": ABSENT}, stamps=True)

# Another run's backup that comes the very moment the output's name appears
# (a preloaded library acts in the open or the link that gives it) finds
# the new output held already, and moves nothing: with no earlier output,
# and after this run's own backup.
for title, files, arguments, after in [
        ("with OVERWRITE 1", with_inputs(), ["ud.cmd", "d.asb", "n.txt", "1"],
         {"ud.cmd": OUTPUT}),
        ("after a backup", with_inputs(**{"ud.cmd": b"earlier"}),
         ["ud.cmd", "d.asb", "n.txt"], {"ud.cmd": OUTPUT, STAMPED: b"earlier"})]:
    case(name="overlap: a backup the moment the output is made finds it "
              "held, " + title,
         files=files, args=arguments, preload=["creation-race"],
         env={"KONVTAL_CREATION_RACE": "ud.cmd"}, after=after,
         console=done(b"UD.CMD"))


# --- A second run while the first one writes ------------------------------

FIRST_ARGS = ["ud.cmd", "fifo.asb", "n.txt", "1"]


def second_run(first_line, arguments, expected_console, expected_log):
    """Feeds the first run one data line, then runs a second program on the
    same folder while the first holds its files, then lets the first end."""
    def drive(context, process):
        program = process.args[:-len(FIRST_ARGS)]
        with write_fifo(context, "fifo.asb", process) as fifo:
            fifo.write(first_line)
            wait_until_reading(process.pid, context.path("n.txt"))
            second = subprocess.run(program + arguments, cwd=context.folder,
                                    stdout=subprocess.PIPE, timeout=30)
            log = (context.read("Fejl.lst")
                   if os.path.exists(context.path("Fejl.lst")) else None)
            fifo.write(b"H> K2 'y'\r\n")
        if isinstance(expected_console, re.Pattern):
            assert expected_console.fullmatch(second.stdout), second.stdout
            assert second.returncode == 1, second.returncode
        else:
            assert second.stdout == expected_console, second.stdout
            assert second.returncode == 0, second.returncode
        assert log == expected_log, log
    return drive


def make_data_fifo(context):
    make_fifo(context, "fifo.asb")


FOUND = b"H> K1 'x'\r\n"
MISSING = b"H> MISS 'x'\r\n"
MISSING_LOG = not_found(b"MISS", 1) + summary(b"FIFO.ASB", b"N.TXT", b"UD.CMD")

# A second run while the first one holds its files: what the second run
# shows on the console, what Fejl.lst holds while the first still runs, and
# the folder afterwards.
SecondRun = namedtuple("SecondRun", "title first_line arguments console log changes")
SECOND_RUNS = [
    SecondRun(title="OVERWRITE 1 cannot empty the output another run writes",
              first_line=FOUND, arguments=["ud.cmd", "d.asb", "n.txt", "1"],
              console=b"", log=cannot_write(b"UD.CMD"),
              changes={"ud.cmd": OUTPUT, "Fejl.lst": cannot_write(b"UD.CMD")}),
    SecondRun(title="a backup cannot move the output another run writes",
              first_line=FOUND, arguments=["ud.cmd", "d.asb", "n.txt"],
              console=b"", log=cannot_rename(b"UD.CMD"),
              changes={"ud.cmd": OUTPUT, "Fejl.lst": cannot_rename(b"UD.CMD")}),
    SecondRun(title="a run cannot write the name file another run reads",
              first_line=FOUND, arguments=["n.txt", "d.asb", "other.txt", "1"],
              console=b"", log=cannot_write(b"N.TXT"),
              changes={"ud.cmd": OUTPUT, "Fejl.lst": cannot_write(b"N.TXT")}),
    # A read lock lets other readers in: the backup must look for them.
    SecondRun(title="a backup cannot move aside the name file another run "
                    "reads",
              first_line=FOUND, arguments=["n.txt", "d.asb", "d.asb"],
              console=b"", log=cannot_rename(b"N.TXT"),
              changes={"ud.cmd": OUTPUT, "Fejl.lst": cannot_rename(b"N.TXT")}),
    # The first run's report still waits in its buffer.
    SecondRun(title="the error log another run writes is not emptied",
              first_line=MISSING,
              arguments=["other.cmd", "missing.asb", "n.txt", "1"],
              console=LOG_REFUSED, log=b"",
              changes={"ud.cmd": lines(b"H> MISS 'x'", b"H> to 'y'"),
                       "Fejl.lst": MISSING_LOG}),
]
for run in SECOND_RUNS:
    case(name="overlap: " + run.title,
         files=with_inputs(), setup=make_data_fifo, args=FIRST_ARGS,
         drive=second_run(run.first_line, run.arguments, run.console, run.log),
         after=dict(run.changes, **{"fifo.asb": ANY}), console=done(b"UD.CMD"),
         needs=["proc"])


NEW_NAMES = lines(b"K1 ny", b"K2 nyt")


def wait_until_reading_file(pid, path, limit=20.0):
    """Waits until the process holds the file `path` leads to now (not an
    earlier file of that name) and sleeps in a read of its data FIFO."""
    import time
    target = os.stat(path)
    deadline = time.time() + limit
    while time.time() < deadline:
        held = False
        try:
            for fd in os.listdir("/proc/%d/fd" % pid):
                info = os.stat("/proc/%d/fd/%s" % (pid, fd))
                held = held or (info.st_dev, info.st_ino) == (
                    target.st_dev, target.st_ino)
            waiting = reads_named_fifo(pid)
        except OSError:
            held, waiting = False, False
        if held and waiting:
            return
        time.sleep(0.01)
    raise RuntimeError("the program never read the new name file")


def replace_names_between_lines(context, process):
    """Replaces the name file by another file between two data lines.  Once
    the first run holds the new one, the file it read before is free to be
    written, and the new one is not."""
    program = process.args[:-len(FIRST_ARGS)]
    with write_fifo(context, "fifo.asb", process) as fifo:
        fifo.write(FOUND)
        wait_until_reading(process.pid, context.path("n.txt"))
        os.link(context.path("n.txt"), context.path("old.txt"))
        os.rename(context.path("new.txt"), context.path("n.txt"))
        fifo.write(FOUND)
        wait_until_reading_file(process.pid, context.path("n.txt"))
        old = subprocess.run(program + ["old.txt", "d.asb", "n.txt", "1"],
                             cwd=context.folder, stdout=subprocess.PIPE,
                             timeout=30)
        new = subprocess.run(program + ["n.txt", "d.asb", "old.txt", "1"],
                             cwd=context.folder, stdout=subprocess.PIPE,
                             timeout=30)
        fifo.write(b"H> K2 'y'\r\n")
    assert (old.returncode, old.stdout) == (0, done(b"OLD.TXT")), old
    assert (new.returncode, new.stdout) == (0, b""), new


case(name="overlap: the name file replaced between two lines is held by "
          "its name",
     files=with_inputs(**{"new.txt": NEW_NAMES}), setup=make_data_fifo,
     args=FIRST_ARGS, drive=replace_names_between_lines,
     after={"fifo.asb": ANY, "new.txt": ABSENT, "n.txt": NEW_NAMES,
            "old.txt": lines(b"H> ny 'x'", b"H> nyt 'y'"),
            # The name file is opened again after each line: the second
            # line still reads the file the first one left open.
            "ud.cmd": lines(b"H> en 'x'", b"H> en 'x'", b"H> nyt 'y'"),
            "Fejl.lst": cannot_write(b"N.TXT")},
     console=done(b"UD.CMD"), needs=["proc"])


def rename_written_file_over_names(context, process):
    """Between two data lines, renames over the name file a file that a
    second run holds open for writing while it waits for its data."""
    program = process.args[:-len(FIRST_ARGS)]
    second = subprocess.Popen(program + ["other.txt", "fifo2.asb", "d.asb", "1"],
                              cwd=context.folder, stdout=subprocess.PIPE)
    try:
        # The end of its data, an empty file, ends the second run.
        with write_fifo(context, "fifo2.asb", second):
            # Waiting for its data, it holds its output and its lock.
            wait_until_reading(second.pid, context.path("d.asb"))
            with write_fifo(context, "fifo.asb", process) as fifo:
                fifo.write(FOUND)
                wait_until_reading(process.pid, context.path("n.txt"))
                os.rename(context.path("other.txt"), context.path("n.txt"))
                fifo.write(b"H> K2 'y'\r\n")
            # The second run holds its lock until the first has ended.
            process.wait(timeout=20)
    finally:
        console, _ = second.communicate(timeout=20)
    assert (second.returncode, console) == (0, done(b"OTHER.TXT")), console


# The next open of the name file meets the second run's lock.
case(name="overlap: a name file that another run writes, renamed over the "
          "name between two lines, is refused",
     files=with_inputs(),
     setup=lambda context: (make_data_fifo(context),
                            make_fifo(context, "fifo2.asb")),
     args=FIRST_ARGS, drive=rename_written_file_over_names,
     after={"fifo.asb": ANY, "n.txt": b"",
            "ud.cmd": lines(b"H> en 'x'", b"H> to 'y'")},
     console=failure(io_error(32)), exit=1, needs=["proc"])


# --- Fejl.lst is another file of the run ------------------------------------

# The error log counts as impossible to create while it is, by any name or
# link, a file the run reads or writes, or the earlier output it moved: the
# console says so and the first line meant for it ends the run.
def link_log(target, hard):
    def setup(context):
        if hard:
            os.link(context.path(target), context.path("Fejl.lst"))
        else:
            os.symlink(target, context.path("Fejl.lst"))
    return setup


LinkedLog = namedtuple("LinkedLog", "title target hard files arguments changes")
LINKED_LOGS = [
    LinkedLog(title="a symbolic link to the name file", target="n.txt",
              hard=False, files=with_inputs(),
              arguments=["out.cmd", "missing.asb", "n.txt", "1"],
              changes={}),
    LinkedLog(title="a hard link to the name file", target="n.txt", hard=True,
              files=with_inputs(),
              arguments=["out.cmd", "missing.asb", "n.txt", "1"],
              changes={}),
    LinkedLog(title="a symbolic link to the data file", target="d.asb",
              hard=False, files=with_inputs(),
              arguments=["nofolder/out.cmd", "d.asb", "n.txt", "1"], changes={}),
    LinkedLog(title="a hard link to the earlier output", target="ud.cmd",
              hard=True,
              files=with_inputs(**{"ud.cmd": b"earlier",
                                   "d.asb": lines(b"H> MISS 'x'")}),
              arguments=["ud.cmd", "d.asb", "n.txt"],
              changes={"ud.cmd": b"", STAMPED: b"earlier"}),
]
for log in LINKED_LOGS:
    case(name="error log: Fejl.lst is %s: it is left whole" % log.title,
         files=log.files, setup=link_log(log.target, log.hard),
         args=log.arguments, after=log.changes, console=LOG_REFUSED, exit=1)

case(name="error log: the name file is Fejl.lst: it is left whole",
     files={"d.asb": DATA, "Fejl.lst": NAMES},
     args=["out.cmd", "missing.asb", "Fejl.lst", "1"],
     after={}, console=LOG_REFUSED, exit=1)


# --- A link turned between two files while runs start -------------------

# Another process turns a symbolic link between two targets as fast as it
# can while run after run starts: whichever file the link leads to when a
# run opens it, the checks are made on the opened file, so no input and no
# backup is ever emptied or overwritten.  Bounded in runs and in time.
TURNER = r"""
import os, sys, time
folder, link, fixed = sys.argv[1], sys.argv[2], sys.argv[3:]
os.chdir(folder)
deadline = time.time() + 120  # never outlives a broken test
while time.time() < deadline:
    targets = fixed or [n for n in os.listdir(".") if n.startswith("ud.cmd_")]
    for target in targets + ["harmless"]:
        os.symlink(target, link + ".new")
        os.rename(link + ".new", link)
"""
TRIALS, TRIAL_SECONDS = 150, 20.0


def turning_link(link, targets, trial, prepare):
    """Runs the program again and again with the case's arguments while a
    helper process turns `link` between `targets` (by default every backup
    there is) and harmless; `trial` checks each run, `prepare` readies the
    folder before it."""
    def drive(context, process):
        import sys
        import time
        process.wait()
        program, arguments = process.args[:-3], process.args[-3:]
        os.remove(context.path(link))
        os.symlink("harmless", context.path(link))
        first = os.lstat(context.path(link)).st_ino
        turner = subprocess.Popen([sys.executable, "-c", TURNER,
                                   context.folder, link] + targets)
        try:
            # The runs start once the link is being turned, and each one
            # checks that it still is.
            deadline = time.time() + 20
            while os.lstat(context.path(link)).st_ino == first:
                assert turner.poll() is None and time.time() < deadline, \
                    "the link was never turned"
                time.sleep(0.01)
            deadline = time.time() + TRIAL_SECONDS
            for number in range(TRIALS):
                if time.time() > deadline:
                    break
                prepare(context, number)
                # Its standard error too, which a failed trial shows, and
                # which tells a run that wine ended before the program
                # started: the table runs such a case again.
                result = subprocess.run(program + arguments, cwd=context.folder,
                                        stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, timeout=30)
                if context.windows:
                    check_started(result)
                trial(context, number, result)
                assert turner.poll() is None, \
                    "the link stopped turning after %d runs" % (number + 1)
        finally:
            turner.kill()
            turner.wait()
        for name in os.listdir(context.folder):
            if name not in ("d.asb", "n.txt", "harmless"):
                os.remove(context.path(name))
        os.symlink("harmless", context.path(link))
    return drive


# Under wine a run that has just ended may hold its files a moment longer,
# so the next run can find its output or Fejl.lst held by another run and
# refused, as the sharing rule says: a safe end too, with nothing emptied.
def data_file_kept(context, number, result):
    assert context.read("d.asb") == DATA and context.read("n.txt") == NAMES
    assert context.read("harmless") in (b"harmless", OUTPUT)
    if result.returncode == 1:
        assert LOG_REFUSED.fullmatch(result.stdout), result
    elif result.stdout != done(b"UD.CMD"):
        # The link led to the data file: the output was that file.
        assert (result.returncode, result.stdout) == (0, b""), result
        assert context.read("Fejl.lst") in (cannot_read(b"D.ASB"),
                                            cannot_write(b"UD.CMD"))


case(name="turned link: OVERWRITE 1 on a link turned onto the data file "
          "never empties it",
     files=with_inputs(harmless=b"harmless"),
     setup=lambda context: os.symlink("harmless", context.path("ud.cmd")),
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     drive=turning_link("ud.cmd", ["d.asb"], data_file_kept,
                        lambda context, number: None),
     after={"harmless": ANY}, console=done(b"UD.CMD"), timeout=90)

MISS_DATA = lines(b"H> MISS 'x'")
MISS_LOG = not_found(b"MISS", 1) + lines(
    b"", b"**** Ovenst\xe5ende serier fra D.ASB er ikke findet i navnefilen: "
    b"N.TXT", b"Inds\xe6t serierne i navnefilen med tilh\xf8rende memoteknisk "
    b"AREMOS-navn og k\xf8r KONVTAL.exe igen (eller ret i direkte i "
    b"data-output-filen: UD.CMD).")


def earlier_output(context, number):
    for name in os.listdir(context.folder):
        if name.startswith("ud.cmd"):
            os.remove(context.path(name))
    context.put("ud.cmd", b"earlier %d" % number)


def backup_kept(context, number, result):
    assert context.read("d.asb") == MISS_DATA and context.read("n.txt") == NAMES
    # Only the turner's link changes while the folder is looked at.
    earlier = [name for name in os.listdir(context.folder)
               if not name.startswith("Fejl.lst") and
               context.read(name) == b"earlier %d" % number]
    assert len(earlier) == 1, (earlier, result)
    assert context.read("harmless") in (b"harmless", MISS_LOG,
                                        cannot_rename(b"UD.CMD"))
    if earlier == ["ud.cmd"]:
        # Not renamed: held by the run before (see above).
        assert (result.returncode, result.stdout) == (0, b"") or \
            LOG_REFUSED.fullmatch(result.stdout), result
        return
    assert earlier[0].startswith("ud.cmd_"), (earlier, result)
    assert context.read("ud.cmd") in (b"", lines(b"H> MISS 'x'")), number
    if result.returncode == 0:
        assert result.stdout == done(b"UD.CMD"), result
    else:
        # The link led to the backup: the error log could not be made.
        assert LOG_REFUSED.fullmatch(result.stdout), result


case(name="turned link: Fejl.lst turned onto the backup never replaces it",
     files={"d.asb": MISS_DATA, "n.txt": NAMES, "harmless": b"harmless",
            "ud.cmd": b"earlier"},
     setup=lambda context: os.symlink("harmless", context.path("Fejl.lst")),
     args=["ud.cmd", "d.asb", "n.txt"],
     drive=turning_link("Fejl.lst", [], backup_kept, earlier_output),
     after={"harmless": ANY, "ud.cmd": ABSENT}, console=done(b"UD.CMD"),
     timeout=90)


# --- Names that are not plain files -----------------------------------------

def read_fifo_into(captured):
    """Makes out.fifo with a reader, whose bytes check() puts into
    `captured`."""
    def setup(context):
        context.reader = FifoReader(context, "out.fifo")

    def check(context):
        context.put(captured, context.reader.result())
    return setup, check


FIFO_OUTPUT = read_fifo_into("captured")


def open_slow_reader(context):
    # Opened before the program starts, as the FIFO output needs a reader.
    os.mkfifo(context.path("out.fifo"))
    context.reader = os.open(context.path("out.fifo"),
                             os.O_RDONLY | os.O_NONBLOCK)


def read_once_the_writer_waits(context, process):
    """Reads nothing until the program sleeps in a write to the full pipe
    (or has ended), then reads all it gets into `captured`."""
    import time
    deadline = time.time() + 20
    while time.time() < deadline and process.poll() is None and \
            not waits_in(process.pid, "pipe_write"):
        time.sleep(0.01)
    os.set_blocking(context.reader, True)
    data = b""
    while True:
        try:
            chunk = os.read(context.reader, 1 << 16)
        except BlockingIOError:
            break  # nobody wrote at all
        if not chunk:
            break
        data += chunk
    os.close(context.reader)
    context.put("captured", data)


# More output than a pipe holds: the program must wait for its reader, not
# fail, once the open (which must not wait) is done.
case(name="not a file: a FIFO output with a slow reader gets all the output",
     files=with_inputs(**{"d.asb": MANY, "n.txt": NAMES_A}),
     setup=open_slow_reader, drive=read_once_the_writer_waits,
     args=["out.fifo", "d.asb", "n.txt", "1"],
     after={"captured": converted(NAMES_A)}, console=done(b"OUT.FIFO"),
     needs=["linux"])


def make_null_device(context):
    os.mknod(context.path("null"), 0o666 | 0o020000, os.makedev(1, 3))


case(name="not a file: a folder named OUTPUTFIL is neither moved nor written",
     files=with_inputs(**{"out.cmd/": None, "out.cmd/inside": b"kept"}),
     args=["out.cmd", "d.asb", "n.txt"],
     after={"Fejl.lst": cannot_write(b"OUT.CMD")})

case(name="not a file: a FIFO named OUTPUTFIL is written, not moved",
     files=with_inputs(), setup=FIFO_OUTPUT[0],
     args=["out.fifo", "d.asb", "n.txt"], check=FIFO_OUTPUT[1],
     after={"captured": OUTPUT}, console=done(b"OUT.FIFO"))

case(name="not a file: a device named OUTPUTFIL is written, not moved",
     files=with_inputs(), setup=make_null_device,
     args=["null", "d.asb", "n.txt"],
     console=done(b"NULL"), needs=["linux", "root"])


def make_log_fifo(context):
    os.mkfifo(context.path("Fejl.lst"))


case(name="not a file: a FIFO Fejl.lst without a reader does not block the run",
     files=with_inputs(), setup=make_log_fifo,
     args=["out.cmd", "missing.asb", "n.txt", "1"],
     console=LOG_REFUSED, exit=1, timeout=20,
     needs=["posix"])

case(name="not a file: a FIFO output without a reader is reported",
     files=with_inputs(),
     setup=lambda context: os.mkfifo(context.path("out.fifo")),
     args=["out.fifo", "d.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_write(b"OUT.FIFO")}, timeout=20, needs=["posix"])


# --- A chain of links -------------------------------------------------------

# The program follows the output's links itself, one at a time: as many as
# the kernel follows in one name (40), and not one more.
def chain_of_links(count):
    def setup(context):
        for number in range(1, count + 1):
            target = "l%d" % (number + 1) if number < count else "target.cmd"
            os.symlink(target, context.path("l%d" % number))
    return setup


for count, changes in [(40, {"target.cmd": OUTPUT}),
                       (41, {"Fejl.lst": cannot_write(b"L1")})]:
    case(name="links: OUTPUTFIL at the end of %d links in a row" % count,
         files=with_inputs(), setup=chain_of_links(count),
         args=["l1", "d.asb", "n.txt", "1"], after=changes,
         console=done(b"L1") if count == 40 else b"")


# A link whose target is longer than the first buffer a link is read into:
# on the output's way, and as the output itself.
LONG_WAY = "/".join(["."] * 150) + "/f"
assert len(LONG_WAY) > 256
for title, output, link, target, written in [
        ("a folder on the output's way", "dl/ud.cmd", "dl", LONG_WAY,
         "f/ud.cmd"),
        ("the output itself", "ud.cmd", "ud.cmd", LONG_WAY + "/real.cmd",
         "f/real.cmd")]:
    case(name="links: a link of more than 256 bytes as %s" % title,
         files=with_inputs(**{"f/": None}),
         setup=lambda context, link=link, target=target: os.symlink(
             target, context.path(link)),
         args=[output, "d.asb", "n.txt", "1"], after={written: OUTPUT},
         console=done(output.upper().encode()))


# --- Where the file system takes no locks -----------------------------------

# The program's own table of the files it holds keeps the sharing rule
# within the run: an input that is the output, by its name or a hard link,
# is refused and never emptied.
for title, output, setup, refused in [
        ("the data file", "d.asb", None, b"D.ASB"),
        ("the name file", "n.txt", None, b"N.TXT"),
        ("a hard link to the data file", "ud.cmd",
         lambda context: os.link(context.path("d.asb"), context.path("ud.cmd")),
         b"D.ASB")]:
    case(name="no locks: the output is %s: refused, nothing emptied" % title,
         files=with_inputs(), setup=setup,
         args=[output, "d.asb", "n.txt", "1"], preload=["no-file-locks"],
         after={"Fejl.lst": cannot_read(refused)})


# --- The same file by two names, in backup mode ---------------------------

def link_data_to_output(context):
    os.link(context.path("ud.cmd"), context.path("link.asb"))


# The backup moves ud.cmd aside and a new file takes its name, so the data
# file, the earlier output under another name, is read safely.
case(name="same file: the data file is a hard link to the earlier output",
     files={"ud.cmd": DATA, "n.txt": NAMES}, setup=link_data_to_output,
     args=["ud.cmd", "link.asb", "n.txt"],
     after={"ud.cmd": OUTPUT, STAMPED: DATA}, console=done(b"UD.CMD"))

# A symbolic link leads to the earlier output through its name, and so, once
# the backup has moved it, nowhere: the run ends at the data file, and the
# earlier output keeps its name.
case(name="same file: the data file is a symbolic link to the earlier output",
     files={"ud.cmd": DATA, "n.txt": NAMES},
     setup=lambda context: os.symlink("ud.cmd", context.path("link.asb")),
     args=["ud.cmd", "link.asb", "n.txt"],
     after={"Fejl.lst": cannot_read(b"LINK.ASB")})

# The name file is the earlier output by its own name, which leads nowhere
# once the backup moved that file: the run ends at that input, and the file
# gets its name back though the data file, a hard link to it, was open.
case(name="same file: the name file is the earlier output, the data file a "
          "hard link to it",
     files={"ud.cmd": DATA, "n.txt": NAMES}, setup=link_data_to_output,
     args=["ud.cmd", "link.asb", "ud.cmd"],
     after={"Fejl.lst": cannot_read(b"UD.CMD")})


# --- The same file through another mount ---------------------------------

# The folder is mounted again inside itself, on over/ as the lower layer of
# an overlay or on bound/ by a bind mount, in a mount namespace of the
# run's own, which ends with the run however it ends.  An overlay shows its
# lower files on a device of its own, with their inode numbers, sizes and
# times: a file is refused there as it is under its own name.
def through_mount(kind):
    def wrap(context, command):
        upper, work = (os.path.join(context.tmp, name) for name in
                       ("upper", "work"))
        mount = {
            "overlay": "mkdir %s %s && mount -t overlay konvtal-overlay -o "
                       "lowerdir=%s,upperdir=%s,workdir=%s over"
                       % tuple(map(shlex.quote, (upper, work, context.folder,
                                                 upper, work))),
            "bind": "mount --bind %s bound" % shlex.quote(context.folder),
        }[kind]
        return ["unshare", "-m", "sh", "-c",
                mount + ' || exit 99; exec "$@"', "sh"] + command
    return wrap


ThroughMount = namedtuple("ThroughMount", "title kind files arguments changes "
                          "console exit")
THROUGH_MOUNTS = [
    ThroughMount(title="the output is the data file through an overlay",
                 kind="overlay", files=INPUTS,
                 arguments=["d.asb", "over/d.asb", "over/n.txt", "1"],
                 changes={"Fejl.lst": cannot_read(b"OVER/D.ASB")},
                 console=b"", exit=0),
    ThroughMount(title="the output is the name file through an overlay",
                 kind="overlay", files=INPUTS,
                 arguments=["n.txt", "d.asb", "over/n.txt", "1"],
                 changes={"Fejl.lst": cannot_read(b"OVER/N.TXT")},
                 console=b"", exit=0),
    ThroughMount(title="Fejl.lst is the name file through an overlay",
                 kind="overlay", files={"d.asb": DATA, "Fejl.lst": NAMES},
                 arguments=["out.cmd", "missing.asb", "over/Fejl.lst", "1"],
                 changes={}, console=LOG_REFUSED, exit=1),
    ThroughMount(title="the output is the data file through a bind mount",
                 kind="bind", files=INPUTS,
                 arguments=["d.asb", "bound/d.asb", "bound/n.txt", "1"],
                 changes={"Fejl.lst": cannot_read(b"BOUND/D.ASB")},
                 console=b"", exit=0),
]
for mounted in THROUGH_MOUNTS:
    folder = {"overlay": "over/", "bind": "bound/"}[mounted.kind]
    case(name="same file: %s: nothing is emptied" % mounted.title,
         files=dict(mounted.files, **{folder: None}),
         wrap=through_mount(mounted.kind), args=mounted.arguments,
         after=mounted.changes, console=mounted.console, exit=mounted.exit,
         needs=["linux", "root"])


# --- Copies that only look alike through two mounts -----------------------

# Two copies of one ext4 image, loop-mounted on ma/ (read-only) and mb/ in a
# mount namespace of the run's own, which ends with the run however it ends
# (and the loop devices with it): their files agree in inode number, size
# and times, yet each lies on a device of its own, so that one can be the
# output while the other is read.  An overlay on a copy shows that copy's
# files, and no other's, under a device of its own.  What mb/d.asb holds
# after the run is copied to out.cmd before the namespace ends.
def two_copies(context):
    source = os.path.join(context.tmp, "image")
    os.makedirs(source)
    for name, content in INPUTS.items():
        with open(os.path.join(source, name), "wb") as handle:
            handle.write(content)
    image = context.path("a.img")
    with open(image, "wb") as handle:
        handle.truncate(4 << 20)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-d", source, image], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copyfile(image, context.path("b.img"))


def on_two_copies(overlay_on):
    def wrap(context, command):
        mounts = "mount -o loop,ro a.img ma && mount -o loop b.img mb"
        if overlay_on:
            upper, work = (os.path.join(context.tmp, name)
                           for name in ("upper", "work"))
            mounts += (" && mkdir %s %s && mount -t overlay konvtal-overlay -o "
                       "lowerdir=%s,upperdir=%s,workdir=%s over"
                       % tuple(map(shlex.quote, (
                           upper, work, context.path(overlay_on), upper,
                           work))))
        return ["unshare", "-m", "sh", "-c", mounts + ' || exit 99; "$@";'
                ' status=$?; cp mb/d.asb out.cmd || exit 98; exit $status',
                "sh"] + command
    return wrap


ON_COPIES = ["linux", "root", "loop-ext4", "mount-namespace"]
for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    # The system's own calls tell the two file systems apart; the portable
    # stand-ins cannot, and refuse rather than take a file for another.
    for how, overlay, inputs in [("", "", "ma/"),
                                 (" through an overlay on it", "ma", "over/")]:
        case(name="same file? loop-mounted copies of one image: the output "
                  "on one, the inputs on the other%s, %s" % (how, mode),
             files={"ma/": None, "mb/": None, "over/": None},
             setup=two_copies, wrap=on_two_copies(overlay),
             args=["mb/d.asb", inputs + "d.asb", inputs + "n.txt"] + overwrite,
             after={"b.img": ANY, "out.cmd": OUTPUT},
             console=done(b"MB/D.ASB"), needs=ON_COPIES + ["linux-calls"])
case(name="same file? loop-mounted copies of one image: an overlay on the "
          "output's copy still shows the output",
     files={"ma/": None, "mb/": None, "over/": None},
     setup=two_copies, wrap=on_two_copies("mb"),
     args=["mb/d.asb", "over/d.asb", "over/n.txt", "1"],
     after={"b.img": ANY, "out.cmd": DATA,
            "Fejl.lst": cannot_read(b"OVER/D.ASB")},
     needs=ON_COPIES)


# --- Memory that runs out anywhere ------------------------------------------

LONG_ARGUMENT = "a" * 100000


def outcome_under(program, limit, folder):
    result = subprocess.run(["prlimit", "--as=%d" % limit, "--"] + program +
                            ["out.cmd", "d.asb", "n.txt", "1"] +
                            [LONG_ARGUMENT] * 8,
                            cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=30)
    return result.returncode, result.stdout


def out_of_memory(program_name):
    return failure(OUT_OF_MEMORY_MESSAGE, kind=b"EOutOfMemory",
                   program=re.escape(program_name))


def sweep_address_space(context, process):
    """From the smallest address space in which the program can be loaded
    at all, every limit must give the whole run or the out-of-memory
    report: never an abort, never an empty console."""
    process.wait()
    program = process.args[:-4]
    report = out_of_memory(os.path.basename(program[-1]).encode())
    low, high = 1 << 20, 256 << 20  # not loadable, loadable
    while high - low > 16 << 10:
        middle = (low + high) // 2
        if outcome_under(program, middle, context.folder)[0] == 127:
            low = middle
        else:
            high = middle
    reports = 0
    for limit in range(high, high + (4 << 20), 32 << 10):
        status, console = outcome_under(program, limit, context.folder)
        if status == 1:
            assert report.fullmatch(console), (limit, console)
            reports += 1
        else:
            assert (status, console) == (0, done(b"OUT.CMD")), (limit, status, console)
    assert reports > 0, "no limit ran out of memory"


case(name="memory: an address space too small anywhere gives the report",
     files=with_inputs(), args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=sweep_address_space, after={"out.cmd": OUTPUT},
     console=done(b"OUT.CMD"), needs=["linux", "unsanitized"])

# The report names the program by its file name, which must take no memory
# either, also when it is longer than a short string holds in place.
RENAMED_PROGRAM = "konvtal-renamed-well-past-fifteen-bytes"


def run_renamed_copy(context, command):
    copy = context.path(RENAMED_PROGRAM)
    shutil.copy(command[0], copy)
    return [copy] + command[1:]


case(name="memory: a copy with a long file name gives the report too",
     files=with_inputs(), args=["out.cmd", "d.asb", "n.txt", "1"],
     wrap=run_renamed_copy, drive=sweep_address_space,
     after={"out.cmd": OUTPUT, RENAMED_PROGRAM: ANY},
     console=done(b"OUT.CMD"), needs=["linux", "unsanitized"])
