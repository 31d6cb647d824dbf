"""The machinery of the end-to-end tables: the form of a case, case() that
adds one to the table, the scratch folder a case runs in (Context), the
test libraries a case may preload, whether a case can run here
(skip_reason: what the machine can do is asked of probes.py), and helpers
that several tables share.  Every table (cases*.py, listed in run_cases.py)
imports it; it imports none of them.

A case is a dict:
  name     unique name
  files    {name: bytes} made before the run (a name ending in "/" makes a
           folder)
  args     the program's arguments
  after    {name: bytes | ABSENT | ANY | SPECIAL} changes to the folder the run must
           make; a compiled pattern as the name matches one new file, a
           (pattern, n) pair n new files.  Every
           other file must stay exactly as it was, and no file may appear.
  console  the exact stdout bytes, or a compiled bytes pattern
  exit     the exit status (default 0)
  needs    tools the case needs: "posix" (not for the Windows program),
           "linux" (posix, and Linux's own: /proc, setpriv, prlimit, tmpfs
           and loop mounts, /dev/full, FUSE), "linux-calls" (linux, and a
           program built with Linux's own calls, not the POSIX back end's
           portable stand-ins), "tmpfs" (a tmpfs mounted on the Linux
           that runs the table, for the Windows program too), "root",
           "fiu", "locale:NAME",
           "unsanitized", "loop-ext4" (a loop-mounted ext4 can be made),
           "mount-namespace" (unshare -m works),
           "sshfs" (FUSE, sshfs and a local sftp-server), "proc" (Linux's
           /proc shows what the running program holds and waits for, the
           native one or KONVTAL.exe under wine)
  setup, check, teardown   functions of a Context, for what a table cannot say
  drive    a function of (Context, process) run while the program runs
  wrap     a function of (Context, command) giving the command to run
  env      extra environment variables; TMPDIR is a folder of the case's
           own, beside its scratch folder (native program only)
  clock    the local time the program reads, "YYYY-MM-DD HH:MM:SS", fixed
           by a preloaded library (native program only); a run with --clock
           fixes it for every case that depends on the clock and sets none
  stamps   True when the run gives a file a stamped name that `after` does
           not show as a pattern, so that the case depends on the clock
  preload  test libraries preloaded into the program: "no-rename-noreplace",
           "backup-race" (KONVTAL_BACKUP_RACE in `env` says what it does),
           "creation-race" (KONVTAL_CREATION_RACE in `env` names the file),
           "planted-file" (KONVTAL_PLANTED_FILE in `env` names the file),
           "no-file-locks", "file-reads" (KONVTAL_READS_FILE and
           KONVTAL_READS in `env`: tests/preload/file_reads.cc)
  timeout  seconds the program may run after `drive` (default LIMIT)
  lock     a name: the cases of one lock run one at a time (those that
           switch the machine's settings)
  alone    True: the case runs while no other one does (it changes what
           every other program would meet)
Any other key is refused.
"""
import errno
import os
import re
import select
import subprocess
import threading
import time

import probes

ABSENT = object()
ANY = object()
# What a link, a FIFO or a device in the folder compares as.
SPECIAL = "<special>"

CRLF = b"\r\n"

# Seconds a case's program may run after its `drive`: far more than any
# case takes under wine or a sanitizer on a loaded machine, and short
# enough that a program that hangs fails the table within minutes.
LIMIT = 30


def lines(*items):
    return b"".join(item + CRLF for item in items)


# The libraries of tests/preload/, by the names cases give them.
LIBRARIES = ["fixed-clock", "no-rename-noreplace", "backup-race",
             "creation-race", "planted-file", "no-file-locks", "file-reads"]


class Tools:
    """The clock of the whole run, and the libraries built from
    tests/preload/ that were found in `library_dir`, by name."""

    def __init__(self, clock="", library_dir=""):
        self.clock = clock
        self.libraries = {}
        for name in LIBRARIES:
            path = os.path.join(os.path.abspath(library_dir or "."),
                                "libkonvtal_%s.so" % name.replace("-", "_"))
            if os.path.exists(path):
                self.libraries[name] = path


