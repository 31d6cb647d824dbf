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
           portable stand-ins), "root", "fiu", "locale:NAME",
           "unsanitized", "loop-ext4" (a loop-mounted ext4 can be made),
           "mount-namespace" (unshare -m works),
           "sshfs" (FUSE, sshfs and a local sftp-server)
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
           "planted-file" (KONVTAL_PLANTED_FILE in `env` names the file)
  timeout  seconds the program may run after `drive` (default LIMIT)
  lock     a name: the cases of one lock run one at a time (those that
           switch the machine's settings)
  alone    True: the case runs while no other one does (it changes what
           every other program would meet)
Any other key is refused.
"""
import os
import re
import subprocess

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
             "planted-file"]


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

    def cleanup(self):
        for mount in ["tiny", "remote"]:
            if os.path.ismount(self.path(mount)):
                subprocess.run(["umount", "-l", self.path(mount)], check=False)
        for root, dirs, _ in os.walk(self.folder):
            for d in dirs:
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass


def skip_reason(case, windows, sanitized=False, tools=None, stand_ins=False):
    tools = tools or Tools()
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
