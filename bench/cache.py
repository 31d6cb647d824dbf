#!/usr/bin/python3
"""Benchmark of the name file's copy and index where they are hardest to
keep: a name file of repeated keys, one that keeps changing while the run
goes, and one on sshfs, where no copy is trusted.

    bench/cache.py [--konvtal PROGRAM] [--runs N] [--work DIR] [WORKLOAD ...]

Each workload is timed side by side with its yardstick in interleaved
rounds, and the medians and their ratio are printed with the target:

  repeated   a name file of 300,000 lines of one key and 20,000 other
             keys, against as many distinct keys (target: at most 3 times)
  crafted    100,000 keys that an unseeded hash would put in a thousandth
             of the index's slots (bench/crafted_keys.cc), against 100,000
             ordinary keys (target: at most 3 times)
  names3m    300,000 data lines whose codes lie among the 3,000,000 lines
             of a name file too large to keep in memory, against the same
             data beside a name file of just those 20,000 codes (target: at
             most 1.5 times)
  changing   the large workload with its name file touched every 5 ms and
             written again, the same bytes, every 50 ms, against the same
             name file left still (target: at most 6 times)
  sshfs      the medium workload on sshfs over a local sftp-server, against
             plain_reading (the name file read once per data line up to
             the key) on the same mount (target: at most 1.2 times); needs
             sshfs, /dev/fuse and root, and is skipped with the reason
             otherwise

It is a benchmark: a slow machine gives larger figures, never a failure.
Builds konvtal (Release, in build-bench/) and the programs it is measured
against; --konvtal runs another konvtal in its place.  Given WORKLOADs,
it times those alone.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SFTP_SERVER = "/usr/lib/openssh/sftp-server"


def build(work):
    folder = os.path.join(ROOT, "build-bench")
    subprocess.run(["cmake", "-S", ROOT, "-B", folder,
                    "-DCMAKE_BUILD_TYPE=Release", "-DKONVTAL_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "konvtal", "-j8"],
                   check=True, stdout=subprocess.DEVNULL)
    for tool in ("plain_reading", "crafted_keys"):
        subprocess.run(["g++", "-std=c++17", "-O2", "-o",
                        os.path.join(work, tool),
                        os.path.join(HERE, tool + ".cc")], check=True)
    return os.path.join(folder, "konvtal"), os.path.join(work, "plain_reading")


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(content)


def timed(argv, cwd):
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def still(path):
    """Waits until the file was last changed three seconds ago, so that a
    copy of it may be trusted on any file system."""
    time.sleep(max(0.0, os.stat(path).st_ctime + 3 - time.time()))


def pair(runs, first, second):
    """Medians of `first` and `second`, each a function giving one run's
    seconds, timed in interleaved rounds."""
    a, b = [], []
    for _ in range(runs):
        a.append(first())
        b.append(second())
    return statistics.median(a), statistics.median(b)


def report(name, yardstick, medians, target):
    top, bottom = medians
    ratio = top / bottom
    verdict = "met" if ratio <= target else "NOT met"
    print("%-10s %8.3f s   %-26s %8.3f s   %5.2fx   target <= %.1fx: %s"
          % (name, top, yardstick, bottom, ratio, target, verdict))


def same_outputs(name, folder):
    """Whether the two programs timed in `folder` wrote the same a.cmd and
    b.cmd; says so where they did not."""
    with open(os.path.join(folder, "a.cmd"), "rb") as a, \
            open(os.path.join(folder, "b.cmd"), "rb") as b:
        if a.read() == b.read():
            return True
    print("%-10s the outputs differ" % name)
    return False


def repeated(konvtal, runs, work):
    folder = os.path.join(work, "repeated")
    distinct = b"".join(b"K%07d N%07d\r\n" % (i, i) for i in range(320000))
    same = b"".join(b"SAME s%d\r\n" % i for i in range(300000)) + \
        b"".join(b"K%07d N%07d\r\n" % (i, i) for i in range(20000))
    data = b"".join(b"H> K%07d 'x' 1.0\r\n" % (i * 7 % 20000)
                    for i in range(2000)) + b"H> SAME 'x'\r\n"
    write(os.path.join(folder, "distinct.txt"), distinct)
    write(os.path.join(folder, "same.txt"), same)
    write(os.path.join(folder, "data.asb"), data)
    still(os.path.join(folder, "data.asb"))
    medians = pair(runs,
                   lambda: timed([konvtal, "a.cmd", "data.asb", "same.txt",
                                  "1"], folder),
                   lambda: timed([konvtal, "b.cmd", "data.asb",
                                  "distinct.txt", "1"], folder))
    report("repeated", "320,000 distinct keys", medians, 3.0)


def crafted(konvtal, runs, work):
    folder = os.path.join(work, "crafted")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "crafted.txt"), "wb") as handle:
        subprocess.run([os.path.join(work, "crafted_keys"), "100000"],
                       stdout=handle, check=True)
    with open(os.path.join(folder, "crafted.txt"), "rb") as handle:
        keys = [line.split(b" ")[0] for line in handle.read().split(b"\r\n")
                if line]
    write(os.path.join(folder, "ordinary.txt"),
          b"".join(b"O%d n%d\r\n" % (i, i) for i in range(len(keys))))
    write(os.path.join(folder, "crafted.asb"),
          b"".join(b"H> %s 'x'\r\n" % key for key in keys[::300]))
    write(os.path.join(folder, "ordinary.asb"),
          b"".join(b"H> O%d 'x'\r\n" % i for i in range(0, len(keys), 300)))
    still(os.path.join(folder, "ordinary.asb"))
    medians = pair(runs,
                   lambda: timed([konvtal, "a.cmd", "crafted.asb",
                                  "crafted.txt", "1"], folder),
                   lambda: timed([konvtal, "b.cmd", "ordinary.asb",
                                  "ordinary.txt", "1"], folder))
    report("crafted", "100,000 ordinary keys", medians, 3.0)


def names3m(konvtal, runs, work):
    sys.path.insert(0, HERE)
    import gen_workload
    folder = os.path.join(work, "names3m")
    # Every 150th of the large file's keys, the same lines in both files.
    known = [i * 150 for i in range(20000)]
    write(os.path.join(folder, "small.txt"),
          b"".join(b"K%07d N%07d\r\n" % (i, i) for i in known))
    with open(os.path.join(folder, "large.txt"), "wb") as handle:
        for start in range(0, 3000000, 100000):
            handle.write(b"".join(b"K%07d N%07d\r\n" % (i, i)
                                  for i in range(start, start + 100000)))
    rng = random.Random(20240601)
    with open(os.path.join(folder, "data.asb"), "wb") as handle:
        for _ in range(300):
            handle.write(b"".join(
                gen_workload.data_line(rng, b"K%07d" % rng.choice(known)
                                       if rng.random() >= 0.05 else
                                       b"M%07d" % rng.randrange(20000))
                + b"\r\n" for _ in range(1000)))
    still(os.path.join(folder, "large.txt"))
    medians = pair(runs,
                   lambda: timed([konvtal, "a.cmd", "data.asb", "large.txt",
                                  "1"], folder),
                   lambda: timed([konvtal, "b.cmd", "data.asb", "small.txt",
                                  "1"], folder))
    if same_outputs("names3m", folder):
        report("names3m", "the same data, 20,000 names", medians, 1.5)


def changing(konvtal, runs, work):
    folder = os.path.join(work, "changing")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_workload.py"),
                    "large", folder], check=True)
    names = os.path.join(folder, "navne.txt")
    with open(names, "rb") as handle:
        content = handle.read()
    still(names)

    def touched():
        done = threading.Event()

        def touch():
            count = 0
            while not done.is_set():
                os.utime(names)
                if count % 10 == 9:
                    with open(names, "r+b") as handle:
                        handle.write(content)
                count += 1
                time.sleep(0.005)
        toucher = threading.Thread(target=touch)
        toucher.start()
        try:
            return timed([konvtal, "a.cmd", "data.asb", "navne.txt", "1"],
                         folder)
        finally:
            done.set()
            toucher.join()

    def left_still():
        still(names)
        return timed([konvtal, "b.cmd", "data.asb", "navne.txt", "1"], folder)

    report("changing", "the same name file, still", pair(runs, touched,
                                                         left_still), 6.0)


def sshfs(konvtal, plain, runs, work):
    if os.geteuid() != 0 or not shutil.which("sshfs") or \
            not os.path.exists(SFTP_SERVER) or not os.path.exists("/dev/fuse"):
        print("sshfs      skipped: needs root, sshfs, %s and /dev/fuse"
              % SFTP_SERVER)
        return
    folder = os.path.join(work, "sshfs")
    served, remote = os.path.join(folder, "served"), os.path.join(folder,
                                                                  "remote")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_workload.py"),
                    "medium", served], check=True)
    os.makedirs(remote, exist_ok=True)
    server = subprocess.Popen([SFTP_SERVER], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    client = subprocess.Popen(["sshfs", "-f", "-o", "passive", ":" + served,
                               remote], stdin=server.stdout,
                              stdout=server.stdin)
    server.stdout.close()
    server.stdin.close()
    try:
        deadline = time.time() + 20
        while not os.path.ismount(remote):
            if time.time() > deadline or client.poll() is not None:
                print("sshfs      skipped: sshfs did not mount")
                return
            time.sleep(0.05)
        medians = pair(runs,
                       lambda: timed([konvtal, "a.cmd", "data.asb",
                                      "navne.txt", "1"], remote),
                       lambda: timed([plain, "b.cmd", "data.asb",
                                      "navne.txt"], remote))
        if same_outputs("sshfs", served):
            report("sshfs", "plain_reading on sshfs", medians, 1.2)
    finally:
        if os.path.ismount(remote):
            subprocess.run(["fusermount3", "-u", remote], check=True)
        client.wait(timeout=20)
        server.wait(timeout=20)


WORKLOADS = {"repeated": repeated, "crafted": crafted, "names3m": names3m,
             "changing": changing, "sshfs": sshfs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--konvtal")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=os.path.join(
        os.environ.get("TMPDIR", "/tmp"), "konvtal-bench-cache"))
    parser.add_argument("workloads", nargs="*", metavar="WORKLOAD",
                        help=", ".join(WORKLOADS))
    args = parser.parse_args()
    for name in args.workloads:
        if name not in WORKLOADS:
            parser.error("unknown workload " + name)
    os.makedirs(args.work, exist_ok=True)
    konvtal, plain = build(args.work)
    konvtal = args.konvtal or konvtal
    print("konvtal: %s, %d runs each, medians" % (konvtal, args.runs))
    for name in args.workloads or WORKLOADS:
        if name == "sshfs":
            sshfs(konvtal, plain, args.runs, args.work)
        else:
            WORKLOADS[name](konvtal, args.runs, args.work)


if __name__ == "__main__":
    main()
