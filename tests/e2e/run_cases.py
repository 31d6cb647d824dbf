#!/usr/bin/env python3
"""Runs the real konvtal program on a table of cases, each in a scratch
folder of its own, and compares the console bytes, the exit status and every
file in the folder afterwards, byte for byte.

    run_cases.py --binary build/konvtal [--launcher tests/e2e/wine-run]
                 [--only NAME_PART] [--list] [--clock "2004-03-05 09:07:03"]
                 [--test-libraries DIR] [--jobs N]

The same table runs against the native program and, with a launcher such as
wine, against KONVTAL.exe; cases that need a POSIX-only tool or Linux say
so and are skipped where it is missing.  --clock fixes the local time the native program
reads, and runs only the cases whose result depends on it (the backup
names) and that fix no time of their own.  The libraries that cases preload
into the native program (tests/preload/) are built beside it.

The cases run side by side, --jobs at a time (default: the cores this
process may run on), and are reported in the table's order; cases that share a `lock`
run one at a time, and a case marked `alone` runs while no other does.
All scratch folders lie in one folder in TMPDIR, removed at the end.  A
case whose program runs past its limit fails; after a few such cases the
rest are not run, so that a program that hangs fails the table in
minutes, and a table that runs past --limit seconds fails as a whole,
its running programs ended.  A failing case shows what the program wrote
to its standard error.  A run that wine ended before the program started
(wine_start.py) is no outcome of the program: its case runs again, shown
as a RETRY line, a few times at most.
"""
import argparse
import concurrent.futures
import errno
import importlib
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import table  # noqa: E402
import wine_start  # noqa: E402
from cases_shared_folder import restore_protections  # noqa: E402

# The tables, in the order their cases run; each adds its cases to
# table.CASES as it is imported.
TABLES = ["cases", "cases_faults", "cases_backup", "cases_hardening",
          "cases_name_file", "cases_remote", "cases_reads", "cases_safety",
          "cases_shared_folder", "cases_standard_output", "cases_windows"]


# Seconds a case's `drive` may take, the runs it makes included; the
# program's own limit (table.LIMIT) starts after it.
DRIVE_LIMIT = 90
# A program that hangs would hold every case for its whole limit: after
# this many cases that hung, the rest are not run.
MOST_HUNG = 3
HUNG = "still running after %d s"
HUNG_START = HUNG.split("%")[0]
# The last lines of the program's standard error shown with a failing case.
STDERR_LINES = 20
# Seconds the whole table may take by default: many times what it takes on
# two cores under wine, and far less than the limits of what runs it.
TABLE_LIMIT = 900
# Runs of a case, each from its start, while wine ends one of its runs
# before the program starts (wine_start.py): such a run says nothing of the
# program, and each new run is shown in the table's output.
NOT_STARTED_TRIES = 3

# The programs of the cases now running, ended when the table runs past
# its limit.
RUNNING = set()
RUNNING_LOCK = threading.Lock()


def load_tables():
    listed = {name + ".py" for name in TABLES}
    unlisted = sorted(name for name in os.listdir(HERE)
                      if re.fullmatch(r"cases\w*\.py", name) and
                      name not in listed)
    if unlisted:
        sys.exit("run_cases.py: tables not in TABLES: " + ", ".join(unlisted))
    for name in TABLES:
        importlib.import_module(name)
    unmatched = table.unmatched_wine_lacks()
    if unmatched:
        sys.exit("run_cases.py: WINE_LACKS names no row: " + ", ".join(unmatched))


