#!/usr/bin/python3
"""Times konvtal, the awk peer, the Python peer and the floor side by side.

Called by run.sh, which builds the programs and writes the workloads:

    measure.py --konvtal BIN --floor BIN --bench DIR --work DIR
               [--runs N] [--limit SECONDS] SIZE[:RUNS] ...

For every size, in WORK/SIZE (data.asb, navne.txt):

1. One checking round: each program once under /usr/bin/time -v, which
   gives its peak memory; the peers' output files must equal konvtal's
   byte for byte, or the benchmark stops with status 1.  The round also
   warms the page cache.
2. RUNS timed rounds.  A round runs each program once, and the order of the
   programs turns by one from round to round, so no program always runs
   first.  Wall-clock time from start to exit; a run longer than the limit
   is killed and counts as "over".
3. The median of each program, and ratios of medians.

Nothing fails because a machine is slow: the figures are only printed.
"""

import argparse
import filecmp
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

TOOLS = ["konvtal", "awk", "python", "floor", "floor1"]


def command(tool, args, out, output_bytes):
    if tool == "konvtal":
        return [args.konvtal, out, "data.asb", "navne.txt", "1"]
    if tool == "awk":
        return ["mawk", "-v", "out=" + out, "-v", "navn=navne.txt",
                "-f", os.path.join(args.bench, "peer.awk"), "data.asb"]
    if tool == "python":
        return [sys.executable, os.path.join(args.bench, "peer.py"), out,
                "data.asb", "navne.txt"]
    if tool == "floor":
        return [args.floor, out, "data.asb", "navne.txt", str(output_bytes)]
    if tool == "floor1":  # the floor, and one read of the whole name file
        return [args.floor, out, "data.asb", "navne.txt", str(output_bytes),
                "128", "once"]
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


def measure_size(size, runs, args):
    cwd = os.path.join(args.work, size)
    outs = {tool: "out-%s.cmd" % tool for tool in TOOLS}
    for out in outs.values():
        path = os.path.join(cwd, out)
        if os.path.exists(path):
            os.remove(path)

    # Checking round.
    memory = {}
    memory["konvtal"] = peak_memory(
        command("konvtal", args, outs["konvtal"], 0), cwd, args.limit)
    konvtal_cut = memory["konvtal"] is None
    for tool in ("awk", "python"):
        memory[tool] = peak_memory(command(tool, args, outs[tool], 0), cwd,
                                   args.limit)
    reference_tool = "python" if konvtal_cut else "konvtal"
    reference = outs[reference_tool]
    reference_path = os.path.join(cwd, reference)
    output_bytes = os.path.getsize(reference_path)
    for tool in ("floor", "floor1"):
        memory[tool] = peak_memory(
            command(tool, args, outs[tool], output_bytes), cwd, args.limit)
    checked = []
    for tool in ("awk", "python"):
        if tool == reference_tool:
            continue
        path = os.path.join(cwd, outs[tool])
        if memory[tool] is None:
            sys.exit("%s: the %s peer ran over the limit" % (size, tool))
        if not filecmp.cmp(reference_path, path, shallow=False):
            sys.exit("%s: the output of the %s peer differs from %s"
                     % (size, tool, reference))
        checked.append(tool)
    if konvtal_cut:
        note = ("konvtal ran over %g s in the checking round: its output was "
                "not compared and it is not run again" % args.limit)
    else:
        note = "outputs of %s equal konvtal's byte for byte" % (
            " and ".join(checked))
    print("  %s: %s" % (size, note), flush=True)

    # Timed rounds.
    times = {tool: [] for tool in TOOLS}
    for round_no in range(runs):
        shift = round_no % len(TOOLS)
        for tool in TOOLS[shift:] + TOOLS[:shift]:
            if tool == "konvtal" and konvtal_cut:
                times[tool].append(None)
                continue
            seconds, _ = run_once(
                command(tool, args, outs[tool], output_bytes), cwd,
                args.limit)
            times[tool].append(seconds)
        print("  %s: round %d of %d done" % (size, round_no + 1, runs),
              flush=True)
    medians = {tool: median(times[tool]) for tool in TOOLS}
    return {
        "size": size,
        "runs": runs,
        "medians": medians,
        "times": times,
        "memory": memory,
    }


def print_table(results, limit):
    head = ["size", "runs", "konvtal s", "awk s", "python s", "floor s",
            "floor1 s", "konvtal/awk", "konvtal/python", "konvtal/floor",
            "konvtal/floor1", "konvtal MiB"]
    rows = []
    for r in results:
        m = r["medians"]
        rss = r["memory"]["konvtal"]
        rows.append([
            r["size"], str(r["runs"]),
            show_seconds(m["konvtal"], limit), show_seconds(m["awk"], limit),
            show_seconds(m["python"], limit), show_seconds(m["floor"], limit),
            show_seconds(m["floor1"], limit),
            show_ratio(m["konvtal"], m["awk"], limit),
            show_ratio(m["konvtal"], m["python"], limit),
            show_ratio(m["konvtal"], m["floor"], limit),
            show_ratio(m["konvtal"], m["floor1"], limit),
            "over" if rss is None else "%.1f" % (rss / 1024.0),
        ])
    print_rows(head, rows)

    print()
    print("The floor against the peers, and every program's peak memory "
          "(MiB, from the checking round):")
    head = ["size", "floor/awk", "floor/python", "konvtal MiB", "awk MiB",
            "python MiB", "floor MiB", "floor1 MiB"]
    rows = []
    for r in results:
        m = r["medians"]
        row = [r["size"], show_ratio(m["floor"], m["awk"], limit),
               show_ratio(m["floor"], m["python"], limit)]
        for tool in TOOLS:
            rss = r["memory"][tool]
            row.append("over" if rss is None else "%.1f" % (rss / 1024.0))
        rows.append(row)
    print_rows(head, rows)

    print()
    print("Every run, in seconds (rounds in order):")
    for r in results:
        for tool in TOOLS:
            print("  %-6s %-7s %s" % (r["size"], tool, " ".join(
                show_seconds(v, limit) for v in r["times"][tool])))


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
    parser.add_argument("--limit", type=float, default=600)
    parser.add_argument("sizes", nargs="+")
    args = parser.parse_args(argv)
    if args.runs < 1 or args.limit <= 0:
        parser.error("--runs must be at least 1 and --limit above 0")
    for name in ("konvtal", "floor", "bench", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    results = []
    for item in args.sizes:
        size, _, runs = item.partition(":")
        results.append(measure_size(size, int(runs) if runs else args.runs,
                                    args))
    print()
    print_table(results, args.limit)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
