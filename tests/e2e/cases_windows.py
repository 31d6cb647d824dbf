"""End-to-end cases of KONVTAL.exe alone: the command line it splits itself,
the system's share modes, the regional settings of GetLocaleInfoA and the
program name in the failure report.  They run under tests/e2e/wine-run."""
import os
import re
import shutil
import subprocess
import time

from cases import (ANY, USAGE_CONSOLE, USAGE_LOG, cannot_read, cannot_write,
                   case, done, lines, not_found, summary)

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

COMMAND_LINES = [
    ("blanks inside quotes belong to the name",
     '"ud fil.cmd" "my data.asb" "mine navne.txt" 1',
     {"my data.asb": DATA, "mine navne.txt": NAMES},
     {"ud fil.cmd": OUTPUT}, done(b"UD FIL.CMD")),
    ("quotes inside a name group and are dropped",
     'u"d.c"md d"".asb "n".txt 1',
     {"d.asb": DATA, "n.txt": NAMES},
     {"ud.cmd": OUTPUT}, done(b"UD.CMD")),
    ("empty quotes are no argument",
     'ud.cmd "" d.asb "" n.txt "" 1',
     {"d.asb": DATA, "n.txt": NAMES},
     {"ud.cmd": OUTPUT}, done(b"UD.CMD")),
    ("only empty quotes give the usage text",
     '"" ""  ""',
     {}, {"Fejl.lst": USAGE_LOG}, USAGE_CONSOLE),
    ("an unclosed quote runs to the end of the line",
     'ud.cmd d.asb "mine navne.txt',
     {"d.asb": DATA, "mine navne.txt": NAMES},
     {"ud.cmd": OUTPUT}, done(b"UD.CMD")),
    ("tabs separate like blanks",
     'ud.cmd\td.asb \t n.txt\t1',
     {"d.asb": DATA, "n.txt": NAMES},
     {"ud.cmd": OUTPUT}, done(b"UD.CMD")),
    # The C runtime would read \" as a quote inside the argument.
    ("a backslash before a quote is an ordinary byte",
     'ud.cmd "sub\\" d.asb n.txt',
     {"sub/": None, "d.asb": DATA, "n.txt": NAMES},
     {"ud.cmd": b"", "Fejl.lst": cannot_read(b"SUB\\")}, b""),
]
for title, tail, files, after, console in COMMAND_LINES:
    case(name="command line: " + title,
         files=files, wrap=command_line(tail), after=after, console=console,
         needs=["windows"])

# wine hands the program its arguments in the ANSI code page, Windows-1252.
case(name="command line: a Windows-1252 name opens its file and is shown as typed",
     files={"m\u00e6ngde.asb": lines(b"H> MISS 'x'"), "n.txt": NAMES},
     args=["ud.cmd", b"m\xe6ngde.asb", "n.txt", "1"],
     after={"ud.cmd": lines(b"H> MISS 'x'"),
            "Fejl.lst": not_found(b"MISS", 1) +
            summary(b"M\xe6NGDE.ASB", b"N.TXT", b"UD.CMD")},
     console=done(b"UD.CMD"),
     needs=["windows"])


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
     after={"wait.fifo": ANY, "held.cmd": b"", "ud.cmd": b"",
            "Fejl.lst": cannot_read(b"HELD.CMD")},
     needs=["windows"])


# --- Regional settings through GetLocaleInfoA ----------------------------

# wine's locale data; LC_ALL chooses the regional settings.  "/" in a date
# becomes "-".
HOUR12 = r"([1-9]|1[0-2])"
HOUR24 = r"([01]\d|2[0-3])"
MINUTES_SECONDS = r"[0-5]\d[0-5]\d"
DAY = r"([1-9]|[12]\d|3[01])"
MONTH = r"([1-9]|1[0-2])"
WINDOWS_STAMPS = [
    # M/d/yyyy and h:mm:ss tt
    ("wine's default, English (United States)", "C",
     MONTH + "-" + DAY + r"-\d{4}" + HOUR12 + MINUTES_SECONDS + " (AM|PM)"),
    # d.M.yyyy and HH.mm.ss: every "." goes
    ("Danish", "da_DK.UTF-8",
     DAY + MONTH + r"\d{4}" + HOUR24 + MINUTES_SECONDS),
    # dd/MM/yyyy and HH:mm:ss
    ("English (United Kingdom)", "en_GB.UTF-8",
     r"\d\d-\d\d-\d{4}" + HOUR24 + MINUTES_SECONDS),
    # yyyy. M. d. and the designator before h:mm:ss
    ("Korean, the designator first", "ko_KR.UTF-8",
     r"\d{4} " + MONTH + " " + DAY + r"\S+ " + HOUR12 + MINUTES_SECONDS),
]
for title, locale, stamp in WINDOWS_STAMPS:
    case(name="regional settings: the stamp of " + title,
         files={"ud.cmd": b"earlier", "d.asb": DATA, "n.txt": NAMES},
         args=["ud.cmd", "d.asb", "n.txt"],
         env={"LC_ALL": locale},
         after={"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_" + stamp): b"earlier"},
         console=done(b"UD.CMD"),
         needs=["windows"])


# --- The program name in the failure report ------------------------------

def report(program):
    return re.compile(
        re.escape(cannot_write(b"FEJL.LST")) + rb"Exception EInOutError in "
        rb"module " + re.escape(program) + rb" at [0-9A-F]{8}\.\n"
        rb"I/O error 103\.\r\n")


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