def snapshot(folder):
    """Every file below `folder` as {relative name: bytes}; folders as None."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            path = os.path.join(root, d)
            rel = os.path.relpath(path, folder)
            # A link is a link, whatever it leads to now: one into
            # /proc/self/fd leads to this runner's own descriptors, which
            # other cases' threads open and close.
            if os.path.islink(path):
                found[rel] = table.SPECIAL
                continue
            found[rel + "/"] = None
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path) or not os.path.isfile(path):
                found[rel] = table.SPECIAL
                continue
            try:
                with open(path, "rb") as handle:
                    found[rel] = handle.read()
            except PermissionError:
                found[rel] = "<unreadable>"
    return found


def expected_files(case, before):
    """The files the case expects after the run: those it made, changed as
    the case says.  Keys that are compiled patterns match one file each."""
    after = dict(before)
    patterns = []
    for name, content in case.get("after", {}).items():
        if isinstance(name, re.Pattern):
            patterns.append((name, content))
        elif isinstance(name, tuple):  # (pattern, how many files)
            patterns += [(name[0], content)] * name[1]
        elif content is table.ABSENT:
            after.pop(name, None)
        else:
            after[name] = content
    return after, patterns


def compare_files(actual, after, patterns):
    problems = []
    actual = dict(actual)
    for pattern, content in patterns:
        # Each pattern takes the first file it matches; files left over are
        # reported as unexpected below.
        matches = sorted(n for n in actual
                         if pattern.fullmatch(n) and n not in after)
        if not matches:
            problems.append("expected a file matching %r" % pattern.pattern)
            continue
        if content is not table.ANY and actual[matches[0]] != content:
            problems.append("file %s: expected %r, got %r"
                            % (matches[0], content, actual[matches[0]]))
        del actual[matches[0]]
    for name in sorted(set(actual) | set(after)):
        if name not in actual:
            problems.append("file %s is missing" % name)
        elif name not in after:
            problems.append("unexpected file %s: %r" % (name, actual[name]))
        elif after[name] is not table.ANY and actual[name] != after[name]:
            problems.append("file %s: expected %r, got %r"
                            % (name, after[name], actual[name]))
    return problems


class Turns:
    """Lets cases run side by side, but a case marked `alone` only while no
    other one runs; one that waits for that goes before those that come
    after it."""

    def __init__(self):
        self.changed = threading.Condition()
        self.running = 0
        self.alone = False
        self.waiting_alone = 0

    def enter(self, alone):
        with self.changed:
            if alone:
                self.waiting_alone += 1
                self.changed.wait_for(lambda: self.running == 0)
                self.waiting_alone -= 1
                self.alone = True
            else:
                self.changed.wait_for(
                    lambda: not self.alone and self.waiting_alone == 0)
            self.running += 1

    def leave(self, alone):
        with self.changed:
            self.running -= 1
            if alone:
                self.alone = False
            self.changed.notify_all()


def run_case(case, binary, launcher, windows, tools, scratch):
    """Runs one case in a folder of its own inside `scratch`: the compared
    folder, and beside it the case's TMPDIR; both are removed afterwards."""
    root = tempfile.mkdtemp(prefix="case-", dir=scratch)
    folder, tmp = os.path.join(root, "work"), os.path.join(root, "tmp")
    context = table.Context(folder, windows, tools, tmp)
    try:
        # Cases that run the program as another user need their way in.
        os.chmod(root, 0o755)
        os.mkdir(folder)
        os.chmod(folder, 0o777)
        os.mkdir(tmp)
        os.chmod(tmp, 0o1777)
        problems = check_case(case, context, binary, launcher)
        stderr = context.stderr
        if problems and stderr:
            problems.append("standard error:")
            problems += ["  " + line.decode(errors="replace") for line in
                         stderr.splitlines()[-STDERR_LINES:]]
        return problems
    except wine_start.NotStarted:
        raise
    except Exception as error:  # the case itself is broken
        return ["the case broke: %s: %s" % (type(error).__name__, error)]
    finally:
        context.cleanup()
        shutil.rmtree(root, ignore_errors=True)


def start(command, **options):
    """Starts `command`.  A program a case has just copied may still be
    open for writing in a child another case forked meanwhile (until that
    child's exec closes it), and Linux refuses to run it then (ETXTBSY):
    the start is tried again for a while."""
    deadline = time.time() + 5
    while True:
        try:
            return subprocess.Popen(command, **options)
        except OSError as error:
            if error.errno != errno.ETXTBSY or time.time() > deadline:
                raise
            time.sleep(0.05)


def check_case(case, context, binary, launcher):
    folder = context.folder
    for name, content in case.get("files", {}).items():
        context.put(name, content)
    if case.get("setup"):
        case["setup"](context)
    before = context.before = snapshot(folder)
    command = launcher + [binary] + context.args(case.get("args", []))
    command = context.wrap(case, command)
    process = start(command, cwd=folder, stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=context.environment(case), start_new_session=True)
    with RUNNING_LOCK:
        RUNNING.add(process)
    try:
        return drive_and_compare(case, context, command, process)
    except wine_start.NotStarted:
        # The case ends here, undone as at its end: the run that wine
        # ended may have been one of a drive's own.
        stop(process)
        if case.get("teardown"):
            case["teardown"](context)
        raise
    finally:
        with RUNNING_LOCK:
            RUNNING.discard(process)