class Context:
    """The scratch folder of one case, and the means to act on it; `tmp` is
    the case's TMPDIR, outside the folder that is compared."""

    def __init__(self, folder, windows, tools=None, tmp=None):
        self.folder = folder
        self.windows = windows
        self.tools = tools or Tools()
        self.tmp = tmp
        # FIFOs' writing ends held open from before the program starts
        # (make_fifo), by name.
        self.held_writers = {}

    def path(self, name):
        return os.path.join(self.folder, name)

    def put(self, name, content):
        if name.endswith("/"):
            os.makedirs(self.path(name), exist_ok=True)
            return
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as handle:
            handle.write(content)

    def read(self, name):
        with open(self.path(name), "rb") as handle:
            return handle.read()

    def args(self, arguments):
        return [a if isinstance(a, bytes) else a.replace("{dir}", self.folder)
                for a in arguments]

    def environment(self, case):
        env = dict(os.environ)
        env.setdefault("LC_ALL", "C")
        if self.tmp and not self.windows:
            # What the program and its wrappers leave there (fiu-run's
            # control FIFOs) goes with the case.  Not under wine, which
            # keeps its server's folder there: one server serves every case.
            env["TMPDIR"] = self.tmp
        env.update(case.get("env", {}))
        names = list(case.get("preload", []))
        clock = case.get("clock") or (not self.windows and self.tools.clock)
        if clock:
            names.append("fixed-clock")
            env["KONVTAL_FIXED_CLOCK"] = clock
        preload = [self.tools.libraries[name] for name in names]
        if preload:
            env["LD_PRELOAD"] = " ".join(preload)
            # A sanitizer build would refuse a library loaded before its own.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [
                env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        return env

    def wrap(self, case, command):
        return case["wrap"](self, command) if case.get("wrap") else command

    def let_go_of_fifos(self):
        """Closes the FIFO writers held since make_fifo that no drive took."""
        for fd in self.held_writers.values():
            os.close(fd)
        self.held_writers.clear()

    def cleanup(self):
        self.let_go_of_fifos()
        for mount in ["tiny", "remote"]:
            if os.path.ismount(self.path(mount)):
                subprocess.run(["umount", "-l", self.path(mount)], check=False)
        for root, dirs, _ in os.walk(self.folder):
            for d in dirs:
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass


