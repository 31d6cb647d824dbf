"""The end-to-end table: what each case puts in its scratch folder, how it
runs the program, and what the console, the exit status and every file must
be afterwards.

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
           "root", "fiu", "locale:NAME", "unsanitized", "loop-ext4" (a
           loop-mounted ext4 can be made), "sshfs" (FUSE, sshfs and a local
           sftp-server)
  setup, check, teardown   functions of a Context, for what a table cannot say
  drive    a function of (Context, process) run while the program runs
  wrap     a function of (Context, command) giving the command to run
  env      extra environment variables; TMPDIR is a folder of the case's
           own, beside its scratch folder
  clock    the local time the program reads, "YYYY-MM-DD HH:MM:SS", fixed
           by a preloaded library (native program only); a run with --clock
           fixes it for every case that depends on the clock and sets none
  stamps   True when the run gives a file a stamped name that `after` does
           not show as a pattern, so that the case depends on the clock
  preload  test libraries preloaded into the program: "no-rename-noreplace",
           "backup-race" (KONVTAL_BACKUP_RACE in `env` says what it does)
  timeout  seconds the program may run after `drive` (default LIMIT)
Any other key is refused.
"""
import os
import re
import shutil
import subprocess
import tempfile

ABSENT = object()
ANY = object()
# What a link, a FIFO or a device in the folder compares as.
SPECIAL = "<special>"

CRLF = b"\r\n"

# Seconds a case's program may run after its `drive`: far more than any
# case takes under wine or a sanitizer on a loaded machine, and short
# enough that a program that hangs fails the table within minutes.
LIMIT = 20


def lines(*items):
    return b"".join(item + CRLF for item in items)


# The program's messages, Windows-1252.
USAGE_LOG = lines(
    b"Programmet kaldes med tre eller fire parametre:",
    b"           KONVTAL <outputfil> <inputdata> <inputnavn> <overwrite>",
    b"hvor:",
    b"  <OUTPUTFIL> er navnet den resulterende AREMOS-kommando-fil",
    b"  <INPUTDATA> er navnet p\xe5 en ASB-fil fra Statistikbanken",
    b"  <INPUTNAVN> er navnet p\xe5 en fil, der indeholder par-vise serienavne",
    b"  <OVERWRITE> angiver om outputfilen overskrives (1 = JA, alt andet = NEJ)")
USAGE_CONSOLE = lines(
    b"Programmet kaldes med tre eller fire parametre: KONVTAL outputfil "
    b"inputdata inputnavnliste overwrite")


def done(output_name):
    return lines(b"KONVTAL f\xe6rdig med output skrevet til " + output_name +
                 b". Tjek evt. FEJL.LST for fejl.")


def cannot_read(name):
    return lines(b"Kunne ikke l\xe6se: " + name)


def cannot_write(name):
    return lines(b"Kunne ikke skrive: " + name)


def cannot_rename(name):
    return lines(b"Kunne ikke omd\xf8be: " + name)


def not_found(code, line_no):
    return lines(code + b" ikke fundet (i linienummer: " + str(line_no).encode()
                 + b")")


def summary(data, names, output):
    return lines(
        b"",
        b"**** Ovenst\xe5ende serier fra " + data +
        b" er ikke findet i navnefilen: " + names,
        b"Inds\xe6t serierne i navnefilen med tilh\xf8rende memoteknisk "
        b"AREMOS-navn og k\xf8r KONVTAL.exe igen (eller ret i direkte i "
        b"data-output-filen: " + output + b").")


def malformed(line_no, data, line):
    return lines(b"Fejl i linje " + str(line_no).encode() + b" ved l\xe6sning af: "
                 + data, b"Indl\xe6st tekst: ", line)


def failure(message):
    """The two-line failure report; the program name and address vary."""
    return re.compile(
        rb"Exception EInOutError in module (konvtal|KONVTAL\.exe) at "
        rb"[0-9A-F]{8}\.\n" + re.escape(message) + rb"\r\n", re.S)


def after_console(prefix, pattern):
    return re.compile(re.escape(prefix) + pattern.pattern, re.S)


class Tools:
    """The clock of the whole run, and the libraries built from
    tests/preload/ that were found in `library_dir`, by name."""

    def __init__(self, clock="", library_dir=""):
        self.clock = clock
        self.libraries = {}
        for name in ["fixed-clock", "no-rename-noreplace", "backup-race"]:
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
        if self.tmp:
            # What the program and its wrappers leave there (fiu-run's
            # control FIFOs) goes with the case.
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


