"""What the machine that runs the end-to-end tables can do, and what a
program does there, asked of Linux itself: the locales, the loop mounts,
the mount namespaces and sshfs a case may need, and the reason a need is
not met (missing); the files a running program holds and what it waits
for, from /proc.  table.py asks it whether a case can run; a table asks it
when to act on a running program."""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time


def have_locale(name):
    try:
        out = subprocess.run(["locale", "-a"], capture_output=True).stdout
    except OSError:
        return False
    wanted = name.lower().replace("-", "")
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


def missing(need, windows, sanitized=False, stand_ins=False):
    """Why this machine cannot give a case the need `need` (one of the needs
    of table.py), for the Windows program or the native one, a sanitizer
    build, or a build of the portable stand-ins; None when it can."""
    if need == "unsanitized" and sanitized:
        return "a sanitizer build runs neither with a small address" \
               " space nor under fiu-run"
    if need == "posix" and windows:
        return "needs a POSIX-only tool"
    linux = not windows and sys.platform.startswith("linux")
    if need == "linux" and not linux:
        return "needs Linux"
    if need == "proc" and not sys.platform.startswith("linux"):
        return "needs Linux's /proc to follow the running program"
    if need == "linux-calls" and (stand_ins or not linux):
        return "needs the program built with Linux's own calls"
    if need == "windows" and not windows:
        return "Windows program only"
    if need == "root" and os.geteuid() != 0:
        return "needs root"
    if need == "tmpfs" and not sys.platform.startswith("linux"):
        return "needs Linux's tmpfs mounts"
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


def wait_until_locked(pid, path, limit=20.0):
    """Waits until the process holds the file `path` open and some lock on
    it shows in /proc/locks (a process takes its lock after the open)."""
    deadline = time.time() + limit
    target = os.path.realpath(path)
    while time.time() < deadline:
        if target in held_by(pid):  # the file is there, made by the process
            inode = str(os.stat(target).st_ino)
            with open("/proc/locks") as handle:
                if any(len(fields) > 5 and fields[5].rsplit(":", 1)[-1] == inode
                       for fields in (line.split() for line in handle)):
                    return
        time.sleep(0.01)
    raise RuntimeError("%s was never locked" % path)


# The numbers of read and of poll and ppoll, by machine.
READ_CALLS = {"x86_64": ("0",), "aarch64": ("63",)}
POLL_CALLS = {"x86_64": ("7", "271"), "aarch64": ("73",)}


def named_fifo(pid, fd):
    """True when the process's descriptor `fd` is a FIFO of the file system
    (not a pipe without a name, such as wine's own to its server)."""
    path = "/proc/%d/fd/%d" % (pid, fd)
    return (stat.S_ISFIFO(os.stat(path).st_mode) and
            not os.readlink(path).startswith("pipe:"))


def reads_named_fifo(pid):
    """True when the process sleeps in a read of a FIFO of the file system,
    or in a poll of such FIFOs alone, as KONVTAL.exe under wine waits for
    one (the poll's descriptors are read from the process's memory).  Where
    the machine's call numbers are not known here, a sleep in a pipe's read
    counts."""
    machine = os.uname().machine
    if machine not in READ_CALLS:
        return waits_in(pid, "pipe")
    try:
        with open("/proc/%d/syscall" % pid) as handle:
            fields = handle.read().split()
        if len(fields) < 3:
            return False  # running
        if fields[0] in READ_CALLS[machine]:
            return named_fifo(pid, int(fields[1], 16))
        if fields[0] not in POLL_CALLS[machine]:
            return False
        address, count = int(fields[1], 16), int(fields[2], 16)
        if not 0 < count <= 16:
            return False
        with open("/proc/%d/mem" % pid, "rb") as memory:
            memory.seek(address)
            polled = memory.read(8 * count)  # struct pollfd: int, short, short
        return all(named_fifo(pid, struct.unpack_from("i", polled, 8 * i)[0])
                   for i in range(count))
    except (OSError, ValueError, struct.error):
        return False


def wait_until_reading(pid, name_file, limit=20.0):
    """Waits until the process holds `name_file` open and sleeps in a read
    of its data FIFO."""
    deadline = time.time() + limit
    target = os.path.realpath(name_file)
    while time.time() < deadline:
        if target in held_by(pid) and reads_named_fifo(pid):
            return
        time.sleep(0.01)
    raise RuntimeError("the program never waited for its second data line")
