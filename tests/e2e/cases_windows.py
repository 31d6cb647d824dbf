"""End-to-end cases of KONVTAL.exe alone: the command line it splits itself,
the system's share modes, the regional settings of GetLocaleInfoA, the
program name in the failure report and the example batch file.  They run
under tests/e2e/wine-run."""
import os
import re
import shutil
import subprocess
import time
from collections import namedtuple

from messages import (BATCH_SHOWS_LOG, BATCH_STOPPED, USAGE_CONSOLE,
                      USAGE_LOG, after_console, batch_failed, cannot_read,
                      cannot_write, done, failure, io_error, malformed,
                      not_found, summary)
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
        probe = os.path.join(os.path.dirname(command[at]), "locale_probe.exe")
        if not os.path.exists(probe):
            raise RuntimeError("no %s: the Windows build makes it" % probe)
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
    probe = os.path.join(os.path.dirname(command[program_index(command)]),
                         "interrupted_probe.exe")
    if not os.path.exists(probe):
        raise RuntimeError("no %s: the Windows build makes it" % probe)
    return run_example_batch_file(context, command, probe)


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