SFTP_SERVER = "/usr/lib/openssh/sftp-server"


def can_mount_sshfs():
    """True when sshfs can mount a folder served by a local sftp-server."""
    return (os.access("/dev/fuse", os.R_OK | os.W_OK) and
            shutil.which("sshfs") is not None and
            shutil.which("fusermount3") is not None and
            os.access(SFTP_SERVER, os.X_OK))


def skip_reason(case, windows, sanitized=False, tools=None):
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
        if need == "windows" and not windows:
            return "Windows program only"
        if need == "root" and os.geteuid() != 0:
            return "needs root"
        if need == "fiu" and shutil.which("fiu-run") is None:
            return "needs fiu-run from fiu-utils"
        if need == "sshfs" and not can_mount_sshfs():
            return ("needs FUSE (/dev/fuse, readable and writable), sshfs "
                    "and " + SFTP_SERVER)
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
        "timeout", "stdout", "stamps"}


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


# --- Conversion ----------------------------------------------------------

DATA = lines(
    b"SERIES<FREQ Q PER 2015Q1 2015Q4> AUS01 'Bes\xe6ttelse (1000 kr.)' 1.0 2.0",
    b"SERIES<FREQ Q> MISS1 'Ukendt' 3.0",
    b"SERIES<FREQ A> AUS02 '\xc6ble' 4.0",
    b"",
    b"SERIES<FREQ A> AUS01 'igen' 5.0")
NAMES = lines(
    b"! navnefil for test",
    b"AUS01   aus_f\xf8rste  ! kommentar",
    b"  AUS02 aus_anden",
    b"AUS01 aldrig_brugt",
    b"aus03 lille")
CONVERTED = lines(
    b"SERIES<FREQ Q PER 2015Q1 2015Q4> aus_f\xf8rste   'Bes\xe6ttelse (1000 kr.)' 1.0 2.0",
    b"SERIES<FREQ Q> MISS1 'Ukendt' 3.0",
    b"SERIES<FREQ A> aus_anden '\xc6ble' 4.0",
    b"",
    b"SERIES<FREQ A> aus_f\xf8rste   'igen' 5.0")

case(name="found and missing codes, with the summary",
     files={"data.asb": DATA, "navne.txt": NAMES},
     args=["ud.cmd", "data.asb", "navne.txt", "1"],
     after={"ud.cmd": CONVERTED,
            "Fejl.lst": not_found(b"MISS1", 2) +
            summary(b"DATA.ASB", b"NAVNE.TXT", b"UD.CMD")},
     console=done(b"UD.CMD"))

case(name="every code found: no error log, an earlier one kept",
     files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES,
            "Fejl.lst": b"from before"},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