# What KONVTAL.exe under wine cannot meet, for the rows that run with the
# native program only: (the start of their names, why).  Every other row
# runs on both.  A start that names no row fails the table.
WINE_LACKS = [
    ("shared folder: the protections come back", "the switch of the native "
     "rows' fs.protected_* settings"),
    ("shared folder: ", "needs another user's files and links, and the "
     "kernel's fs.protected_* settings, which a Windows program never meets"),
    ("new files are made 0666 less the umask", "Windows files have no Unix "
     "modes: wine gives them its own"),
    ("the output is the data file, which may not be written",
     "needs another user (setpriv)"),
    ("hardening: names of 259 bytes are used", "a relative name of 259 "
     "bytes leads past what the Windows file functions take once the current "
     "folder stands before it (wine takes it)"),
    ("backup: a file that may not be renamed", "needs another user (setpriv)"),
    ("backup: a dangling link as the output", "wine shows a dangling "
     "symbolic link as no file at all"),
    ("faults: a full character device", "needs /dev/full, which no Windows "
     "name reaches"),
    ("faults: a full disk while writing", "needs a tmpfs mount"),
    ("faults: a close that fails comes after", "needs a tmpfs mount"),
    ("faults: the output's close fails after", "needs a tmpfs mount"),
    ("faults: a completed conversion with its standard output a file on a "
     "full disk", "needs a tmpfs mount"),
    ("faults: a write past the file-size limit", "needs a file-size limit "
     "(prlimit), under which wine itself does not start"),
    ("faults: the file-size limit", "needs a file-size limit (prlimit), "
     "under which wine itself does not start"),
    ("faults: an output FIFO whose reader leaves at once", "needs /proc to "
     "see the program hold the FIFO, which wine's own descriptors hide"),
    ("faults: the name file's folder is moved away while the run goes",
     "wine looks a name up part by part, holding no folder on the way: an "
     "open made while another process moves the folder may find the folder "
     "and then miss the file (ERROR_FILE_NOT_FOUND, in 450 of 19,118 failed "
     "opens of a probe), where Windows walks the name through the folders "
     "it opens and finds no folder (ERROR_PATH_NOT_FOUND)"),
    ("faults: a failing read", "fiu-run preloads its faults into the native "
     "program"),
    ("faults: a read of the data file fail", "fiu-run preloads its faults "
     "into the native program"),
    ("faults: the error log's close fails", "fiu-run preloads its faults "
     "into the native program"),
    ("faults: a failing close after the completion line", "fiu-run preloads "
     "its faults into the native program"),
    ("faults: memory runs out on a huge line", "needs an address-space limit "
     "(prlimit), under which wine itself does not start"),
    ("memory: ", "needs an address-space limit (prlimit), under which wine "
     "itself does not start"),
    ("name file: a pipe gives what", "bash's <(...) is a /dev/fd name, which "
     "KONVTAL.exe cannot open"),
    ("name file: a named FIFO past 16 MiB, its temporary folder",
     "KONVTAL.exe keeps its temporary files in wine's TEMP folder, not in "
     "TMPDIR"),
    ("name file: a named FIFO larger than the memory", "needs an "
     "address-space limit (prlimit), under which wine itself does not start"),
    ("name file: a named FIFO that fits neither", "needs an address-space "
     "limit (prlimit), under which wine itself does not start"),
    ("name file: of 16 MB, in any address space", "needs an address-space "
     "limit (prlimit), under which wine itself does not start"),
    ("sshfs: a name file rewritten with its time put back", "wine shows a "
     "FUSE mount as a local disk with NTFS times, where Windows serves a "
     "share through a redirector"),
    ("sshfs: ", "needs a FUSE mount (sshfs)"),
    ("reads: a data file read ahead", "counts the program's page faults, "
     "which wine's own are part of"),
    ("reads: on sshfs", "needs a FUSE mount (sshfs) and a preloaded library"),
    ("not a file: a FIFO output with a slow reader", "needs /proc to see the "
     "program wait in its write"),
    ("not a file: a device named OUTPUTFIL", "needs mknod (root) for a "
     "device, which no Windows name reaches"),
    ("not a file: a FIFO Fejl.lst without a reader", "wine opens a FIFO for "
     "reading and writing, so it never meets the missing reader"),
    ("not a file: a FIFO output without a reader", "wine opens a FIFO for "
     "reading and writing, so it never meets the missing reader"),
    ("links: OUTPUTFIL at the end of 40 links", "wine follows fewer links in "
     "a row than the kernel's 40"),
    ("same file: the output is the data file through", "needs a mount "
     "(overlay, bind)"),
    ("same file: the output is the name file through", "needs an overlay "
     "mount"),
    ("same file: Fejl.lst is the name file through", "needs an overlay mount"),
    ("same file? loop-mounted copies", "needs loop mounts and an overlay"),
    ("output to the standard output: the file the standard output writes, "
     "open for reading and writing", "cmd has no redirection that opens the "
     "standard output for reading and writing, as a POSIX shell's <> does"),
    ("output to the standard output: ", "/dev/stdout, /dev/fd and "
     "/proc/self/fd are Linux's names, which KONVTAL.exe cannot open"),
    ("output to a descriptor: ", "/dev/fd and /proc/self/fd are Linux's "
     "names, which KONVTAL.exe cannot open"),
]


def wine_lacks(case):
    for start, why in WINE_LACKS:
        if case["name"].startswith(start):
            return why
    return None


def unmatched_wine_lacks():
    """The starts of WINE_LACKS that name no row."""
    return [start for start, _ in WINE_LACKS
            if not any(c["name"].startswith(start) for c in CASES)]


def skip_reason(case, windows, sanitized=False, tools=None, stand_ins=False):
    tools = tools or Tools()
    if windows and wine_lacks(case):
        return "under wine: " + wine_lacks(case)
    if case.get("clock") and windows:
        return "the fixed clock reaches the native program only"
    clock = ["fixed-clock"] if case.get("clock") else []
    for name in case.get("preload", []) + clock:
        if windows:
            return "preloads a library into the native program"
        if name not in tools.libraries:
            return "needs the test library %s (built with the program)" % name
    for need in case.get("needs", []):
        why = probes.missing(need, windows, sanitized, stand_ins)
        if why:
            return why
    return None


