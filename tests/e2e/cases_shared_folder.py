"""End-to-end cases of links and files that another user planted in a
shared folder (sticky, and writable by others, like /tmp): the program
keeps the kernel's protected_symlinks and protected_regular rules itself,
so each case runs with the machine's own protections switched off, and
restored right after the run.  A refused name is one that cannot be
created, and nothing of the file it leads to changes."""
import os
import re
import signal
import time

from messages import after_console, cannot_write, done, failure, io_error
from probes import wait_until_reading
from table import ANY, SPECIAL, case, lines, make_fifo, write_fifo

DATA = lines(b"H> K1 'x'", b"H> K2 'y'")
NAMES = lines(b"K1 en", b"K2 to")
OUTPUT = lines(b"H> en 'x'", b"H> to 'y'")
SECRET = b"the user's own file\r\n"
# A file of the user running the program, and an earlier output of theirs.
FILES = {"d.asb": DATA, "n.txt": NAMES, "victim/": None,
         "victim/secret": SECRET, "victim/ud.cmd": b"earlier"}
LOG_REFUSED = after_console(cannot_write(b"FEJL.LST"), failure(io_error(103)))

OTHER = 65534  # nobody: the user who plants
THIRD = 65533
PROTECTIONS = ("protected_symlinks", "protected_regular", "protected_fifos")

# The machine's protections are shared by every process on it: they are
# switched off under a lock on their own file, for this run alone, and put
# back as they were however the run ends.  What they were is kept in a file
# while they are off, so that a run killed outright (SIGKILL, as a hung
# case or a timed-out CI gets) is made good by the next run that takes the
# lock: by the next such case, and at the start and end of every table
# (restore_protections).
SYSCTLS = "/proc/sys/fs"
SAVED = ("/run" if os.access("/run", os.W_OK) else "/var/tmp") + \
    "/konvtal-e2e-protections"
SCRIPT = (
    'k=%(sysctls)s; saved_in=%(saved)s; exec 9<$k/protected_symlinks;'
    ' flock 9 || exit 98;'
    ' if [ -s $saved_in ]; then saved=$(cat $saved_in) || exit 98; else'
    ' saved=""; for p in %(names)s; do saved="$saved $(cat $k/$p)"; done;'
    ' echo $saved >$saved_in.new && mv $saved_in.new $saved_in || exit 98; fi;'
    ' restore() { set -- $saved; put=true; for p in %(names)s; do'
    ' echo "$1" >$k/$p || put=false; shift; done; $put && rm -f $saved_in; };'
    ' trap restore EXIT; trap "exit 143" INT TERM HUP;'
    ' for p in %(names)s; do echo 0 >$k/$p; done;'
    ' "$@"; status=$?; exit $status')


def unprotected_script(sysctls=SYSCTLS, saved=SAVED):
    """The shell script that runs its arguments with the protections in
    the folder `sysctls` switched off, keeping what they were in `saved`."""
    return SCRIPT % {"names": " ".join(PROTECTIONS), "sysctls": sysctls,
                     "saved": saved}


UNPROTECTED = unprotected_script()


def restore_protections(sysctls=SYSCTLS, saved=SAVED):
    """Puts back the protections a killed run left switched off, from the
    values it kept, under the cases' lock."""
    import fcntl
    if not os.path.exists(saved):
        return
    with open(os.path.join(sysctls, PROTECTIONS[0])) as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(saved):
            return  # its run put them back itself
        with open(saved) as handle:
            values = handle.read().split()
        assert len(values) == len(PROTECTIONS), "%s holds %r" % (saved, values)
        for name, value in zip(PROTECTIONS, values):
            with open(os.path.join(sysctls, name), "w") as handle:
                handle.write(value + "\n")
        os.remove(saved)
        if sysctls == SYSCTLS:  # not the rows' own files
            print("restored fs.%s as a killed run left them: %s"
                  % (", fs.".join(PROTECTIONS), " ".join(values)), flush=True)


def unprotected(context, command):
    return ["sh", "-c", UNPROTECTED, "sh"] + command


def folder(mode, owner=0):
    def make(context):
        os.chown(context.folder, owner, owner)
        os.chmod(context.folder, mode)
    return make


SHARED = 0o1777
GROUP_SHARED = 0o1770
ORDINARY = 0o777


def plant_link(name, target, owner=OTHER):
    def plant(context):
        os.symlink(target, context.path(name))
        os.lchown(context.path(name), owner, owner)
    return plant


def plant_file(name, content, owner=OTHER):
    def plant(context):
        context.put(name, content)
        os.chown(context.path(name), owner, owner)
    return plant


def steps(*actions):
    def run(context):
        for action in actions:
            action(context)
    return run


