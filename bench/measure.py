#!/usr/bin/python3
"""Times konvtal, the awk peer, the Python peer and the floors side by side.

Called by run.sh, which builds the programs and writes the workloads:

    measure.py --konvtal BIN --floor BIN --bench DIR
               --work DIR
               [--runs N] [--limit SECONDS]
               [--konvtal-exe KONVTAL.exe --wine-run WINE-RUN]
               SIZE[:RUNS][:SECONDSs] ...

For every size, in WORK/SIZE (data.asb, navne.txt):

1. One checking round: each program once under /usr/bin/time -v, which
   gives its peak memory; the peers' output files, and that of konvtal on
   a name file written just before (navne-fresh.txt), must equal konvtal's
   byte for byte, or the benchmark stops with status 1.  A program that
   runs over the limit there is not run again for that size (its figures
   read "over"), and the others are compared among themselves.  The round
   also warms the page cache.
2. RUNS timed rounds.  A round runs each program once, and the order of the
   programs turns by one from round to round, so no program always runs
   first.  Wall-clock time from start to exit; a run longer than the limit
   is killed and counts as "over".  "fresh" is konvtal again, on a copy of
   the name file written right before the run (the writing is not timed).
3. The median of each program, ratios of medians, and the targets beside
   the figures they are for.

The floors: "floor" and "floor1" keep konvtal's I/O pattern (floor.cc);
"specio" does only the I/O that the program's rules make unavoidable, the
128-byte writes and one look at the name file by its name per data line
(floor.cc with "stat").  Each writes as many bytes as konvtal's output
file holds, and as many more as its error log holds, after the checking
round.

A size "X-future" is the workload X with its name file dated an hour
ahead, a while before it is measured, so that its change time is old.  A
size "X-piped" is the workload X, and konvtal runs on it once more with
the name file given through a pipe, as bash's <(cat navne.txt) gives it
("piped", its output checked against konvtal's too).
The limit of one run is SECONDS when the size gives it, else --limit, else
that of the size (120 s for the 3 and 10 million line name files, which
may run into a slow path, 600 s for the others).

With --konvtal-exe, medium and large also run KONVTAL.exe under wine
("wine", through WINE-RUN, tests/e2e/wine-run, with the wine server of the
caller's WINEPREFIX already running): wine's start-up of the program is
timed with it, and its output is checked against konvtal's.

Nothing fails because a machine is slow: the figures are only printed.
"""

import argparse
import filecmp
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

TOOLS = ["konvtal", "fresh", "piped", "wine", "awk", "python", "floor",
         "floor1", "specio"]
FLOORS = ("floor", "floor1", "specio")
FRESH_NAMES = "navne-fresh.txt"

FUTURE = "-future"
PIPED = "-piped"
AHEAD = 3600       # seconds the name file of an X-future size is dated ahead
CHANGE_AGE = 2.5   # seconds past konvtal's racy-copy window, after dating

LIMITS = {"names3m": 120.0, "names10m": 120.0}
DEFAULT_LIMIT = 600.0

# The targets, per size (a size X-future has those of X, and one more).
FLOOR_TARGETS = {"small": 0.85, "medium": 0.85, "large": 0.85}
# "specio": only the writes and the look per line that the rules ask for.
SPECIO_TARGETS = {"medium": 1.15, "large": 1.15, "missing": 1.2}
FLOOR1_TARGETS = {"names300k": 1.5, "names2400k": 3.0, "names3m": 3.0,
                  "names10m": 3.0}
FUTURE_TARGET = 1.1     # as fast as an old file, within a shared machine's noise
FRESH_TARGET = 0.2      # seconds, on a local file system with sub-second times
PIPED_TARGET = 2.0      # a name file through a pipe against the same on disk
WINE_SIZES = ("medium", "large")
MEMORY_BASE = 24 * 1024 * 1024
MEMORY_BASE_LINES = 2400000
MEMORY_PER_LINE = 8
REMOTE_FILE_SYSTEMS = ("nfs", "cifs", "smb", "fuse", "9p", "ceph", "afs",
                       "coda", "lustre", "gfs", "ocfs")