case(name="an empty data file gives an empty output",
     files={"d.asb": b"", "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=done(b"OUT.CMD"))

case(name="letter case counts; the first empty key serves an empty code",
     files={"d.asb": lines(b"A> aus02 'x'", b"", b"B> 'y"),
            "n.txt": lines(b"AUS02 upper", b"single", b"! comment")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"A> aus02 'x'", b"single", b"B> single 'y"),
            "Fejl.lst": not_found(b"aus02", 1) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

case(name="an empty name, blanks kept before a comment, shared blanks",
     files={"d.asb": lines(b"A> K1 'x'", b"B> K2 'y'", b"C> 'z", b"x 'y> K3"),
            "n.txt": lines(b"K1 ", b"K2 nm  !c", b"zz")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"A>  'x'", b"B> nm   'y'", b"C> zz 'z",
                             b"x 'y> zz 'y> K3")},
     console=done(b"OUT.CMD"))

case(name="a malformed line after converted lines stops the run",
     files={"d.asb": lines(b"H> MISS 'x'", b"H> AUS02 'y'", b"no markers here",
                           b"H> AUS02 'never'"),
            "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> MISS 'x'", b"H> aus_anden 'y'"),
            "Fejl.lst": not_found(b"MISS", 1) +
            malformed(3, b"D.ASB", b"no markers here")})

case(name="a line of blanks is malformed",
     files={"d.asb": lines(b"   "), "n.txt": b""},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": malformed(1, b"D.ASB", b"   ")})

case(name="an empty name file misses every code",
     files={"d.asb": lines(b"H> C1 'x'", b"H> C2 'y'"), "n.txt": b""},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> C1 'x'", b"H> C2 'y'"),
            "Fejl.lst": not_found(b"C1", 1) + not_found(b"C2", 2) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

LONG = b"H" * 5000 + b"> AUS02 '" + b"t" * 70000
case(name="long lines, NUL bytes and Danish letters pass unchanged",
     files={"d.asb": LONG + CRLF + b"H> AUS02 '\x00\xe6\xf8\xe5'" + CRLF,
            "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b"H" * 5000 + b"> aus_anden '" + b"t" * 70000 + CRLF +
            b"H> aus_anden '\x00\xe6\xf8\xe5'" + CRLF},
     console=done(b"OUT.CMD"))

# --- Line ends -----------------------------------------------------------

LINE_END_CASES = [
    ("LF alone is data", b"H> AUS02 'a'\nH> AUS01 'b'\n",
     b"H> aus_anden 'a'\nH> AUS01 'b'\n" + CRLF),
    ("CR alone ends a line", b"H> AUS02 'a'\rH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"H> aus_anden 'b'")),
    ("a last line without a line end", b"H> AUS02 'a'\r\nH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"H> aus_anden 'b'")),
    ("SUB ends the data", b"H> AUS02 'a'\r\n\x1aH> AUS02 'b'\r\n",
     lines(b"H> aus_anden 'a'")),
    ("SUB inside a line ends it", b"H> AUS02 'a\x1aH> AUS02 'b'",
     lines(b"H> aus_anden 'a")),
    ("CR CR LF gives an empty data line", b"H> AUS02 'a'\r\r\nH> AUS02 'b'",
     lines(b"H> aus_anden 'a'", b"empty", b"H> aus_anden 'b'")),
]
for title, data, output in LINE_END_CASES:
    case(name="line ends: " + title,
         files={"d.asb": data, "n.txt": lines(b"AUS02 aus_anden", b"empty")},
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": output},
         console=done(b"OUT.CMD"))

case(name="line ends: SUB ends the name file",
     files={"d.asb": lines(b"H> AUS02 'a'"),
            "n.txt": b"X y\r\n\x1aAUS02 hidden\r\n"},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> AUS02 'a'"),
            "Fejl.lst": not_found(b"AUS02", 1) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

# A UTF-8 byte-order mark, as "UTF-8 with BOM" editors save it, is not part
# of the name file's first line; a data file keeps it byte for byte.
BOM = b"\xef\xbb\xbf"
case(name="line ends: a byte-order mark before the first name line",
     files={"d.asb": lines(b"H> AUS02 'a'", b"H> AUS01 'b'", b"",
                           b"H> " + BOM + b"AUS02 'c'"),
            "n.txt": BOM + lines(b"AUS02 aus_anden", b"AUS01 aus_en",
                                 b"single")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'a'", b"H> aus_en 'b'", b"single",
                             b"H> " + BOM + b"AUS02 'c'"),
            "Fejl.lst": not_found(BOM + b"AUS02", 4) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"))

case(name="line ends: a data file keeps its byte-order mark",
     files={"d.asb": BOM + lines(b"H> AUS02 'a'"),
            "n.txt": lines(b"AUS02 aus_anden")},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": BOM + lines(b"H> aus_anden 'a'")},
     console=done(b"OUT.CMD"))


def left_alone(context):
    """Lets the name file's last change lie more than the 2 s back that
    the program allows for the resolution of file times, so that the copy
    it reads is trusted and looked up through an index."""
    import time
    time.sleep(2.3)


# A name line after the SUB, behind a line end of its own: a lookup that
# looked past the SUB would find it.
for title, setup in [("scanned in memory", None),
                     ("looked up through an index", left_alone)]:
    case(name="line ends: SUB ends the name file %s" % title,
         files={"d.asb": lines(b"H> AUS02 'a'", b"H> AUS01 'b'"),
                "n.txt": b"AUS01 y\r\n\x1a junk\r\nAUS02 hidden\r\n"},
         setup=setup,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after={"out.cmd": lines(b"H> AUS02 'a'", b"H> y 'b'"),
                "Fejl.lst": not_found(b"AUS02", 1) +
                summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
         console=done(b"OUT.CMD"))

# --- Command line --------------------------------------------------------

for count in range(3):
    case(name="usage with %d arguments replaces an earlier error log" % count,
         files={"Fejl.lst": b"old", "a": b"x", "b": b"y"},
         args=["a", "b"][:count],
         after={"Fejl.lst": USAGE_LOG},
         console=USAGE_CONSOLE)

case(name="a fifth argument is ignored",
     files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1", "extra", "more"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

case(name="names are upper-cased in a to z only, the path kept",
     files={"sub/": None, "d.asb": lines(b"H> Q 'x'"), "n.txt": b""},
     args=["sub/ud.cmd", "d.asb", "n.txt", "1"],
     after={"sub/ud.cmd": lines(b"H> Q 'x'"),
            "Fejl.lst": not_found(b"Q", 1) +
            summary(b"D.ASB", b"N.TXT", b"SUB/UD.CMD")},
     console=done(b"SUB/UD.CMD"))

case(name="names are bytes: a Windows-1252 letter stays as it is",
     files={},
     args=["out.cmd", b"m\xe6ngde.asb", "n.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": cannot_read(b"M\xe6NGDE.ASB")})

# New files are the user's to share as the umask says: 0666 less it, as
# every other program creates them, never private to the owner.
def with_umask(mask):
    return lambda context, command: [
        "sh", "-c", 'umask %03o && exec "$@"' % mask, "sh"] + command


def modes(**expected):
    def check(context):
        found = {name: os.stat(context.path(name)).st_mode & 0o777
                 for name in expected}
        assert found == expected, {n: oct(m) for n, m in found.items()}
    return check


for overwrite in ["1", "0"]:
    case(name="new files are made 0666 less the umask, OVERWRITE %s" % overwrite,
         files={"d.asb": lines(b"H> MISS 'x'"), "n.txt": NAMES},
         args=["out.cmd", "d.asb", "n.txt", overwrite], wrap=with_umask(0o027),
         check=modes(**{"out.cmd": 0o640, "Fejl.lst": 0o640}),
         after={"out.cmd": lines(b"H> MISS 'x'"),
                "Fejl.lst": not_found(b"MISS", 1) +
                summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
         console=done(b"OUT.CMD"), needs=["posix"])

# --- Files that cannot be opened -----------------------------------------

case(name="an output file in a missing folder: no input is opened",
     files={"n.txt": NAMES},
     args=["nodir/out.cmd", "missing.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_write(b"NODIR/OUT.CMD")})

case(name="a missing data file; the missing name file is not reported",
     files={},
     args=["out.cmd", "missing.asb", "missing.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": cannot_read(b"MISSING.ASB")})

case(name="a missing name file",
     files={"d.asb": lines(b"H> X 'y'")},
     args=["out.cmd", "d.asb", "Missing.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": cannot_read(b"MISSING.TXT")})

case(name="a folder given as the data file",
     files={"folder/": None, "n.txt": NAMES},
     args=["out.cmd", "folder", "n.txt", "1"],
     after={"out.cmd": b"", "Fejl.lst": cannot_read(b"FOLDER")})

# A run that ends at a failed open of an input leaves an earlier output as it
# was, in either mode: no backup, nothing emptied.  The report is the one of
# the run's order, so an output that cannot be created is reported first.
EARLIER = {"ud.cmd": b"earlier", "d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES}
for title, files, arguments, changes in [
        # The files in the order other tools take: OUTPUTFIL is the data file.
        ("the files in the wrong order", {"data.asb": lines(b"H> AUS02 'x'"),
                                          "navne.txt": NAMES},
         ["data.asb", "navne.txt", "ud.cmd"], cannot_read(b"UD.CMD")),
        ("a misspelt data file", EARLIER, ["ud.cmd", "dta.asb", "n.txt"],
         cannot_read(b"DTA.ASB")),
        ("a misspelt name file", EARLIER, ["ud.cmd", "d.asb", "nvn.txt"],
         cannot_read(b"NVN.TXT")),
        ("the output's folder missing, and the data file",
         {"n.txt": NAMES}, ["nodir/ud.cmd", "missing.asb", "n.txt"],
         cannot_write(b"NODIR/UD.CMD")),
        # More than 259 bytes is a name no file is created under.
        ("an output name of 300 bytes", {"n.txt": NAMES},
         ["u" * 300, "missing.asb", "n.txt"],
         cannot_write(b"U" * 300))]:
    for overwrite in [["1"], []]:
        case(name="earlier output kept: %s%s"
             % (title, ", backup mode" if not overwrite else ""),
             files=files, args=arguments + overwrite,
             after={"Fejl.lst": changes})

# --- The same file by two names ------------------------------------------

# The sharing rule refuses an input that is the output file, which is opened
# first, and the report names the input.  The run ends at that failed open,
# so the earlier file is neither emptied (OVERWRITE 1) nor backed up.
for output, data in [("data.asb", "data.asb"), ("./data.asb", "data.asb"),
                     ("data.asb", "{dir}/data.asb")]:
    shown = data.replace("{dir}", "<dir>")
    files = {"data.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES,
             "data.asb_backup": b"unrelated"}
    report = (cannot_read(data.upper().encode()) if "{dir}" not in data
              else ANY)
    for overwrite in [["1"], []]:
        case(name="output %s is the data file %s%s: nothing is touched"
             % (output, shown, ", backup mode" if not overwrite else ""),
             files=files, args=[output, data, "n.txt"] + overwrite,
             after={"Fejl.lst": report})

for overwrite in [["1"], []]:
    case(name="the output is the name file%s: nothing is touched"
         % (", backup mode" if not overwrite else ""),
         files={"d.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
         args=["n.txt", "d.asb", "./n.txt"] + overwrite,
         after={"Fejl.lst": cannot_read(b"./N.TXT")})

# An output that could not be opened for writing anyway is reported as such,
# whichever input it is.
def read_only_data(context):
    os.chmod(context.path("data.asb"), 0o444)


case(name="the output is the data file, which may not be written",
     files={"data.asb": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     setup=read_only_data,
     wrap=lambda context, command: ["setpriv", "--reuid=65534",
                                    "--regid=65534", "--clear-groups"] + command,
     args=["data.asb", "data.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_write(b"DATA.ASB")},
     needs=["posix", "root"])

# The data file is opened before the name file, so it is the one reported.
case(name="the output is the name file and the data file is missing",
     files={"n.txt": NAMES},
     args=["n.txt", "missing.asb", "n.txt", "1"],
     after={"Fejl.lst": cannot_read(b"MISSING.ASB")})

# The data line is a name line too (key "H>"), but the later "AUS02 n"
# matches; that name line is malformed as data.
case(name="the data file is the name file",
     files={"both.txt": lines(b"H> AUS02 'x'", b"AUS02 n")},
     args=["out.cmd", "both.txt", "both.txt", "1"],
     after={"out.cmd": lines(b"H> n 'x'"),
            "Fejl.lst": malformed(2, b"BOTH.TXT", b"AUS02 n")})

case(name="the data file is Fejl.lst: the error log cannot replace it",
     files={"Fejl.lst": lines(b"H> AUS02 'x'", b"H> MISS 'y'"), "n.txt": NAMES},
     args=["out.cmd", "Fejl.lst", "n.txt", "1"],
     after={"out.cmd": b""},
     console=after_console(cannot_write(b"FEJL.LST"), failure(b"I/O error 103.")),
     exit=1)

case(name="the data file is Fejl.lst and every code is found",
     files={"Fejl.lst": lines(b"H> AUS02 'x'"), "n.txt": NAMES},
     args=["out.cmd", "Fejl.lst", "n.txt", "1"],
     after={"out.cmd": lines(b"H> aus_anden 'x'")},
     console=done(b"OUT.CMD"))

# --- The shipped examples -----------------------------------------------

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "examples")


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as handle:
        return handle.read()


case(name="the shipped examples convert as expected",
     files={"data.asb": example("data.asb"), "navne.txt": example("navne.txt")},
     args=["ud.cmd", "data.asb", "navne.txt", "1"],
     after={"ud.cmd": example("expected/ud.cmd"),
            "Fejl.lst": example("expected/Fejl.lst")},
     console=done(b"UD.CMD"))

# --- Real I/O faults -----------------------------------------------------

ALL_FOUND_DATA = b"".join(b"H> AUS02 'line %d'\r\n" % i for i in range(1000))
NAME_FILE = lines(b"AUS02 aus_anden")


def mount_tiny(context, size="8k"):
    os.makedirs(context.path("tiny"))
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs",
                    context.path("tiny")], check=True)


def unmount_tiny(context):
    subprocess.run(["umount", context.path("tiny")], check=True)


# The device is reached through a link in the scratch folder: a fault that
# renamed or replaced the output file can only move the link.
case(name="faults: a full character device fails at the first line end",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     setup=lambda context: os.symlink("/dev/full", context.path("full")),
     args=["full", "d.asb", "n.txt", "1"],
     console=failure(b"I/O error 112."), exit=1, needs=["posix"])

case(name="faults: a full disk while writing, no completion line",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     console=failure(b"I/O error 112."), exit=1, needs=["posix", "root"])

# 64 output lines of exactly 128 bytes fill the 8 KiB disk to the byte; the
# last short line only reaches it when the output file is closed.
EXACT_DATA = b"H> C '" + b"x" * 120 + CRLF
case(name="faults: a close that fails comes after the completion line",
     files={"d.asb": EXACT_DATA * 64 + b"H> C 'y" + CRLF, "n.txt": lines(b"C N")},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     console=after_console(done(b"TINY/OUT.CMD"), failure(b"I/O error 112.")),
     exit=1, needs=["posix", "root"])


case(name="faults: the output's close fails after a malformed last line",
     files={"d.asb": EXACT_DATA * 64 + b"H> C 'y" + CRLF + b"no markers" + CRLF,
            "n.txt": lines(b"C N")},
     setup=mount_tiny, teardown=unmount_tiny,
     args=["tiny/out.cmd", "d.asb", "n.txt", "1"],
     after={"Fejl.lst": malformed(66, b"D.ASB", b"no markers")},
     console=failure(b"I/O error 112."), exit=1, needs=["posix", "root"])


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
# completion line.  The output, on another disk, keeps its line.
case(name="faults: the summary's last line meets a full disk",
     files={"d.asb": lines(b"H> MISS 'x'"), "n.txt": NAME_FILE},
     setup=full_tiny, teardown=unmount_tiny, wrap=in_tiny,
     args=["../out.cmd", "../d.asb", "../n.txt", "1"],
     after={"out.cmd": lines(b"H> MISS 'x'"), "tiny/filler": ABSENT},
     console=failure(b"I/O error 112."), exit=1, needs=["posix", "root"])

ALL_FOUND_OUTPUT = b"".join(b"H> aus_anden 'line %d'\r\n" % i
                            for i in range(1000))

# A console that cannot take the run's last bytes cannot carry a report:
# the exit status alone tells.  The output, several blocks long, is whole
# all the same: the report passes its last bytes on.  The standard output
# is set up before the program starts, so the Windows program meets these
# faults too.
STDOUT_FAULTS = [
    ("on /dev/full", ">/dev/full", {}, {}, []),
    ("closed", ">&-", {}, {}, []),
    ("a file on a full disk", ">tiny/console",
     {"setup": full_tiny, "teardown": unmount_tiny},
     {"tiny/filler": ABSENT}, ["posix", "root"]),
]
for title, redirection, disk, after, needs in STDOUT_FAULTS:
    case(name="faults: a completed conversion with its standard output " + title,
         files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
         wrap=lambda context, command, redirection=redirection: [
             "sh", "-c", 'exec "$@" ' + redirection, "sh"] + command,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         after=dict(after, **{"out.cmd": ALL_FOUND_OUTPUT}), exit=1,
         needs=needs, **disk)

# A write past the file-size limit (ulimit -f) fails like any other write,
# with ERROR_FILE_TOO_LARGE, instead of killing the program: the output
# keeps every block that fitted, 64 of them.
case(name="faults: a write past the file-size limit is a failed write",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=lambda context, command: ["prlimit", "--fsize=8192", "--"] + command,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": ALL_FOUND_OUTPUT[:8192]},
     console=failure(b"I/O error 223."), exit=1, needs=["posix"])

# The error log's last bytes too, when the limit stops the output.
case(name="faults: the file-size limit keeps the error log whole",
     files={"d.asb": lines(b"H> MISS 'x'") + ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=lambda context, command: ["prlimit", "--fsize=8192", "--"] + command,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": (lines(b"H> MISS 'x'") + ALL_FOUND_OUTPUT)[:8192],
            "Fejl.lst": not_found(b"MISS", 1)},
     console=failure(b"I/O error 223."), exit=1, needs=["posix"])


def open_fifo_reader(context):
    # The reader is there before the program starts: a FIFO that nobody
    # reads counts as an output that cannot be created.
    os.mkfifo(context.path("out.cmd"))
    context.reader = os.open(context.path("out.cmd"), os.O_RDONLY | os.O_NONBLOCK)


def reader_leaves_at_once(context, process):
    # Leaves as soon as the program holds its end, without reading a byte.
    import time
    target = os.path.realpath(context.path("out.cmd"))
    deadline = time.time() + 20
    while time.time() < deadline and process.poll() is None:
        try:
            held = [os.readlink("/proc/%d/fd/%s" % (process.pid, fd))
                    for fd in os.listdir("/proc/%d/fd" % process.pid)]
        except OSError:
            held = []
        if target in held:
            break
        time.sleep(0.01)
    os.close(context.reader)


# More output than a pipe holds, so that writes fail whenever the reader
# leaves.
case(name="faults: an output FIFO whose reader leaves at once",
     files={"d.asb": ALL_FOUND_DATA * 10, "n.txt": NAME_FILE},
     setup=open_fifo_reader, drive=reader_leaves_at_once,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     console=failure(b"I/O error 232."), exit=1, needs=["posix"])


def feed_fifo(act):
    """Feeds the data file through a FIFO: one line, then `act` once the
    program holds the name file open and waits for the next line, then a
    second line."""
    def drive(context, process):
        with open(context.path("d.asb"), "wb", buffering=0) as fifo:
            fifo.write(b"H> AUS02 'first'\r\n")
            wait_until_reading(process.pid, context.path("sub/n.txt"))
            act(context)
            fifo.write(b"H> AUS02 'second'\r\nH> AUS02 'third'\r\n")
    return drive


def wait_until_reading(pid, name_file, limit=20.0):
    """Waits until the process holds `name_file` open and sleeps in a read
    of its data FIFO."""
    import time
    deadline = time.time() + limit
    target = os.path.realpath(name_file)
    while time.time() < deadline:
        try:
            held = [os.readlink("/proc/%d/fd/%s" % (pid, fd))
                    for fd in os.listdir("/proc/%d/fd" % pid)]
            with open("/proc/%d/wchan" % pid) as handle:
                waiting = "pipe" in handle.read()
        except OSError:
            held, waiting = [], False
        if target in held and waiting:
            return
        time.sleep(0.01)
    raise RuntimeError("the program never waited for its second data line")


def make_fifo(context):
    os.mkfifo(context.path("d.asb"))


REOPEN_FAULTS = [
    ("the name file is removed", lambda c: os.remove(c.path("sub/n.txt")), b"File not found.",
     {"sub/n.txt": ABSENT}, []),
    ("the name file's folder is moved away", lambda c: os.rename(c.path("sub"), c.path("moved")),
     b"Invalid filename.",
     {"sub/": ABSENT, "sub/n.txt": ABSENT, "moved/": None,
      "moved/n.txt": NAME_FILE}, []),
    ("the name file may no longer be read", lambda c: os.chmod(c.path("sub/n.txt"), 0),
     b"File access denied.", {}, ["root"]),
]
# The line read before the name file went still gets its name: the reopen
# after it fails, and the lines written before stay in the output.
for title, act, message, changes, needs in REOPEN_FAULTS:
    after = {"d.asb": ANY,
             "out.cmd": lines(b"H> aus_anden 'first'", b"H> aus_anden 'second'")}
    after.update(changes)
    case(name="faults: %s between two data lines" % title,
         files={"sub/n.txt": NAME_FILE}, setup=make_fifo,
         args=["out.cmd", "d.asb", "sub/n.txt", "1"],
         drive=feed_fifo(act),
         wrap=(lambda c, command: ["setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups"] + command)
         if "root" in needs else None,
         after=after, console=failure(message), exit=1,
         needs=["posix"] + needs)


def fiu(spec):
    return lambda context, command: ["fiu-run", "-x", "-c", spec] + command


case(name="faults: a failing read of the data file",
     files={"d.asb": ALL_FOUND_DATA, "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/rw/read,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=failure(b"I/O error 1117."), exit=1,
     needs=["posix", "fiu", "unsanitized"])

# The name file is read whole at an offset into the copy that serves its
# lookups: a failure there must not read as a file without names.
case(name="faults: a failing read of the name file into its copy",
     files={"d.asb": lines(b"H> AUS02 'x'", b"H> AUS02 'y'"),
            "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/rw/pread,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=failure(b"I/O error 1117."), exit=1,
     needs=["posix", "fiu", "unsanitized"])


def fail_reads_within_a_line(context, process):
    """Feeds one data line, then makes every later read fail while the
    program waits for more, and feeds part of a line without its markers."""
    with open(context.path("d.asb"), "wb", buffering=0) as fifo:
        fifo.write(b"H> AUS02 'first'\r\n")
        wait_until_reading(process.pid, context.path("n.txt"))
        subprocess.run(["fiu-ctrl", "-c",
                        "enable name=posix/io/rw/read,failinfo=5",
                        str(process.pid)], check=True,
                       env=dict(os.environ, TMPDIR=context.tmp))
        fifo.write(b"H> AUS02")


case(name="faults: a read of the data file fails within a line",
     files={"n.txt": NAME_FILE}, setup=make_fifo,
     wrap=lambda context, command: ["fiu-run", "-x"] + command,
     drive=fail_reads_within_a_line,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"d.asb": ANY, "out.cmd": lines(b"H> aus_anden 'first'")},
     console=failure(b"I/O error 1117."), exit=1,
     needs=["posix", "fiu", "unsanitized"])

CLOSE_FAULTS = [
    ("on the usage path", [], {"Fejl.lst": USAGE_LOG}, USAGE_CONSOLE),
    ("on the cannot-open path", ["out.cmd", "missing.asb", "n.txt", "1"],
     {"out.cmd": b"", "Fejl.lst": cannot_read(b"MISSING.ASB")}, b""),
]
for title, args, after, console in CLOSE_FAULTS:
    case(name="faults: the error log's close fails " + title,
         files={"n.txt": NAME_FILE},
         wrap=fiu("enable name=posix/io/oc/close,failinfo=5"),
         args=args, after=after,
         console=after_console(console, failure(b"I/O error 1117.")),
         exit=1, needs=["posix", "fiu", "unsanitized"])

case(name="faults: a failing close after the completion line",
     files={"d.asb": b"", "n.txt": NAME_FILE},
     wrap=fiu("enable name=posix/io/oc/close,failinfo=5"),
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=after_console(done(b"OUT.CMD"), failure(b"I/O error 1117.")),
     exit=1, needs=["posix", "fiu", "unsanitized"])

case(name="faults: the error log is a folder, a code is missing",
     files={"Fejl.lst/": None, "d.asb": lines(b"H> AUS02 'x'", b"H> MISS 'y'"),
            "n.txt": NAME_FILE},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=after_console(cannot_write(b"FEJL.LST"),
                           failure(b"I/O error 103.")),
     exit=1)

case(name="faults: the error log is a folder, on the usage path",
     files={"Fejl.lst/": None},
     args=[],
     console=after_console(cannot_write(b"FEJL.LST"),
                           failure(b"I/O error 103.")),
     exit=1)


# The address tells which test fired: the same one in every run.
ADDRESS_REPORT = (rb"Exception EInOutError in module (?:konvtal|KONVTAL\.exe) "
                  rb"at (?P<address>[0-9A-F]{8})\.\nI/O error 103\.\r\n")
case(name="faults: two runs of one failing case report one address",
     files={"Fejl.lst/": None},
     wrap=lambda context, command: ["sh", "-c", '"$@"; "$@"', "sh"] + command,
     args=[],
     console=re.compile(
         (re.escape(cannot_write(b"FEJL.LST")) + ADDRESS_REPORT) +
         re.escape(cannot_write(b"FEJL.LST")) +
         ADDRESS_REPORT.replace(rb"(?P<address>[0-9A-F]{8})", rb"(?P=address)")),
     exit=1)


def limit_memory(context, command):
    return ["prlimit", "--as=%d" % (96 << 20), "--"] + command


case(name="faults: memory runs out on a huge line",
     files={"d.asb": b"H> C '" + b"x" * (160 << 20), "n.txt": NAME_FILE},
     wrap=limit_memory,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     after={"out.cmd": b""},
     console=re.compile(
         rb"Exception EOutOfMemory in module konvtal at [0-9A-F]{8}\.\n"
         rb"Out of memory\.\r\n"),
     exit=1, needs=["posix", "unsanitized"])

case(name="faults: no standard output: the first console line ends the run",
     files={},
     wrap=lambda context, command: ["sh", "-c", 'exec "$@" >&-', "sh"] + command,
     args=["only-one"],
     # The run ends before the log is closed, which the report makes up for.
     after={"Fejl.lst": USAGE_LOG},
     exit=1)

# --- Cases kept in files of their own: cases_*.py beside this one, each
# adding to the table with case(...) after importing this module.
import glob as _glob  # noqa: E402
import importlib as _importlib  # noqa: E402

for _path in sorted(_glob.glob(os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "cases_*.py"))):
    _importlib.import_module(os.path.basename(_path)[:-3])
