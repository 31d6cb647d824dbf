"""End-to-end cases of KONVTAL.exe alone: the command line it splits itself,
the system's share modes, the regional settings of GetLocaleInfoA, the
program name in the failure report and the example batch file.  They run
under tests/e2e/wine-run."""
import os
import re
import shutil
import subprocess
import threading
import time
from collections import namedtuple

from messages import (BATCH_SHOWS_LOG, BATCH_STOPPED, USAGE_CONSOLE,
                      USAGE_LOG, after_console, batch_failed, cannot_read,
                      cannot_rename, cannot_write, done, failure, io_error,
                      malformed, not_found, summary)
from table import ANY, case, example, lines

DATA = lines(b"H> K1 'x'")
NAMES = lines(b"K1 navn")
OUTPUT = lines(b"H> navn 'x'")


def program_index(command):
    return next(i for i, part in enumerate(command)
                if isinstance(part, str) and part.lower().endswith(".exe"))


def command_line(tail):
    """Runs the program with `tail` as the rest of its command line, byte
    for byte, instead of the arguments wine would quote."""
    def wrap(context, command):
        at = program_index(command)
        return command[:at] + ["--command-line", tail, command[at]]
    return wrap


# --- The command line, split by the program ------------------------------

CommandLine = namedtuple("CommandLine", "title tail files after console")
COMMAND_LINES = [
    CommandLine(title="blanks inside quotes belong to the name",
                tail='"ud fil.cmd" "my data.asb" "mine navne.txt" 1',
                files={"my data.asb": DATA, "mine navne.txt": NAMES},
                after={"ud fil.cmd": OUTPUT}, console=done(b"UD FIL.CMD")),
    CommandLine(title="quotes inside a name group and are dropped",
                tail='u"d.c"md d"".asb "n".txt 1',
                files={"d.asb": DATA, "n.txt": NAMES},
                after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD")),
    CommandLine(title="empty quotes are no argument",
                tail='ud.cmd "" d.asb "" n.txt "" 1',
                files={"d.asb": DATA, "n.txt": NAMES},
                after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD")),
    CommandLine(title="only empty quotes give the usage text",
                tail='"" ""  ""',
                files={}, after={"Fejl.lst": USAGE_LOG}, console=USAGE_CONSOLE),
    CommandLine(title="an unclosed quote runs to the end of the line",
                tail='ud.cmd d.asb "mine navne.txt',
                files={"d.asb": DATA, "mine navne.txt": NAMES},
                after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD")),
    CommandLine(title="tabs separate like blanks",
                tail='ud.cmd\td.asb \t n.txt\t1',
                files={"d.asb": DATA, "n.txt": NAMES},
                after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD")),
    # The C runtime would read \" as a quote inside the argument.
    CommandLine(title="a backslash before a quote is an ordinary byte",
                tail='ud.cmd "sub\\" d.asb n.txt',
                files={"sub/": None, "d.asb": DATA, "n.txt": NAMES},
                after={"Fejl.lst": cannot_read(b"SUB\\")},
                console=b""),
]
for line in COMMAND_LINES:
    case(name="command line: " + line.title,
         files=line.files, wrap=command_line(line.tail), after=line.after,
         console=line.console, needs=["windows"])

# wine hands the program its arguments in the ANSI code page, Windows-1252.
case(name="command line: a Windows-1252 name opens its file and is shown as typed",
     files={"m\u00e6ngde.asb": lines(b"H> MISS 'x'"), "n.txt": NAMES},
     args=["ud.cmd", b"m\xe6ngde.asb", "n.txt", "1"],
     after={"ud.cmd": lines(b"H> MISS 'x'"),
            "Fejl.lst": not_found(b"MISS", 1) +
            summary(b"M\xe6NGDE.ASB", b"N.TXT", b"UD.CMD")},
     console=done(b"UD.CMD"),
     needs=["windows"])



def utf8_arguments(context, command):
    """Gives the program its arguments as the characters they are in UTF-8,
    also those that Windows-1252, wine's ANSI code page here, lacks."""
    at = program_index(command)
    return command[:at] + ["--utf8"] + command[at:]


# A character the ANSI code page lacks has a "best fit" there (l for the
# Polish \u0142), which would lead to another file: such an argument is a
# name that cannot be opened, shown with a ? for the character, and the
# file of the other name is left alone.
BEST_FIT = [
    ("a data file", {"dale.asb": DATA, "n.txt": NAMES},
     ["ud.cmd", "da\u0142e.asb", "n.txt", "1"], cannot_read(b"DA?E.ASB")),
    ("a name file", {"d.asb": DATA, "nale.txt": NAMES},
     ["ud.cmd", "d.asb", "na\u0142e.txt", "1"], cannot_read(b"NA?E.TXT")),
    ("an output, OVERWRITE 1", {"ul.cmd": b"earlier", "d.asb": DATA,
                                "n.txt": NAMES},
     ["u\u0142.cmd", "d.asb", "n.txt", "1"], cannot_write(b"U?.CMD")),
    ("an output, backup mode", {"ul.cmd": b"earlier", "d.asb": DATA,
                                "n.txt": NAMES},
     ["u\u0142.cmd", "d.asb", "n.txt"], cannot_write(b"U?.CMD")),
]
for title, files, arguments, report in BEST_FIT:
    case(name="command line: a character the code page lacks names no file: "
              + title,
         files=files, args=arguments, wrap=utf8_arguments,
         after={"Fejl.lst": report}, needs=["windows"])

# The same way in, a name the code page holds opens its file.
case(name="command line: a Windows-1252 name given as characters opens its "
          "file",
     files={"m\u00e6ngde.asb": DATA, "n.txt": NAMES},
     args=["ud.cmd", "m\u00e6ngde.asb", "n.txt", "1"], wrap=utf8_arguments,
     after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD"), needs=["windows"])


# --- Share modes between two programs ------------------------------------

def hold_output_open(context, command):
    """Starts a first run whose output file held.cmd stays open for writing
    while it waits on its data FIFO; the case's own run comes second."""
    os.mkfifo(context.path("wait.fifo"))
    # Held for reading and writing, the FIFO neither blocks this open nor
    # lets the first run see an end before it is released.
    context.fifo = os.open(context.path("wait.fifo"), os.O_RDWR)
    first = command[:program_index(command) + 1] + [
        "held.cmd", "wait.fifo", "n.txt", "1"]
    context.first = subprocess.Popen(first, cwd=context.folder,
                                     stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     env=context.environment({}))
    deadline = time.time() + 30
    while not os.path.exists(context.path("held.cmd")):
        if time.time() > deadline or context.first.poll() is not None:
            release_output(context)
            raise RuntimeError("the first run never created held.cmd")
        time.sleep(0.02)
    return command


def release_output(context):
    """Lets the first run read the end of its data and finish."""
    os.close(context.fifo)
    try:
        context.first.wait(timeout=30)
    except subprocess.TimeoutExpired:
        context.first.kill()
        raise


case(name="sharing: a file another run holds open for writing cannot be read",
     files={"n.txt": NAMES},
     args=["ud.cmd", "held.cmd", "n.txt", "1"],
     wrap=hold_output_open, teardown=release_output,
     after={"wait.fifo": ANY, "held.cmd": b"",
            "Fejl.lst": cannot_read(b"HELD.CMD")},
     needs=["windows"])


# --- Existing hidden and system files ----------------------------------------

def with_attribute(flag, name):
    """Gives the file `name` an attribute (+h hidden, +s system) with the
    system's attrib before the run.  Under wine attrib has been seen to
    fail once in many runs of the table with others beside it: it is tried
    up to three times, and the case breaks when none succeeds."""
    def wrap(context, command):
        at = program_index(command)
        for _ in range(3):
            result = subprocess.run(command[:at] + ["attrib", flag, name],
                                    cwd=context.folder,
                                    stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT,
                                    env=context.environment({}))
            if result.returncode == 0:
                return command
        raise RuntimeError("attrib %s %s failed: status %d, %r" %
                           (flag, name, result.returncode, result.stdout))
    return wrap


# An existing output or Fejl.lst that is hidden or a system file is refused
# (5) where CREATE_ALWAYS would refuse it: it would be emptied.  wine's
# CREATE_ALWAYS lets such a file through, Windows' does not.  A hidden
# earlier output in backup mode is moved aside as any other.
for flag, kind in [("+h", "hidden"), ("+s", "system")]:
    case(name="attributes: a %s output is refused with OVERWRITE 1" % kind,
         files={"ud.cmd": b"earlier", "d.asb": DATA, "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt", "1"],
         wrap=with_attribute(flag, "ud.cmd"),
         after={"Fejl.lst": cannot_write(b"UD.CMD")}, needs=["windows"])
    case(name="attributes: a %s Fejl.lst is refused" % kind,
         files={"Fejl.lst": b"earlier", "d.asb": lines(b"H> MISS 'x'"),
                "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt", "1"],
         wrap=with_attribute(flag, "Fejl.lst"),
         after={"ud.cmd": b""},
         console=after_console(cannot_write(b"FEJL.LST"),
                               failure(io_error(103))),
         exit=1, needs=["windows"])
    case(name="attributes: a %s earlier output is backed up" % kind,
         files={"ud.cmd": b"earlier", "d.asb": DATA, "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt"],
         wrap=with_attribute(flag, "ud.cmd"),
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_.+"): b"earlier"},
         console=done(b"UD.CMD"), needs=["windows"])


# --- Programs beside KONVTAL.exe -----------------------------------------

def beside_program(command, name):
    """The program `name` that the Windows build makes beside KONVTAL.exe
    (a probe, or the test build, test-build/KONVTAL.exe), also where the
    table runs against the test build itself."""
    folder = os.path.dirname(command[program_index(command)])
    if os.path.basename(folder) == "test-build":
        folder = os.path.dirname(folder)
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        raise RuntimeError("no %s: the Windows build makes it" % path)
    return path


def start_probe(context, command, arguments, ready):
    """Starts a probe in the scratch folder and waits for the line `ready`
    on its standard output; its standard input stays open for the case."""
    at = program_index(command)
    process = subprocess.Popen(
        command[:at] + [beside_program(command, arguments[0])] +
        arguments[1:], cwd=context.folder, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        env=context.environment({}))
    line = process.stdout.readline()
    if line != ready + b"\r\n":
        process.kill()
        process.wait()
        raise RuntimeError("%s wrote %r, not %r" % (arguments[0], line, ready))
    return process


def end_probe(process):
    """Closes the probe's standard input and waits for its end, which must
    be status 0."""
    process.stdin.close()
    status = process.wait(timeout=30)
    if status != 0:
        raise RuntimeError("a probe ended with status %d" % status)


# --- A file another program holds for a moment ---------------------------

# A virus scanner, an indexer or a backup client holds a file for a moment,
# sharing neither writes nor deletes, so that it can be neither written nor
# renamed meanwhile: hold_probe.exe, until its standard input ends.  A hold
# of about a second is waited out; one past the bound of 2 s gives the
# report of a file that cannot be renamed or written, and nothing is lost.
BRIEF_HOLD = 1.0  # seconds


def held(name, seconds=None):
    """Starts hold_probe.exe on `name` before the run; it lets go after
    `seconds`, or (None) once the run has ended."""
    def wrap(context, command):
        context.holder = start_probe(context, command,
                                     ["hold_probe.exe", name], b"held")
        if seconds is not None:
            context.letting_go = threading.Timer(seconds,
                                                 context.holder.stdin.close)
            context.letting_go.start()
        return command
    return wrap


def let_go(context):
    if getattr(context, "letting_go", None):
        context.letting_go.join()
    end_probe(context.holder)


EARLIER = {"ud.cmd": b"earlier", "d.asb": DATA, "n.txt": NAMES}
MISSING = lines(b"H> MISS 'x'")
Hold = namedtuple("Hold", "title files args name seconds after console exit")
HOLDS = [
    Hold(title="an earlier output held for a moment is backed up",
         files=EARLIER, args=["ud.cmd", "d.asb", "n.txt"], name="ud.cmd",
         seconds=BRIEF_HOLD,
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_.+"): b"earlier"},
         console=done(b"UD.CMD"), exit=0),
    Hold(title="an earlier output held past the bound is not renamed",
         files=EARLIER, args=["ud.cmd", "d.asb", "n.txt"], name="ud.cmd",
         seconds=None, after={"Fejl.lst": cannot_rename(b"UD.CMD")},
         console=b"", exit=0),
    Hold(title="an output held for a moment is overwritten with OVERWRITE 1",
         files=EARLIER, args=["ud.cmd", "d.asb", "n.txt", "1"],
         name="ud.cmd", seconds=BRIEF_HOLD, after={"ud.cmd": OUTPUT},
         console=done(b"UD.CMD"), exit=0),
    Hold(title="an output held past the bound is left with OVERWRITE 1",
         files=EARLIER, args=["ud.cmd", "d.asb", "n.txt", "1"],
         name="ud.cmd", seconds=None,
         after={"Fejl.lst": cannot_write(b"UD.CMD")}, console=b"", exit=0),
    Hold(title="a Fejl.lst held for a moment receives the report",
         files={"Fejl.lst": b"earlier", "d.asb": MISSING, "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt", "1"], name="Fejl.lst",
         seconds=BRIEF_HOLD,
         after={"ud.cmd": MISSING,
                "Fejl.lst": not_found(b"MISS", 1) +
                summary(b"D.ASB", b"N.TXT", b"UD.CMD")},
         console=done(b"UD.CMD"), exit=0),
]
for hold in HOLDS:
    case(name="brief hold: " + hold.title,
         files=hold.files, args=hold.args,
         wrap=held(hold.name, hold.seconds), teardown=let_go,
         after=hold.after, console=hold.console, exit=hold.exit,
         needs=["windows"])


# --- Names that open a device ----------------------------------------------

# Windows 10 opens a device for a reserved name with an extension (nul.cmd,
# aux.txt), as wine does: such a name names no file and is refused, as
# Windows 11, which reserves the bare names only, has no such device.  The
# bare name opens its device as before.
Device = namedtuple("Device", "title args after console")
DEVICES = [
    Device(title="an output nul.cmd with OVERWRITE 1",
           args=["nul.cmd", "d.asb", "n.txt", "1"],
           after={"Fejl.lst": cannot_write(b"NUL.CMD")}, console=b""),
    Device(title="an output nul.cmd in backup mode",
           args=["nul.cmd", "d.asb", "n.txt"],
           after={"Fejl.lst": cannot_write(b"NUL.CMD")}, console=b""),
    Device(title="a data file nul.asb",
           args=["ud.cmd", "nul.asb", "n.txt", "1"],
           after={"Fejl.lst": cannot_read(b"NUL.ASB")}, console=b""),
    Device(title="a name file aux.txt",
           args=["ud.cmd", "d.asb", "aux.txt", "1"],
           after={"Fejl.lst": cannot_read(b"AUX.TXT")}, console=b""),
    Device(title="the bare output NUL is written",
           args=["NUL", "d.asb", "n.txt", "1"], after={},
           console=done(b"NUL")),
    Device(title="the bare data file NUL is empty",
           args=["ud.cmd", "NUL", "n.txt", "1"], after={"ud.cmd": b""},
           console=done(b"UD.CMD")),
]
for device in DEVICES:
    case(name="device names: " + device.title,
         files={"d.asb": DATA, "n.txt": NAMES}, args=device.args,
         after=device.after, console=device.console, needs=["windows"])


# --- Windows name forms ------------------------------------------------------

def windows_path(path):
    """A Unix path as wine's drive Z: shows it."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def long_names(context, command):
    """Gives each argument that starts with @ as the \\\\?\\ name of that
    file in the scratch folder."""
    at = program_index(command)
    return command[:at + 1] + [
        "\\\\?\\" + windows_path(context.path(part[1:]))
        if isinstance(part, str) and part.startswith("@") else part
        for part in command[at + 1:]]


def completion_pattern(output):
    """The completion line for an output name matched by the pattern
    `output`."""
    before, after = done(b"\0").split(b"\0")
    return re.compile(re.escape(before) + output + re.escape(after), re.S)


# The \\?\ prefix holds a ?, which is no wildcard there.
case(name="name forms: \\\\?\\ names of the inputs",
     files={"d.asb": DATA, "n.txt": NAMES},
     args=["ud.cmd", "@d.asb", "@n.txt", "1"], wrap=long_names,
     after={"ud.cmd": OUTPUT}, console=done(b"UD.CMD"), needs=["windows"])
case(name="name forms: a \\\\?\\ name of an earlier output is backed up",
     files=EARLIER, args=["@ud.cmd", "d.asb", "n.txt"], wrap=long_names,
     after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_.+"): b"earlier"},
     console=completion_pattern(rb"\\\\\?\\Z:\\.*\\UD\.CMD"),
     needs=["windows"])


def served_names(context, command):
    """Serves n.txt through a named pipe of pipe_probe.exe, given to the
    program as the name file in place of the argument PIPE."""
    pipe = "\\\\.\\pipe\\konvtal-%d-%d" % (os.getpid(), id(context))
    context.server = start_probe(context, command,
                                 ["pipe_probe.exe", pipe, "n.txt"], b"ready")
    return [pipe if part == "PIPE" else part for part in command]


def end_server(context):
    end_probe(context.server)


# The pipe's broken end, once the server has written every byte and let go,
# is the end of the name file.
case(name="name forms: a named pipe as the name file",
     files={"d.asb": lines(b"H> K1 'x'", b"H> K2 'y'"),
            "n.txt": lines(b"K1 navn", b"K2 andet")},
     args=["ud.cmd", "d.asb", "PIPE", "1"], wrap=served_names,
     teardown=end_server,
     after={"ud.cmd": lines(b"H> navn 'x'", b"H> andet 'y'")},
     console=done(b"UD.CMD"), needs=["windows"])

# A name that the look before the create finds free but the create finds
# taken (a link that leads nowhere) is an existing output: OVERWRITE 1
# writes it, through the link.
case(name="name forms: OVERWRITE 1 through a link that leads nowhere",
     files={"d.asb": DATA, "n.txt": NAMES},
     setup=lambda context: os.symlink("target.cmd", context.path("ud.cmd")),
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     after={"target.cmd": OUTPUT}, console=done(b"UD.CMD"),
     needs=["windows"])


# --- Faults of the test build's seam -------------------------------------

def test_build(context, command):
    """Runs the test build of KONVTAL.exe, whose seam gives the faults
    that KONVTAL_SEAM (the case's env) names."""
    at = program_index(command)
    return (command[:at] + [beside_program(command, "test-build/KONVTAL.exe")]
            + command[at + 1:])


def held_by_test_build(name):
    """held(name) for the test build."""
    hold = held(name)

    def wrap(context, command):
        return test_build(context, hold(context, command))
    return wrap


Seam = namedtuple("Seam", "title seam files args after console exit")
SEAMS = [
    # Some file systems answer a rename onto a taken name with 80, not 183.
    Seam(title="a rename onto a taken name that gives 80 tries the next name",
         seam="move-gives-80", files=EARLIER, args=["ud.cmd", "d.asb", "n.txt"],
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_.+_2"): b"earlier"},
         console=done(b"UD.CMD"), exit=0),
    Seam(title="a write that succeeds with 0 bytes is a full disk",
         seam="write-takes-none", files=EARLIER,
         args=["ud.cmd", "d.asb", "n.txt", "1"], after={"ud.cmd": OUTPUT},
         console=after_console(done(b"UD.CMD"), failure(io_error(112))),
         exit=1),
    # The data file's open, the first through the seam in backup mode.
    Seam(title="an open that fails with last error 0 is a failure",
         seam="create-fails-silently", files=EARLIER,
         args=["ud.cmd", "d.asb", "n.txt"],
         after={"Fejl.lst": cannot_read(b"D.ASB")}, console=b"", exit=0),
]
for seam in SEAMS:
    case(name="seam: " + seam.title, files=seam.files, args=seam.args,
         env={"KONVTAL_SEAM": seam.seam}, wrap=test_build, after=seam.after,
         console=seam.console, exit=seam.exit, needs=["windows"])

# Fejl.lst held past the bound, kept small here, cannot be created: the
# output holds what was written before the first report.
case(name="seam: a Fejl.lst held past the bound cannot be created",
     files={"Fejl.lst": b"earlier", "d.asb": lines(b"H> K1 'x'", b"H> MISS 'y'"),
            "n.txt": NAMES},
     args=["ud.cmd", "d.asb", "n.txt", "1"],
     env={"KONVTAL_SEAM": "hold-bound=100"},
     wrap=held_by_test_build("Fejl.lst"), teardown=let_go,
     after={"ud.cmd": OUTPUT},
     console=after_console(cannot_write(b"FEJL.LST"), failure(io_error(103))),
     exit=1, needs=["windows"])


# --- Regional settings through GetLocaleInfoA ----------------------------

# A stamp depends on the settings of the machine it is made on, so the
# expectation is made there too: locale_probe.exe, built beside KONVTAL.exe,
# writes the date and time of each of the next seconds as Windows itself
# formats them by the settings in force.  Under wine LC_ALL chooses them;
# on Windows each case meets the user's own settings.
PROBE_SECONDS = 120
# Bytes a stamp cannot hold as a name: they become "-".
NOT_IN_NAMES = set(b'/\\<>"|?*') | set(range(1, 32))


def stamp_of(date_and_time):
    kept = date_and_time.replace(b":", b"").replace(b".", b"")
    return bytes(b"-"[0] if byte in NOT_IN_NAMES else byte for byte in kept)


def probe_stamps(locale):
    """Runs the probe with the case's settings and keeps the backup names
    the run may give, as the file system shows them."""
    def wrap(context, command):
        at = program_index(command)
        probe = beside_program(command, "locale_probe.exe")
        lines = subprocess.run(
            command[:at] + [probe, str(PROBE_SECONDS)], cwd=context.folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, check=True,
            env=context.environment({"env": {"LC_ALL": locale}})
        ).stdout.splitlines()
        code_page = "cp" + lines[0].decode()
        context.backup_names = {"ud.cmd_" + stamp_of(line).decode(code_page)
                                for line in lines[1:]}
        return command
    return wrap


def backup_named_by_settings(context):
    backups = [n for n in os.listdir(context.folder) if n.startswith("ud.cmd_")]
    assert len(backups) == 1 and backups[0] in context.backup_names, (
        "backup %r, expected one of %r ..."
        % (backups, sorted(context.backup_names)[:2]))


# Under wine: M/d/yyyy and h:mm:ss tt (LC_ALL=C gives wine's default),
# d.M.yyyy and HH.mm.ss, dd/MM/yyyy and HH:mm:ss, and a Korean date with the
# designator before the time.  wine keeps the settings of the program last
# started in its prefix, for every program of the prefix: these cases run
# alone.
WINDOWS_SETTINGS = [
    ("wine's default, English (United States)", "C"),
    ("Danish", "da_DK.UTF-8"),
    ("English (United Kingdom)", "en_GB.UTF-8"),
    ("Korean, the designator first", "ko_KR.UTF-8"),
]
for title, locale in WINDOWS_SETTINGS:
    case(name="regional settings: the stamp of " + title,
         files={"ud.cmd": b"earlier", "d.asb": DATA, "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt"],
         env={"LC_ALL": locale},
         wrap=probe_stamps(locale), check=backup_named_by_settings,
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_.+"): b"earlier"},
         console=done(b"UD.CMD"), alone=True,
         needs=["windows"])


# --- The program name in the failure report ------------------------------

def report(program):
    return after_console(cannot_write(b"FEJL.LST"),
                         failure(io_error(103), program=re.escape(program)))


def run_copy_named(name):
    """Runs a copy of the program kept as `name` in the scratch folder."""
    def wrap(context, command):
        at = program_index(command)
        copy = context.path(name)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(command[at], copy)
        return command[:at] + [copy] + command[at + 1:]
    return wrap


case(name="program name: KONVTAL.exe in the failure report",
     files={"Fejl.lst/": None},
     console=report(b"KONVTAL.exe"), exit=1,
     needs=["windows"])

case(name="program name: a copy's own name, without its folder",
     files={"Fejl.lst/": None},
     wrap=run_copy_named("mit program.dir/Konv Tal.EXE"),
     after={"mit program.dir/": None, "mit program.dir/Konv Tal.EXE": ANY},
     console=report(b"Konv Tal.EXE"), exit=1,
     needs=["windows"])


# --- The example batch file ----------------------------------------------

# The zip unpacked in KONVTAL\, and the batch file run by cmd in a folder of
# the user's own that holds the example files.
BATCH_FILE = "KONVTAL/examples/konvtal-eksempel.bat"
EXAMPLE_FILES = {"data.asb": example("data.asb"),
                 "navne.txt": example("navne.txt"),
                 BATCH_FILE: example("konvtal-eksempel.bat")}
CONVERTED_EXAMPLES = {"KONVTAL/KONVTAL.exe": ANY,
                      "ud.cmd": example("expected/ud.cmd"),
                      "Fejl.lst": example("expected/Fejl.lst")}
SHOWS_EXAMPLE_LOG = (done(b"UD.CMD") + BATCH_SHOWS_LOG +
                     example("expected/Fejl.lst"))


def run_example_batch_file(context, command, program=None, folder=""):
    """Runs the batch file with cmd in the user's folder `folder` of the
    scratch folder, which holds the example files and KONVTAL\\; the
    program is KONVTAL.exe or `program` in its place."""
    at = program_index(command)
    shutil.copyfile(program or command[at],
                    context.path(folder + "KONVTAL/KONVTAL.exe"))
    run = command[:at] + ["cmd", "/c", BATCH_FILE.replace("/", "\\")]
    if not folder:
        return run
    # Linux goes to the folder first: no quoting of cmd's own is needed.
    return ["bash", "-c", 'cd "$1" && shift && exec "$@"', "bash",
            context.path(folder)] + run


def run_example_batch_file_in(folder):
    def wrap(context, command):
        return run_example_batch_file(context, command, folder=folder)
    return wrap


def run_example_batch_file_interrupted(context, command):
    """As run_example_batch_file, with interrupted_probe.exe, built beside
    KONVTAL.exe, in KONVTAL.exe's place: a run that Ctrl+C ended."""
    return run_example_batch_file(
        context, command, beside_program(command, "interrupted_probe.exe"))


case(name="batch file: the example converts the examples and shows Fejl.lst",
     files=EXAMPLE_FILES,
     wrap=run_example_batch_file,
     after=CONVERTED_EXAMPLES,
     console=SHOWS_EXAMPLE_LOG,
     needs=["windows"])

# The folder of the batch file (%~dp0) and the user's own, named with
# blanks, & and parentheses: an unquoted set of a name with & runs what
# follows it as a command.
FOLDER = "R&D og (tal)/"
case(name="batch file: the example in a folder named with &, blanks and "
          "parentheses",
     files={FOLDER + name: content for name, content in EXAMPLE_FILES.items()},
     wrap=run_example_batch_file_in(FOLDER),
     after={FOLDER + name: content
            for name, content in CONVERTED_EXAMPLES.items()},
     console=SHOWS_EXAMPLE_LOG,
     needs=["windows"])

# A run that KONVTAL.exe ends with status 0 but which did not convert the
# whole data file is told by Fejl.lst: the batch file shows it and ends
# with 1.  A code that the name file lacks is no such run, whatever the
# code is named.
BatchRun = namedtuple("BatchRun", "title files after console exit")
BATCH_RUNS = [
    BatchRun(title="a data file that cannot be read",
             files={"data.asb": None},
             after={"Fejl.lst": cannot_read(b"DATA.ASB")},
             console=BATCH_SHOWS_LOG + cannot_read(b"DATA.ASB") +
             BATCH_STOPPED,
             exit=1),
    BatchRun(title="a malformed data line",
             files={"data.asb": lines(b"H> K1 'x'", b"bad"),
                    "navne.txt": NAMES},
             after={"ud.cmd": OUTPUT,
                    "Fejl.lst": malformed(2, b"DATA.ASB", b"bad")},
             console=BATCH_SHOWS_LOG + malformed(2, b"DATA.ASB", b"bad") +
             BATCH_STOPPED,
             exit=1),
    BatchRun(title="a missing code named Kunne",
             files={"data.asb": lines(b"H> Kunne 'x'"), "navne.txt": NAMES},
             after={"ud.cmd": lines(b"H> Kunne 'x'"),
                    "Fejl.lst": not_found(b"Kunne", 1) +
                    summary(b"DATA.ASB", b"NAVNE.TXT", b"UD.CMD")},
             console=done(b"UD.CMD") + BATCH_SHOWS_LOG +
             not_found(b"Kunne", 1) +
             summary(b"DATA.ASB", b"NAVNE.TXT", b"UD.CMD"),
             exit=0),
]
for run in BATCH_RUNS:
    files = dict(EXAMPLE_FILES, **run.files)
    case(name="batch file: the example's status after " + run.title,
         files={name: content for name, content in files.items()
                if content is not None},
         wrap=run_example_batch_file,
         after=dict({"KONVTAL/KONVTAL.exe": ANY}, **run.after),
         console=run.console, exit=run.exit,
         needs=["windows"])

# Fejl.lst a folder: KONVTAL.exe ends with exit status 1, which the batch
# file tells and passes on as its own 1.
case(name="batch file: the example tells a failed run by its exit status",
     files=dict(EXAMPLE_FILES, **{"Fejl.lst/": None}),
     wrap=run_example_batch_file,
     after={"KONVTAL/KONVTAL.exe": ANY, "ud.cmd": ANY},
     console=re.compile(
         after_console(cannot_write(b"FEJL.LST"),
                       failure(io_error(103))).pattern +
         re.escape(batch_failed(1)), re.S),
     exit=1,
     needs=["windows"])

# A run that Ctrl+C ended has a negative status, below "if errorlevel 1".
case(name="batch file: the example tells a run that Ctrl+C ended by its "
          "exit status",
     files=EXAMPLE_FILES,
     wrap=run_example_batch_file_interrupted,
     after={"KONVTAL/KONVTAL.exe": ANY},
     console=batch_failed(-1073741510), exit=1,
     needs=["windows"])