def base_of(size):
    for variant in (FUTURE, PIPED):
        if size.endswith(variant):
            return size[:-len(variant)]
    return size


def tools_of(size, wine):
    """The programs a size runs: no fresh copy of a name file dated ahead,
    the name file through a pipe only for X-piped, and KONVTAL.exe under
    wine (when `wine`) on medium and large only."""
    return [tool for tool in TOOLS
            if not (tool == "fresh" and size.endswith(FUTURE)) and
            not (tool == "piped" and not size.endswith(PIPED)) and
            not (tool == "wine" and not (wine and size in WINE_SIZES))]


def command(tool, args, out, output_bytes):
    if tool == "konvtal":
        return [args.konvtal, out, "data.asb", "navne.txt", "1"]
    if tool == "fresh":
        return [args.konvtal, out, "data.asb", FRESH_NAMES, "1"]
    if tool == "piped":
        return ["bash", "-c", 'exec "$0" "$1" data.asb <(cat navne.txt) 1',
                args.konvtal, out]
    if tool == "wine":
        return [args.wine_run, args.konvtal_exe, out, "data.asb",
                "navne.txt", "1"]
    if tool == "awk":
        return ["mawk", "-v", "out=" + out, "-v", "navn=navne.txt",
                "-f", os.path.join(args.bench, "peer.awk"), "data.asb"]
    if tool == "python":
        return [sys.executable, os.path.join(args.bench, "peer.py"), out,
                "data.asb", "navne.txt"]
    if tool == "floor":
        return [args.floor, out, "data.asb", "navne.txt", output_bytes]
    if tool == "floor1":  # the floor, and one read of the whole name file
        return [args.floor, out, "data.asb", "navne.txt", output_bytes,
                "128", "once"]
    if tool == "specio":
        return [args.floor, out, "data.asb", "navne.txt", output_bytes,
                "stat"]
    raise ValueError(tool)


def run_once(argv, cwd, limit):
    """Runs argv; gives (seconds, None) or (None, "over") when cut."""
    env = dict(os.environ, LC_ALL="C")
    cut = []

    def kill():
        cut.append(True)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, start_new_session=True)
    # A blocking wait ends the moment the program does; a timer kills it at
    # the limit.  (A wait with a timeout would poll and round the times.)
    timer = threading.Timer(limit, kill)
    timer.start()
    code = proc.wait()
    seconds = time.perf_counter() - start
    timer.cancel()
    if cut:
        return None, "over"
    if code != 0:
        sys.exit("%s ended with status %d" % (" ".join(argv), code))
    return seconds, None


def peak_memory(argv, cwd, limit):
    """Runs argv under /usr/bin/time -v; gives its max RSS in KiB or None."""
    report = os.path.join(cwd, "time-v.txt")
    _, cut = run_once(["/usr/bin/time", "-v", "-o", report] + argv, cwd,
                      limit)
    if cut:
        return None
    with open(report, "rb") as f:
        for line in f.read().decode("ascii", "replace").splitlines():
            if "Maximum resident set size" in line:
                return int(line.rsplit(":", 1)[1])
    return None


def write_fresh_names(cwd):
    """Writes the fresh copy of the name file anew, just before a run."""
    shutil.copyfile(os.path.join(cwd, "navne.txt"),
                    os.path.join(cwd, FRESH_NAMES))


def date_ahead(cwd, force):
    """Dates the name file AHEAD seconds ahead, unless it still lies more
    than half of that ahead, then waits until the change time that this
    gives it is CHANGE_AGE seconds old."""
    path = os.path.join(cwd, "navne.txt")
    if not force and os.stat(path).st_mtime - time.time() > AHEAD / 2:
        return
    ahead = time.time() + AHEAD
    os.utime(path, (ahead, ahead))
    time.sleep(CHANGE_AGE)


