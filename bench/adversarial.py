#!/usr/bin/python3
"""The name file's cache against name files made to break its bounds, each
run beside plain_reading (the name file read once per data line up to the
key), which needs a few bytes for all of them:

    bench/adversarial.py [--konvtal PROGRAM] [--work DIR]

  long-line   a first line with every code the data asks for, then a line
              of 3 GiB (a hole: no disk is taken)
  crafted     32,768 keys of 248 bytes whose 16-byte words cancel in a
              hash without secrets (the index's before its keys were
              mixed with the run's secrets), the data through a pipe
  sampled     400 MiB of comments, with 4 KiB of keyed lines at each of 16
              evenly spaced places, the data through a pipe
  no-tmp      a 24 MB name file through a pipe, TMPDIR missing
  endless     `yes` as the name file, TMPDIR missing: the run must end with
              "Kunne ikke laese" at the pipe's bound in memory (1 GiB)

Each prints konvtal's time and peak memory (GNU time) and plain_reading's
where it finishes within a minute (a piped name file cannot be read
again, so it has none). A benchmark, never a test: nothing fails
on a slow machine; only outputs that differ from plain_reading's stop it.
Builds konvtal (Release, in build-bench/) unless --konvtal is given.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def build(work, konvtal):
    folder = os.path.join(ROOT, "build-bench")
    if not konvtal:
        subprocess.run(["cmake", "-S", ROOT, "-B", folder,
                        "-DCMAKE_BUILD_TYPE=Release", "-DKONVTAL_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", folder, "--target", "konvtal",
                        "-j8"], check=True, stdout=subprocess.DEVNULL)
        konvtal = os.path.join(folder, "konvtal")
    plain = os.path.join(work, "plain_reading")
    subprocess.run(["g++", "-O2", "-o", plain,
                    os.path.join(HERE, "plain_reading.cc")], check=True)
    return os.path.abspath(konvtal), plain


def data_file(path, codes):
    with open(path, "wb") as f:
        for code in codes:
            f.write(b"S<Q> " + code + b" 'x' 1\r\n")


def make(work):
    """The workloads: name, name file, data file, data piped, TMPDIR."""
    cases = []
    names = os.path.join(work, "long-line.txt")
    with open(names, "wb") as f:
        f.write(b"A1 navn1\r\nA2 navn2\r\n")
        f.truncate(3 << 30)
        f.seek(0, 2)
        f.write(b"\r\nA3 late\r\n")
    data_file(os.path.join(work, "long-line.asb"),
              [b"A%d" % (1 + i % 2) for i in range(3000)])
    cases.append(("long-line", names, "long-line.asb", False, None))

    lines = []
    for i in range(1 << 15):
        key = bytearray()
        for j in range(15):
            block = bytearray(b"ABCDEFGHIJKLMNOP")
            if (i >> j) & 1:
                block[7] ^= 0x80
                block[15] ^= 0x80
                block[12] ^= 0x04
            key += block
        lines.append(bytes(key) + b"QRSTUVWX n%d\r\n" % i)
    with open(os.path.join(work, "crafted.txt"), "wb") as f:
        f.write(b"".join(lines))
    data_file(os.path.join(work, "missing.asb"),
              [b"X%d" % i for i in range(200)])
    cases.append(("crafted", os.path.join(work, "crafted.txt"), "missing.asb",
                  True, None))

    size, stripes = 400 << 20, 16
    keyed = b"".join(b"K%d v\r\n" % i for i in range(700))[:4096]
    keyed = keyed[:keyed.rfind(b"\r\n") + 2]
    comment = b"!" + b"c" * 60 + b"\r\n"
    with open(os.path.join(work, "sampled.txt"), "wb") as f:
        for _ in range(stripes):
            rest = size // stripes - len(keyed)
            f.write(keyed + comment * (rest // len(comment)) +
                    b"\r" * (rest % len(comment)))
    cases.append(("sampled", os.path.join(work, "sampled.txt"), "missing.asb",
                  True, None))

    with open(os.path.join(work, "big.txt"), "wb") as f:
        for i in range(1000000):
            f.write(b"KODE%07d navn%d\r\n" % (i, i))
    data_file(os.path.join(work, "big.asb"),
              [b"KODE%07d" % (i * 499) for i in range(2000)])
    missing = os.path.join(work, "no-such-folder")
    cases.append(("no-tmp", "<(cat big.txt)", "big.asb", False, missing))
    cases.append(("endless", "<(yes)", "big.asb", False, missing))
    return cases


def run(program, work, names, data, piped, tmpdir, limit):
    """Time and peak memory of one run, and whether it finished."""
    data_arg = "<(cat %s)" % data if piped else data
    env = dict(os.environ)
    if tmpdir:
        env["TMPDIR"] = tmpdir
    overwrite = " 1" if program.endswith("konvtal") else ""
    command = "exec %s out.cmd %s %s%s >/dev/null" % (program, data_arg, names,
                                                     overwrite)
    try:
        result = subprocess.run(
            ["/usr/bin/time", "-f", "%e %M", "bash", "-c", command],
            cwd=work, env=env, stderr=subprocess.PIPE, timeout=limit,
            check=False)
    except subprocess.TimeoutExpired:
        return None
    seconds, kib = result.stderr.decode().split()[-2:]
    return float(seconds), int(kib) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--konvtal")
    parser.add_argument("--work", default=os.path.join(
        os.environ.get("TMPDIR", "/tmp"), "konvtal-adversarial"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    konvtal, plain = build(args.work, args.konvtal)
    print("%-10s %10s %12s %10s %12s" % ("case", "konvtal s", "konvtal MiB",
                                         "plain s", "plain MiB"))
    try:
        for name, names, data, piped, tmpdir in make(args.work):
            log = os.path.join(args.work, "Fejl.lst")
            if os.path.exists(log):
                os.remove(log)
            mine = run(konvtal, args.work, names, data, piped, tmpdir, 600)
            kept = os.path.join(args.work, "konvtal.cmd")
            if os.path.exists(os.path.join(args.work, "out.cmd")):
                shutil.move(os.path.join(args.work, "out.cmd"), kept)
            theirs = None
            if not names.startswith("<("):  # a pipe cannot be read again
                theirs = run(plain, args.work, names, data, piped, tmpdir, 60)
            if theirs:
                with open(kept, "rb") as a, \
                        open(os.path.join(args.work, "out.cmd"), "rb") as b:
                    if a.read() != b.read():
                        print("%s: outputs differ" % name)
                        return 1
            cells = ["%.2f" % mine[0], "%.1f" % mine[1]] if mine else \
                ["over 600", "-"]
            cells += ["%.2f" % theirs[0], "%.1f" % theirs[1]] if theirs else \
                ["-" if names.startswith("<(") else "over 60", "-"]
            print("%-10s %10s %12s %10s %12s" % tuple([name] + cells))
            if name == "endless" and os.path.exists(log):
                with open(log, "rb") as f:
                    print("  Fejl.lst: %r" % f.read())
    finally:
        shutil.rmtree(args.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