def drive_and_compare(case, context, command, process):
    folder = context.folder
    before = context.before
    problems = []
    context.stderr = b""
    if case.get("drive"):
        # A program that hangs before it opens a FIFO would hold the drive
        # in its open for ever.
        fired = threading.Event()
        watchdog = threading.Timer(DRIVE_LIMIT, release,
                                   (process, context, fired))
        watchdog.start()
        try:
            case["drive"](context, process)
        except wine_start.NotStarted:
            raise
        except Exception as error:  # the case's own check failed
            problems.append("while the program ran: %s" % error)
        finally:
            watchdog.cancel()
            watchdog.join()
            # A drive that failed before it took a FIFO's writer would
            # leave the program waiting for more.
            context.let_go_of_fifos()
        if fired.is_set():
            return [HUNG % DRIVE_LIMIT] + problems
    limit = case.get("timeout", table.LIMIT)
    try:
        stdout, stderr = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        stop(process)
        return [HUNG % limit]
    context.stderr = stderr or b""
    result = subprocess.CompletedProcess(command, process.returncode,
                                         stdout or b"", context.stderr)
    if context.windows:
        # Before anything is compared: no outcome of the program.
        wine_start.check_started(result)
    if case.get("check"):
        try:
            case["check"](context)
        except Exception as error:
            problems.append("check: %s" % error)
    if result.returncode != case.get("exit", 0):
        problems.append("exit status %d, expected %d"
                        % (result.returncode, case.get("exit", 0)))
    console = case.get("console", b"")
    if isinstance(console, re.Pattern):
        if not console.fullmatch(result.stdout):
            problems.append("console %r does not match %r"
                            % (result.stdout, console.pattern))
    elif result.stdout != console:
        problems.append("console %r, expected %r" % (result.stdout, console))
    if case.get("teardown"):
        case["teardown"](context)
    after, patterns = expected_files(case, before)
    problems += compare_files(snapshot(folder), after, patterns)
    return problems


def release(process, context, fired):
    """Stops the program of a drive that has run too long, and opens both
    ends of every FIFO in the folder once, so that the drive's own open or
    read of one returns."""
    fired.set()
    stop(process)
    for root, _, files in os.walk(context.folder):
        for name in files:
            path = os.path.join(root, name)
            try:
                if not stat.S_ISFIFO(os.lstat(path).st_mode):
                    continue
                reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
                finally:
                    os.close(reader)
            except OSError:
                pass


def stop(process):
    """Ends the case's program and whatever it started (a wrapper's
    children hold its pipes)."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except OSError:
        process.kill()
    try:
        process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def past_the_limit(limit, scratch):
    """Ends a table that has run past its limit: every process it started
    (the cases' programs and the drives' helpers), its scratch folder and
    the machine's settings put back, then the runner itself, failed."""
    print("FAIL the table ran past its limit of %d s; still running: %d "
          "programs" % (limit, len(RUNNING)), flush=True)
    # Twice: a case's thread may start one more helper meanwhile.
    for _ in range(2):
        for pid in descendants(os.getpid()):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.2)
        for mount in sorted(mounts_below(scratch), reverse=True):
            subprocess.run(["umount", "-l", mount], check=False)
        shutil.rmtree(scratch, ignore_errors=True)
    restore_protections()
    os._exit(1)


def descendants(pid):
    """The processes below `pid`, from /proc."""
    parents = {}
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % name) as handle:
                # The name in parentheses may hold blanks.
                fields = handle.read().rsplit(")", 1)[1].split()
            parents[int(name)] = int(fields[1])
        except (OSError, ValueError, IndexError):
            continue
    below, grown = set(), True
    while grown:
        found = {child for child, parent in parents.items()
                 if (parent == pid or parent in below) and child not in below}
        grown = bool(found)
        below |= found
    return below