MODES = [("OVERWRITE 1", ["1"]), ("backup mode", [])]


def shared_case(title, setup, args, after, console=b"", exit=0, **fields):
    fields.setdefault("files", FILES)
    case(name="shared folder: " + title, setup=setup, args=args,
         wrap=unprotected, after=after, console=console, exit=exit,
         needs=["linux", "root"], lock="protections", **fields)


# --- Refused: the name counts as one that cannot be created -----------------

# (title, OUTPUTFIL, how the folder is made, what is planted there)
REFUSED_OUTPUTS = [
    ("a link to the user's file", "ud.cmd", folder(SHARED),
     plant_link("ud.cmd", "victim/secret")),
    ("a link that leads nowhere", "ud.cmd", folder(SHARED),
     plant_link("ud.cmd", "victim/new.cmd")),
    ("a link of a third user, in a folder another user owns", "ud.cmd",
     folder(SHARED, OTHER), plant_link("ud.cmd", "victim/secret", THIRD)),
    ("a link to the user's folder on the output's way", "dl/ud.cmd",
     folder(SHARED), plant_link("dl", "victim")),
]
for mode, overwrite in MODES:
    for title, name, make, plant in REFUSED_OUTPUTS:
        shared_case("OUTPUTFIL is %s: refused, %s" % (title, mode),
                    steps(make, plant), [name, "d.asb", "n.txt"] + overwrite,
                    {"Fejl.lst": cannot_write(name.upper().encode())})

# Another user's own file is not emptied (a plain file in backup mode is
# moved aside as the system lets the user move it).
shared_case("OUTPUTFIL is another user's file: refused, OVERWRITE 1",
            steps(folder(SHARED), plant_file("ud.cmd", b"theirs")),
            ["ud.cmd", "d.asb", "n.txt", "1"],
            {"Fejl.lst": cannot_write(b"UD.CMD")})


# The name is free when the program looks, and another user's file has
# taken it when the program opens it: what was opened is refused.
shared_case("OUTPUTFIL planted by another user between the look and the "
            "open: refused, OVERWRITE 1",
            folder(SHARED), ["ud.cmd", "d.asb", "n.txt", "1"],
            {"ud.cmd": b"theirs", "Fejl.lst": cannot_write(b"UD.CMD")},
            preload=["planted-file"], env={"KONVTAL_PLANTED_FILE": "ud.cmd"})


# A FIFO of another user with a reader: not even opened, so the reader
# never sees a writer.
def plant_fifo_with_reader(context):
    os.mkfifo(context.path("ud.cmd"))
    os.chown(context.path("ud.cmd"), OTHER, OTHER)
    context.reader = os.open(context.path("ud.cmd"), os.O_RDONLY | os.O_NONBLOCK)


def nothing_came(context):
    try:
        got = os.read(context.reader, 4096)
    except BlockingIOError:  # a writer still holds it
        got = b"<a writer>"
    finally:
        os.close(context.reader)
    assert got == b"", got


for mode, overwrite in MODES:
    shared_case("OUTPUTFIL is another user's FIFO: not even opened, %s"
                % mode,
                steps(folder(SHARED), plant_fifo_with_reader),
                ["ud.cmd", "d.asb", "n.txt"] + overwrite,
                {"Fejl.lst": cannot_write(b"UD.CMD")}, check=nothing_came)

# Fejl.lst: the console line, then the first line meant for the log ends
# the run.
MISSING = lines(b"H> MISS 'x'")
for title, make, plant in [
        ("a link to the user's file", folder(SHARED),
         plant_link("Fejl.lst", "victim/secret")),
        ("another user's file", folder(SHARED),
         plant_file("Fejl.lst", b"theirs")),
        ("another user's file, in a folder its group may write",
         folder(GROUP_SHARED), plant_file("Fejl.lst", b"theirs"))]:
    shared_case("Fejl.lst is %s: refused" % title, steps(make, plant),
                ["out.cmd", "miss.asb", "n.txt", "1"], {"out.cmd": ANY},
                console=LOG_REFUSED, exit=1,
                files=dict(FILES, **{"miss.asb": MISSING}))


# --- Followed as before ----------------------------------------------------

for title, make, plant in [
        ("the user's own link", folder(SHARED),
         plant_link("ud.cmd", "victim/secret", 0)),
        ("a link of the folder's owner", folder(SHARED, OTHER),
         plant_link("ud.cmd", "victim/secret", OTHER)),
        ("another user's link in an ordinary folder", folder(ORDINARY),
         plant_link("ud.cmd", "victim/secret")),
        # Links are kept only where everyone may write, files and FIFOs
        # also where the group may.
        ("another user's link in a folder only its group may write",
         folder(GROUP_SHARED), plant_link("ud.cmd", "victim/secret"))]:
    shared_case("OUTPUTFIL is %s: followed" % title, steps(make, plant),
                ["ud.cmd", "d.asb", "n.txt", "1"], {"victim/secret": OUTPUT},
                console=done(b"UD.CMD"))

