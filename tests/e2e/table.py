"""The machinery of the end-to-end tables: the form of a case, case() that
adds one to the table, the scratch folder a case runs in (Context), the
test libraries and tools a case may need, and helpers that several tables
share.  Every table (cases*.py, listed in run_cases.py) imports it; it
imports none of them.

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
import shutil
import subprocess
import sys
import tempfile
import time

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


def have_locale(name):
    try:
        out = subprocess.run(["locale", "-a"], capture_output=True).stdout
    except OSError:
        return False
    wanted = name.lower().replace("-", "").replace("utf8", "utf8")
    return any(l.strip().lower().replace("-", "") == wanted
               for l in out.decode(errors="replace").splitlines())


_loop_ext4 = []


def can_mount_loop_ext4():
    """True when a small ext4 image can be made and loop-mounted here."""
    if not _loop_ext4:
        works = False
        if os.geteuid() == 0 and shutil.which("mkfs.ext4"):
            folder = tempfile.mkdtemp(prefix="konvtal-loop-")
            image, mount = os.path.join(folder, "img"), os.path.join(folder, "m")
            os.makedirs(mount)
            with open(image, "wb") as handle:
                handle.truncate(4 << 20)
            quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            works = (subprocess.run(["mkfs.ext4", "-q", "-F", "-I", "128", image],
                                    **quiet).returncode == 0 and
                     subprocess.run(["mount", "-o", "loop", image, mount],
                                    **quiet).returncode == 0)
            if works:
                subprocess.run(["umount", mount], **quiet)
            shutil.rmtree(folder, ignore_errors=True)
        _loop_ext4.append(works)
    return _loop_ext4[0]


_mount_namespace = []


def mount_namespace_refused():
    """Why no mount namespace of its own can be made here (unshare -m makes
    every mount private, which fails where / is no mount point, as in some
    containers); None where one can."""
    if not _mount_namespace:
        try:
            result = subprocess.run(["unshare", "-m", "true"],
                                    capture_output=True)
            why = (None if result.returncode == 0 else
                   result.stderr.decode(errors="replace").strip() or
                   "exit status %d" % result.returncode)
        except OSError as error:
            why = str(error)
        _mount_namespace.append(why)
    return _mount_namespace[0]


SFTP_SERVER = "/usr/lib/openssh/sftp-server"


def can_mount_sshfs():
    """True when sshfs can mount a folder served by a local sftp-server."""
    return (os.access("/dev/fuse", os.R_OK | os.W_OK) and
            shutil.which("sshfs") is not None and
            shutil.which("fusermount3") is not None and
            os.access(SFTP_SERVER, os.X_OK))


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
        if need == "unsanitized" and sanitized:
            return "a sanitizer build runs neither with a small address" \
                   " space nor under fiu-run"
        if need == "posix" and windows:
            return "needs a POSIX-only tool"
        linux = not windows and sys.platform.startswith("linux")
        if need == "linux" and not linux:
            return "needs Linux"
        if need == "linux-calls" and (stand_ins or not linux):
            return "needs the program built with Linux's own calls"
        if need == "windows" and not windows:
            return "Windows program only"
        if need == "root" and os.geteuid() != 0:
            return "needs root"
        if need == "fiu" and shutil.which("fiu-run") is None:
            return "needs fiu-run from fiu-utils"
        if need == "sshfs" and not can_mount_sshfs():
            return ("needs FUSE (/dev/fuse, readable and writable), sshfs "
                    "and " + SFTP_SERVER)
        if need == "mount-namespace" and mount_namespace_refused():
            return "unshare -m cannot make a mount namespace here: " + \
                mount_namespace_refused()
        if need == "loop-ext4" and not can_mount_loop_ext4():
            return "cannot make and loop-mount an ext4 image here"
        if need.startswith("locale:") and not have_locale(need[7:]):
            return "needs the locale " + need[7:]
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


def held_by(pid):
    """The paths of the files the process holds open; none once it has
    ended."""
    try:
        return [os.readlink("/proc/%d/fd/%s" % (pid, fd))
                for fd in os.listdir("/proc/%d/fd" % pid)]
    except OSError:
        return []


def waits_in(pid, what):
    """True when the process sleeps in the kernel function `what` (a part
    of its name, such as "pipe")."""
    try:
        with open("/proc/%d/wchan" % pid) as handle:
            return what in handle.read()
    except OSError:
        return False


def wait_until_holding(pid, path, limit=20.0):
    """Waits until the process holds the file `path` open."""
    deadline = time.time() + limit
    target = os.path.realpath(path)
    while time.time() < deadline:
        if target in held_by(pid):
            return
        time.sleep(0.01)
    raise RuntimeError("%s was never held" % path)


def wait_until_reading(pid, name_file, limit=20.0):
    """Waits until the process holds `name_file` open and sleeps in a read
    of its data FIFO."""
    deadline = time.time() + limit
    target = os.path.realpath(name_file)
    while time.time() < deadline:
        if target in held_by(pid) and waits_in(pid, "pipe"):
            return
        time.sleep(0.01)
    raise RuntimeError("the program never waited for its second data line")