CASES = []

# The keys a case may hold (see the top of this file); a misspelt one would
# otherwise drop what it says without a word.
KEYS = {"name", "files", "args", "after", "console", "exit", "needs", "setup",
        "check", "teardown", "drive", "wrap", "env", "clock", "preload",
        "timeout", "stamps", "lock", "alone"}


def case(**fields):
    unknown = sorted(set(fields) - KEYS)
    if unknown:
        raise TypeError("case %r: unknown keys %s"
                        % (fields.get("name"), ", ".join(unknown)))
    if "name" not in fields:
        raise TypeError("a case without a name")
    if any(other["name"] == fields["name"] for other in CASES):
        raise TypeError("two cases named %r" % fields["name"])
    CASES.append(fields)


def depends_on_clock(case):
    """True when the run's result depends on the clock that the program
    reads: it keeps an earlier file under a stamped name (a pattern in
    `after`, or `stamps`), and the case fixes no clock of its own."""
    if case.get("clock"):
        return False
    return case.get("stamps", False) or any(
        isinstance(name, (re.Pattern, tuple)) for name in case.get("after", {}))


# --- Helpers that several tables share ---------------------------------

# Seconds a helper waits for the program at the other end of a FIFO.
FIFO_LIMIT = 20


def make_fifo(context, name):
    """Makes the FIFO `name` with a writer held open from before the
    program starts, so that the program never meets it without one: the
    Windows program under wine reads a FIFO that no one writes as an empty
    file, and a native program could read its end of file.  write_fifo
    lets the held writer go."""
    path = context.path(name)
    os.mkfifo(path)
    # A writer's open waits for a reader; this one is there for a moment.
    reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        context.held_writers[name] = os.open(path, os.O_WRONLY)
    finally:
        os.close(reader)


def write_fifo(context, name, process=None, limit=FIFO_LIMIT):
    """The FIFO `name` (of make_fifo) opened for writing, unbuffered, once
    the program holds its reading end, within `limit` seconds; the writer
    that make_fifo held goes then, so the program's reading ends when the
    returned file is closed.  Fails when the program ends first."""
    path = context.path(name)
    deadline = time.monotonic() + limit
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as error:
            if error.errno != errno.ENXIO:  # ENXIO: no reader yet
                raise
        if process is not None and process.poll() is not None:
            raise RuntimeError("the program ended without reading " + name)
        if time.monotonic() > deadline:
            raise RuntimeError("the program never opened " + name)
        time.sleep(0.01)
    os.set_blocking(fd, True)
    held = context.held_writers.pop(name, None)
    if held is not None:
        os.close(held)
    return os.fdopen(fd, "wb", buffering=0)


class FifoReader:
    """Reads all that the FIFO `name` gets, from a reading end opened when
    it is made (before the program starts, so that the program's open for
    writing finds a reader), in a thread of its own that gives up after
    `limit` seconds and never keeps the runner from ending."""

    def __init__(self, context, name, limit=FIFO_LIMIT):
        path = context.path(name)
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.data = b""
        self.finished = False
        self.deadline = time.monotonic() + limit
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        try:
            # A reading end opened before any writer shows no hang-up until
            # a writer has come and gone.
            while time.monotonic() < self.deadline:
                ready, _, _ = select.select([self.fd], [], [], 0.1)
                try:
                    chunk = os.read(self.fd, 1 << 16) if ready else None
                except BlockingIOError:
                    continue
                if chunk == b"":
                    self.finished = True
                    return
                self.data += chunk or b""
        finally:
            os.close(self.fd)

    def result(self):
        """All the FIFO got; fails when its writer has not gone within the
        limit."""
        self.thread.join(max(0.0, self.deadline - time.monotonic()) + 1)
        if not self.finished:
            raise RuntimeError("the FIFO's writer never finished")
        return self.data

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "examples")


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as handle:
        return handle.read()


def mount_tiny(context, size="8k"):
    """A tmpfs of `size` at "tiny" in the scratch folder (cleanup unmounts
    it whatever becomes of the case)."""
    os.makedirs(context.path("tiny"))
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs",
                    context.path("tiny")], check=True)


def unmount_tiny(context):
    subprocess.run(["umount", context.path("tiny")], check=True)