# In backup mode the file the link leads to is no earlier output of this
# name: the link itself is moved aside and the output takes its name.
shared_case("OUTPUTFIL is the user's own link: moved aside in backup mode",
            steps(folder(SHARED), plant_link("ud.cmd", "victim/secret", 0)),
            ["ud.cmd", "d.asb", "n.txt"],
            {"ud.cmd": OUTPUT, re.compile(r"ud\.cmd_[^/\\]+"): SPECIAL},
            console=done(b"UD.CMD"))


# --- Planted while the run goes on ------------------------------------------

def child_of(pid, limit=20.0):
    """The program the unprotected shell started."""
    import time
    deadline = time.time() + limit
    while time.time() < deadline:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as handle:
            children = handle.read().split()
        if children:
            return int(children[0])
        time.sleep(0.01)
    raise RuntimeError("the program never started")


def plant_log_between_lines(context, process):
    """The error log is planted after the run has started, before its first
    report is due."""
    with open(context.path("fifo.asb"), "wb", buffering=0) as fifo:
        fifo.write(b"H> K1 'x'\r\n")
        wait_until_reading(child_of(process.pid), context.path("n.txt"))
        plant_link("Fejl.lst", "victim/secret")(context)
        fifo.write(b"H> MISS 'y'\r\n")


shared_case("Fejl.lst planted between two data lines: refused",
            steps(folder(SHARED), lambda c: os.mkfifo(c.path("fifo.asb"))),
            ["ud.cmd", "fifo.asb", "n.txt", "1"],
            {"ud.cmd": ANY, "fifo.asb": ANY, "Fejl.lst": SPECIAL},
            console=LOG_REFUSED, exit=1,
            drive=plant_log_between_lines)


# --- The protections come back ---------------------------------------------

# The rows above switch the protections off around each run; these show
# that the same script puts them back after a run that ends, and that
# after one whose wrapper and program are killed outright the next table's
# restore_protections does.  They act on files of their own in the case's
# TMPDIR in place of the machine's: the machine may keep its protections
# off, which would show nothing, and other runs use the real ones.
OWN_VALUES = ["1", "2", "1"]


def protections(context):
    values = []
    for name in PROTECTIONS:
        with open(os.path.join(context.tmp, "fs", name)) as handle:
            values.append(handle.read().strip())
    return values


def own_protections(context):
    make_fifo(context, "fifo.asb")
    os.mkdir(os.path.join(context.tmp, "fs"))
    for name, value in zip(PROTECTIONS, OWN_VALUES):
        with open(os.path.join(context.tmp, "fs", name), "w") as handle:
            handle.write(value + "\n")


def own_saved(context):
    return os.path.join(context.tmp, "saved")


def unprotected_here(context, command):
    return ["sh", "-c", unprotected_script(os.path.join(context.tmp, "fs"),
                                           own_saved(context)),
            "sh"] + command


def wait_until_off(context, process):
    deadline = time.monotonic() + 20
    while protections(context) != ["0", "0", "0"]:
        assert process.poll() is None and time.monotonic() < deadline, \
            "the protections were never switched off"
        time.sleep(0.01)


def protections_back_after(kill):
    def drive(context, process):
        with write_fifo(context, "fifo.asb", process) as fifo:
            fifo.write(DATA[:5])
            wait_until_off(context, process)
            if kill:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=20)
                with open(own_saved(context)) as handle:
                    assert handle.read().split() == OWN_VALUES, "not kept"
                assert protections(context) == ["0", "0", "0"]
                restore_protections(os.path.join(context.tmp, "fs"),
                                    own_saved(context))
            else:
                fifo.write(DATA[5:])
    return drive


def check_protections_back(context):
    assert protections(context) == OWN_VALUES, protections(context)
    assert not os.path.exists(own_saved(context)), "the kept values are left"


for title, kill in [("after the run", False),
                    ("after a kill of the run, at the next table's start",
                     True)]:
    case(name="shared folder: the protections come back " + title,
         files={"n.txt": NAMES}, setup=own_protections,
         args=["ud.cmd", "fifo.asb", "n.txt", "1"], wrap=unprotected_here,
         drive=protections_back_after(kill), check=check_protections_back,
         after={"fifo.asb": SPECIAL, "ud.cmd": b"" if kill else OUTPUT},
         console=b"" if kill else done(b"UD.CMD"), exit=-9 if kill else 0,
         needs=["linux"])