def name_lines(cwd):
    """The lines of the name file: its CR bytes (every line ends in CR LF)."""
    count = 0
    with open(os.path.join(cwd, "navne.txt"), "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            count += block.count(b"\r")
    return count


def file_system(work):
    """The scratch folder's file system: its type, whether it keeps
    sub-second times, and whether it is local."""
    kind = subprocess.run(["stat", "-f", "-c", "%T", work], check=True,
                          stdout=subprocess.PIPE).stdout.decode().strip()
    probe = os.path.join(work, ".time-probe")
    fractions = []
    for _ in range(3):
        with open(probe, "wb") as f:
            f.write(b"x")
        fractions.append(os.stat(probe).st_mtime_ns % 1000000000)
        time.sleep(0.01)
    os.remove(probe)
    local = not any(remote in kind for remote in REMOTE_FILE_SYSTEMS)
    return {"kind": kind, "sub_second": any(fractions), "local": local}


def median(values):
    """The median, with cut runs counted as longer than every other."""
    ordered = sorted(values, key=lambda v: float("inf") if v is None else v)
    if len(ordered) % 2:
        return ordered[len(ordered) // 2]
    low, high = ordered[len(ordered) // 2 - 1], ordered[len(ordered) // 2]
    if low is None or high is None:
        return None
    return (low + high) / 2


def show_seconds(value, limit):
    if value is None:
        return "over %g s" % limit
    return "%.3f" % value


def show_ratio(top, bottom, limit):
    if bottom is None:
        return "?"
    if top is None:
        return "> %.1f" % (limit / bottom)
    return "%.2f" % (top / bottom)


def measure_size(size, runs, limit, args):
    cwd = os.path.join(args.work, size)
    tools = tools_of(size, args.konvtal_exe is not None)
    outs = {tool: "out-%s.cmd" % tool for tool in TOOLS}
    for name in list(outs.values()) + [FRESH_NAMES]:
        path = os.path.join(cwd, name)
        if os.path.exists(path):
            os.remove(path)
    if size.endswith(FUTURE):
        date_ahead(cwd, force=True)
    error_log = os.path.join(cwd, "Fejl.lst")
    if os.path.exists(error_log):
        os.remove(error_log)
    lines = name_lines(cwd)
    print("  %s: %d name lines, a limit of %g s a run" % (size, lines, limit),
          flush=True)

    # Checking round.  A program that runs over the limit here is not run
    # again for this size, and its output is not compared.
    memory = {}
    cut = {tool: False for tool in TOOLS}
    for tool in ("konvtal", "awk", "python"):
        memory[tool] = peak_memory(command(tool, args, outs[tool], 0), cwd,
                                   limit)
        cut[tool] = memory[tool] is None
    finished = [tool for tool in ("konvtal", "python", "awk")
                if not cut[tool]]
    notes = []
    if finished:
        reference_tool = finished[0]
        reference_path = os.path.join(cwd, outs[reference_tool])
        output_bytes = str(os.path.getsize(reference_path))
        # The floors write konvtal's error log too, when it wrote one.
        if not cut["konvtal"] and os.path.exists(error_log):
            output_bytes += "+%d" % os.path.getsize(error_log)
    else:
        reference_tool = reference_path = None
        output_bytes = str(os.path.getsize(os.path.join(cwd, "data.asb")))
        notes.append("no program finished: the floor writes as many bytes "
                     "as the data file holds")
    for tool in FLOORS:
        memory[tool] = peak_memory(
            command(tool, args, outs[tool], output_bytes), cwd, limit)
        cut[tool] = memory[tool] is None
    checked = []

    def same_output(tool, label):
        """Ends the benchmark where `tool` wrote other bytes than the
        reference program."""
        if not filecmp.cmp(reference_path, os.path.join(cwd, outs[tool]),
                           shallow=False):
            sys.exit("%s: the output of %s differs from %s's"
                     % (size, label, reference_tool))
        checked.append(label)

    for tool in finished[1:]:
        same_output(tool, tool)
    cut["piped"] = "piped" in tools and cut["konvtal"]
    if "piped" in tools and not cut["piped"]:
        memory["piped"] = peak_memory(command("piped", args, outs["piped"], 0),
                                      cwd, limit)
        cut["piped"] = memory["piped"] is None
        if not cut["piped"]:
            same_output("piped", "konvtal on the piped name file")
    # A fresh name file is never faster than an old one: when konvtal ran
    # over the limit, so would the fresh run.
    cut["fresh"] = "fresh" in tools and cut["konvtal"]
    if "fresh" in tools and not cut["fresh"]:
        write_fresh_names(cwd)
        _, over = run_once(command("fresh", args, outs["fresh"], 0), cwd,
                           limit)
        cut["fresh"] = over is not None
        if not over:
            same_output("fresh", "konvtal on the fresh name file")
    # KONVTAL.exe is never faster than konvtal: when konvtal ran over the
    # limit, so would it.
    cut["wine"] = "wine" in tools and cut["konvtal"]
    if "wine" in tools and not cut["wine"]:
        _, over = run_once(command("wine", args, outs["wine"], 0), cwd, limit)
        cut["wine"] = over is not None
        if not over:
            same_output("wine", "KONVTAL.exe under wine")
    if checked:
        notes.append("outputs of %s equal %s's byte for byte"
                     % (" and ".join(checked), reference_tool))
    for tool in tools:
        if cut[tool]:
            notes.append("%s ran over %g s in the checking round and is not "
                         "run again" % (tool, limit))
    print("  %s: %s" % (size, "; ".join(notes)), flush=True)

    # Timed rounds.
    times = {tool: [] for tool in tools}
    for round_no in range(runs):
        if size.endswith(FUTURE):
            date_ahead(cwd, force=False)
        shift = round_no % len(tools)
        for tool in tools[shift:] + tools[:shift]:
            if cut[tool]:
                times[tool].append(None)
                continue
            if tool == "fresh":
                write_fresh_names(cwd)
            seconds, _ = run_once(
                command(tool, args, outs[tool], output_bytes), cwd, limit)
            times[tool].append(seconds)
        print("  %s: round %d of %d done" % (size, round_no + 1, runs),
              flush=True)
    medians = {tool: median(times[tool]) for tool in tools}
    medians.setdefault("fresh", None)
    medians.setdefault("piped", None)
    medians.setdefault("wine", None)
    return {
        "size": size,
        "runs": runs,
        "limit": limit,
        "lines": lines,
        "medians": medians,
        "times": times,
        "memory": memory,
    }


def show_difference(top, bottom, limit):
    if bottom is None:
        return "?"
    if top is None:
        return "> %+.3f" % (limit - bottom)
    return "%+.3f" % (top - bottom)


def show_memory(kib):
    return "over" if kib is None else "%.1f" % (kib / 1024.0)


def print_table(results):
    head = ["size", "runs", "konvtal s", "fresh s", "awk s", "python s",
            "floor s", "floor1 s", "specio s", "konvtal/awk",
            "konvtal/python", "konvtal/floor", "konvtal/floor1",
            "konvtal/specio", "fresh-aged s", "konvtal MiB"]
    rows = []
    for r in results:
        m, limit = r["medians"], r["limit"]
        rows.append([
            r["size"], str(r["runs"]),
            show_seconds(m["konvtal"], limit),
            show_seconds(m["fresh"], limit) if "fresh" in r["times"] else "-",
            show_seconds(m["awk"], limit), show_seconds(m["python"], limit),
            show_seconds(m["floor"], limit), show_seconds(m["floor1"], limit),
            show_seconds(m["specio"], limit),
            show_ratio(m["konvtal"], m["awk"], limit),
            show_ratio(m["konvtal"], m["python"], limit),
            show_ratio(m["konvtal"], m["floor"], limit),
            show_ratio(m["konvtal"], m["floor1"], limit),
            show_ratio(m["konvtal"], m["specio"], limit),
            show_difference(m["fresh"], m["konvtal"], limit)
            if "fresh" in r["times"] else "-",
            show_memory(r["memory"]["konvtal"]),
        ])
    print_rows(head, rows)

    wine = [r for r in results if "wine" in r["times"]]
    if wine:
        print()
        print("KONVTAL.exe under wine (its start-up included) beside the "
              "native build, in the same rounds:")
        rows = [[r["size"], str(r["runs"]),
                 show_seconds(r["medians"]["konvtal"], r["limit"]),
                 show_seconds(r["medians"]["wine"], r["limit"]),
                 show_ratio(r["medians"]["wine"], r["medians"]["konvtal"],
                            r["limit"])] for r in wine]
        print_rows(["size", "runs", "konvtal s", "wine s", "wine/konvtal"],
                   rows)

    print()
    print("The floor against the peers, and every program's peak memory "
          "(MiB, from the checking round):")
    head = ["size", "floor/awk", "floor/python", "konvtal MiB", "awk MiB",
            "python MiB", "floor MiB", "floor1 MiB", "specio MiB"]
    rows = []
    for r in results:
        m, limit = r["medians"], r["limit"]
        row = [r["size"], show_ratio(m["floor"], m["awk"], limit),
               show_ratio(m["floor"], m["python"], limit)]
        for tool in ("konvtal", "awk", "python") + FLOORS:
            row.append(show_memory(r["memory"][tool]))
        rows.append(row)
    print_rows(head, rows)

    print()
    print("Every run, in seconds (rounds in order):")
    for r in results:
        for tool in r["times"]:
            print("  %-6s %-7s %s" % (r["size"], tool, " ".join(
                show_seconds(v, r["limit"]) for v in r["times"][tool])))


def verdict(value, target):
    """"met", "not met", or why there is no figure: value is a number, or
    None when a run was cut at the limit, or a text saying what is missing."""
    if value is None:
        return "not met (over the limit)"
    if isinstance(value, str):
        return value
    return "met" if value <= target else "not met"


def ratio(top, bottom):
    """A ratio of medians; None when the top ran over the limit, "not
    measured" when the bottom did."""
    if bottom is None:
        return "not measured"
    if top is None:
        return None
    return top / bottom


def target_rows(r, by_size, fs):
    """(figure, value shown, target shown, verdict) for one size."""
    m, limit, size = r["medians"], r["limit"], r["size"]
    base = base_of(size)
    rows = []
    for name, bottom, targets in (("konvtal/floor", "floor", FLOOR_TARGETS),
                                  ("konvtal/floor1", "floor1",
                                   FLOOR1_TARGETS),
                                  ("konvtal/specio", "specio",
                                   SPECIO_TARGETS)):
        shown = show_ratio(m["konvtal"], m[bottom], limit)
        if base in targets:
            rows.append((name, shown, "at most %g" % targets[base],
                         verdict(ratio(m["konvtal"], m[bottom]),
                                 targets[base])))
        else:
            rows.append((name, shown, "-", "no target"))
    rows.append(("konvtal/mawk", show_ratio(m["konvtal"], m["awk"], limit),
                 "-", "no target"))
    if size.endswith(FUTURE):
        # Each against its own floor1, measured side by side with it.
        old = by_size.get(base)
        name = "konvtal/floor1 against %s's" % base
        if old is None:
            rows.append((name, "?", "at most %g" % FUTURE_TARGET,
                         "not measured (%s is not in this batch)" % base))
        else:
            mine = ratio(m["konvtal"], m["floor1"])
            theirs = ratio(old["medians"]["konvtal"], old["medians"]["floor1"])
            if isinstance(theirs, float) and isinstance(mine, float):
                value = mine / theirs
                shown = "%.2f" % value
            elif mine is None:
                value, shown = None, "over %g s" % limit
            else:
                value, shown = "not measured (%s ran over its limit)" % base, "?"
            rows.append((name, shown, "at most %g" % FUTURE_TARGET,
                         verdict(value, FUTURE_TARGET)))
    else:
        shown = show_difference(m["fresh"], m["konvtal"], limit)
        target = "at most %g" % FRESH_TARGET
        if not (fs["local"] and fs["sub_second"]):
            rows.append(("fresh-aged s", shown, target,
                         "does not apply: %s file system%s" % (
                             fs["kind"], "" if fs["sub_second"]
                             else " without sub-second times")))
        elif m["konvtal"] is None:
            rows.append(("fresh-aged s", shown, target,
                         "not measured (konvtal ran over the limit)"))
        else:
            value = None if m["fresh"] is None else m["fresh"] - m["konvtal"]
            rows.append(("fresh-aged s", shown, target,
                         verdict(value, FRESH_TARGET)))
    # Printed for what it shows of the reopen; wine is not a system the
    # program is run on, so it has no target.
    if base in WINE_SIZES and not size.endswith(FUTURE):
        if "wine" not in r["times"]:
            rows.append(("wine/konvtal", "?", "-",
                         "not measured (no KONVTAL.exe: mingw-w64 or wine "
                         "is missing)"))
        else:
            rows.append(("wine/konvtal",
                         show_ratio(m["wine"], m["konvtal"], limit), "-",
                         "no target"))
    if size.endswith(PIPED):
        rows.append(("piped/konvtal", show_ratio(m["piped"], m["konvtal"], limit),
                     "at most %g" % PIPED_TARGET,
                     verdict(ratio(m["piped"], m["konvtal"]), PIPED_TARGET)))
        rows.append(("piped MiB", show_memory(r["memory"].get("piped")), "-",
                     "no target"))
    allowed = MEMORY_BASE + MEMORY_PER_LINE * max(
        0, r["lines"] - MEMORY_BASE_LINES)
    rss = r["memory"]["konvtal"]
    rows.append(("konvtal MiB", show_memory(rss),
                 "at most %.1f" % (allowed / 1048576.0),
                 verdict("not measured (konvtal ran over the limit)"
                         if rss is None else rss * 1024.0, allowed)))
    return rows


def print_targets(results, fs):
    print()
    print("Targets, beside the figures of this batch (ratios of medians; a "
          "shared machine adds about 10 %%; fresh-aged applies on a local "
          "file system with sub-second times, here %s, sub-second times %s):"
          % (fs["kind"], "yes" if fs["sub_second"] else "no"))
    by_size = {r["size"]: r for r in results}
    head = ["size", "figure", "value", "target", "verdict"]
    rows = []
    for r in results:
        for figure, shown, target, said in target_rows(r, by_size, fs):
            rows.append([r["size"], figure, shown, target, said])
    widths = [max(len(row[i]) for row in [head] + rows)
              for i in range(len(head))]
    for row in [head] + rows:
        print("  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip())


def print_rows(head, rows):
    widths = [max(len(row[i]) for row in [head] + rows)
              for i in range(len(head))]
    for row in [head] + rows:
        print("  ".join(cell.rjust(w) for cell, w in zip(row, widths)))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--konvtal", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--limit", type=float)
    parser.add_argument("--konvtal-exe")
    parser.add_argument("--wine-run")
    parser.add_argument("sizes", nargs="+")
    args = parser.parse_args(argv)
    if args.runs < 1 or (args.limit is not None and args.limit <= 0):
        parser.error("--runs must be at least 1 and --limit above 0")
    if (args.konvtal_exe is None) != (args.wine_run is None):
        parser.error("--konvtal-exe and --wine-run go together")
    for name in ("konvtal", "floor", "bench", "work",
                 "konvtal_exe", "wine_run"):
        if getattr(args, name) is not None:
            setattr(args, name, os.path.abspath(getattr(args, name)))

    plan = []
    for item in args.sizes:
        size, runs, limit = parse_item(item, parser)
        if runs is None:
            runs = args.runs
        if limit is None:
            limit = args.limit
        if limit is None:
            limit = LIMITS.get(base_of(size), DEFAULT_LIMIT)
        plan.append((size, runs, limit))
    fs = file_system(args.work)
    print("  scratch folder: %s file system, sub-second times %s, %s"
          % (fs["kind"], "yes" if fs["sub_second"] else "no",
             "local" if fs["local"] else "remote"), flush=True)
    results = [measure_size(size, runs, limit, args)
               for size, runs, limit in plan]
    print()
    print_table(results)
    print_targets(results, fs)
    return 0


def parse_item(item, parser):
    """SIZE[:RUNS][:SECONDSs] as (size, runs or None, limit or None)."""
    parts = item.split(":")
    runs = limit = None
    try:
        for part in parts[1:]:
            if part.endswith("s"):
                limit = float(part[:-1])
            else:
                runs = int(part)
    except ValueError:
        parser.error("cannot read %r: SIZE[:RUNS][:SECONDSs]" % item)
    if (runs is not None and runs < 1) or (limit is not None and limit <= 0):
        parser.error("%r: runs must be at least 1, seconds above 0" % item)
    return parts[0], runs, limit


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