def mounts_below(folder):
    """The mount points below `folder`, from /proc/self/mounts."""
    folder = os.path.realpath(folder) + "/"
    with open("/proc/self/mounts") as handle:
        return [fields[1] for fields in (line.split() for line in handle)
                if fields[1].startswith(folder)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--only", default="")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--sanitized", action="store_true",
                        help="the program is a sanitizer build")
    parser.add_argument("--portable-fallbacks", action="store_true",
                        help="the program is built with the POSIX back "
                        "end's portable stand-ins (KONVTAL_PORTABLE_FALLBACKS)")
    parser.add_argument("--clock", default="",
                        help="the local time, as YYYY-MM-DD HH:MM:SS, at which "
                        "to run the cases that depend on the clock and fix "
                        "none of their own; no other case runs")
    parser.add_argument("--test-libraries", default="",
                        help="the folder of the libraries built from "
                        "tests/preload/ (default: the program's folder); "
                        "given, every one of them must be there")
    parser.add_argument("--jobs", type=int,
                        default=int(os.environ.get("KONVTAL_E2E_JOBS", 0)) or
                        len(os.sched_getaffinity(0)),
                        help="cases run at once (default: $KONVTAL_E2E_JOBS "
                        "or the cores this process may run on)")
    parser.add_argument("--limit", type=float, default=TABLE_LIMIT,
                        help="seconds the whole table may take (default %d)"
                        % TABLE_LIMIT)
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    launcher = shlex.split(options.launcher)
    if launcher and os.path.exists(launcher[0]):
        launcher[0] = os.path.abspath(launcher[0])
    windows = binary.lower().endswith(".exe")
    load_tables()
    tools = table.Tools(options.clock, options.test_libraries or
                        os.path.dirname(binary))
    missing = sorted(set(table.LIBRARIES) - set(tools.libraries))
    if options.test_libraries and missing:
        # A folder named on purpose: its cases are not to be skipped.
        parser.error("no test libraries %s in %s"
                     % (", ".join(missing), options.test_libraries))
    if options.clock:
        if windows:
            parser.error("--clock fixes the clock of the native program only")
        if "fixed-clock" not in tools.libraries:
            parser.error("--clock needs the fixed-clock library built with "
                         "the program")
        print("clock fixed at %s" % options.clock)
    chosen = []
    skipped = 0
    for case in table.CASES:
        if options.only and options.only not in case["name"]:
            continue
        if options.clock and not table.depends_on_clock(case):
            continue  # the real clock's run has it
        if options.list:
            print(case["name"])
            continue
        reason = table.skip_reason(case, windows, options.sanitized, tools,
                                   options.portable_fallbacks)
        chosen.append((case, reason))
        skipped += reason is not None
    if options.list:
        return 0
    restore_protections()
    scratch = tempfile.mkdtemp(prefix="konvtal-e2e-")
    # A program run as another user may need a case's folders by their
    # whole names (wine its prefix), not only its working folder.
    os.chmod(scratch, 0o711)
    watchdog = threading.Timer(options.limit, past_the_limit,
                               (options.limit, scratch))
    watchdog.daemon = True
    watchdog.start()
    hung = []
    turns = Turns()
    locks = {}
    for case, _ in chosen:
        if case.get("lock"):
            locks.setdefault(case["lock"], threading.Lock())

    def run_one(case):
        """The problems of one case and the seconds it took; None when it
        was not run because too many cases hung."""
        if len(hung) >= MOST_HUNG:
            return None, 0.0, []
        lock = locks.get(case.get("lock"))
        alone = case.get("alone", False)
        turns.enter(alone)
        if lock:
            lock.acquire()
        not_started = []
        try:
            started = time.monotonic()
            while True:
                try:
                    problems = run_case(case, binary, launcher, windows,
                                        tools, scratch)
                    break
                except wine_start.NotStarted as error:
                    not_started.append(str(error))
                    if len(not_started) == NOT_STARTED_TRIES:
                        problems = ["wine ended a run before the program "
                                    "started, in each of %d runs of the "
                                    "case: %s" % (NOT_STARTED_TRIES, error)]
                        break
            took = time.monotonic() - started
        finally:
            if lock:
                lock.release()
            turns.leave(alone)
        if problems and problems[0].startswith(HUNG_START):
            hung.append(case["name"])
        return problems, took, not_started[:NOT_STARTED_TRIES - 1]

    passed = failed = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            running = [(case, reason, None if reason else
                        pool.submit(run_one, case))
                       for case, reason in chosen]
            for case, reason, future in running:
                if reason:
                    print("SKIP %s (%s)" % (case["name"], reason), flush=True)
                    continue
                problems, took, not_started = future.result()
                for line in not_started:
                    print("RETRY %s: wine ended a run before the program "
                          "started (%s); the case ran again"
                          % (case["name"], line), flush=True)
                took = " (%.1f s)" % took if took >= 5 else ""
                if problems is None:
                    failed += 1
                    print("FAIL %s (not run: %d cases hung)"
                          % (case["name"], len(hung)), flush=True)
                elif problems:
                    failed += 1
                    print("FAIL %s%s" % (case["name"], took))
                    for problem in problems:
                        print("     " + problem)
                    sys.stdout.flush()
                else:
                    passed += 1
                    print("ok   %s%s" % (case["name"], took), flush=True)
    finally:
        watchdog.cancel()
        shutil.rmtree(scratch, ignore_errors=True)
        restore_protections()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
