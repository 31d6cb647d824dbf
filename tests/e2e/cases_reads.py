"""End-to-end cases of how the name file's bytes arrive: a file appended
to between two data lines, a copy read again after a change and searched
in memory before it is indexed, reads that hand out one byte at a time, and
a read that fails right after a matching line.  The form of a case:
table.py."""
import os
import stat
import subprocess

from cases_name_file import change_between_lines, make_data_fifo, wait_until_still
from cases_remote import mount_sshfs, seen_through_the_mount, unmount_sshfs
from messages import done, failure, io_error, not_found, summary
from model import BOM, convert
from table import ABSENT, ANY, case, lines

OLD_NAMES = lines(b"! navne", b"AUS02 gammel_navn", b"AUS03 andet")


# --- Appended to between two data lines -------------------------------------

# The old bytes are the start of the new ones: a line added at the end is
# found from the next data line on, as a rewrite is, and not before.
def append(path):
    with open(path, "ab") as handle:
        handle.write(b"AUS05 tilf\xf8jet\r\n")


for title, still in [("a file", False),
                     ("a still file, its copy trusted and indexed,", True)]:
    case(name="reads: %s appended to between two data lines is seen from "
              "the next line" % title,
         files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         drive=change_between_lines(
             "n.txt", still, False, append,
             first=lines(b"H> AUS02 'first'", b"H> AUS05 'second'"),
             later=lines(b"H> AUS05 'third'", b"H> AUS02 'fourth'")),
         after={"d.asb": ANY, "n.txt": OLD_NAMES + b"AUS05 tilf\xf8jet\r\n",
                "out.cmd": lines(b"H> gammel_navn 'first'", b"H> AUS05 'second'",
                                 b"H> tilf\xf8jet 'third'",
                                 b"H> gammel_navn 'fourth'"),
                "Fejl.lst": not_found(b"AUS05", 2) +
                summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
         console=done(b"OUT.CMD"), timeout=30, needs=["proc"])


# --- A name file too large to keep, changed between two data lines ---------

# Past the 16 MiB kept in memory, what the lookups of a still file found is
# kept beside its index: the first two data lines look their code up twice,
# the second time from there, and whatever changes the file between the
# second and the third is met from the third on (a file put in the name's
# place, from the fourth), as in a small file.  A read that fails after the
# change still ends the run where a look at the file's bytes needs it.
FILLED = (b"!" + b"f" * 1021 + b"\r\n") * (17 * 1024)
LARGE_OLD = FILLED + OLD_NAMES
LARGE_NEW = FILLED + lines(b"! navne", b"AUS02 ny_navn_abc", b"AUS03 andet")
APPENDED = b"AUS05 tilf\xf8jet\r\n"
LOOKED_UP_TWICE = lines(b"H> AUS02 'first'", b"H> AUS02 'second'")
THEN_TWICE = lines(b"H> AUS02 'third'", b"H> AUS02 'fourth'")
MISSING_TWICE = lines(b"H> AUS05 'first'", b"H> AUS05 'second'")
MISSING_THEN_TWICE = lines(b"H> AUS05 'third'", b"H> AUS05 'fourth'")


def rewrite_large(keep_modified):
    def change(path):
        before = os.stat(path)
        with open(path, "r+b") as handle:
            handle.write(LARGE_NEW)
        if keep_modified:
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    return change


def append_large(path):
    with open(path, "ab") as handle:
        handle.write(APPENDED)


def replace_large(path):
    with open(path + ".new", "wb") as handle:
        handle.write(LARGE_NEW)
    os.rename(path + ".new", path)


for title, change, first, later, outcome in [
        ("rewritten between two data lines, its modification time put back, "
         "is met from the next line", rewrite_large(True),
         LOOKED_UP_TWICE, THEN_TWICE,
         dict(after={"n.txt": LARGE_NEW,
                     "out.cmd": lines(b"H> gammel_navn 'first'",
                                      b"H> gammel_navn 'second'",
                                      b"H> ny_navn_abc 'third'",
                                      b"H> ny_navn_abc 'fourth'")})),
        ("appended to between two data lines is met from the next line",
         append_large, MISSING_TWICE, MISSING_THEN_TWICE,
         dict(after={"n.txt": LARGE_OLD + APPENDED,
                     "out.cmd": lines(b"H> AUS05 'first'", b"H> AUS05 'second'",
                                      b"H> tilf\xf8jet 'third'",
                                      b"H> tilf\xf8jet 'fourth'"),
                     "Fejl.lst": not_found(b"AUS05", 1) +
                     not_found(b"AUS05", 2) +
                     summary(b"D.ASB", b"N.TXT", b"OUT.CMD")})),
        ("replaced by another between two data lines is met from the line "
         "after the next", replace_large, LOOKED_UP_TWICE, THEN_TWICE,
         dict(after={"n.txt": LARGE_NEW,
                     "out.cmd": lines(b"H> gammel_navn 'first'",
                                      b"H> gammel_navn 'second'",
                                      b"H> gammel_navn 'third'",
                                      b"H> ny_navn_abc 'fourth'")})),
        # Reads from just past the old end fail: the block that holds the
        # added line is read whole, and the end test after the match fails.
        ("appended to between two data lines, its reads past the old end "
         "failing, ends the run there", append_large,
         MISSING_TWICE, MISSING_THEN_TWICE,
         dict(after={"n.txt": LARGE_OLD + APPENDED,
                     "out.cmd": MISSING_TWICE +
                     lines(b"H> tilf\xf8jet 'third'"),
                     "Fejl.lst": not_found(b"AUS05", 1) +
                     not_found(b"AUS05", 2)},
              console=failure(io_error(1117)), exit=1, preload=["file-reads"],
              env={"KONVTAL_READS_FILE": "n.txt",
                   "KONVTAL_READS": "fail-from=%d" % (len(LARGE_OLD) + 1)}))]:
    # Met at once, while its new copy is too fresh to trust, or left still
    # until that copy is trusted and what its lookups find is kept anew.
    for left_still in (False, True):
        fields = dict(console=done(b"OUT.CMD"))
        fields.update(outcome)
        fields["after"] = dict(fields["after"], **{"d.asb": ANY})
        settled = ((lambda path, made=change: (made(path),
                                               wait_until_still(path)))
                   if left_still else change)
        case(name="reads: a still name file too large to keep, " + title +
                  (", left still after the change" if left_still else ""),
             files={"n.txt": LARGE_OLD}, setup=make_data_fifo,
             args=["out.cmd", "d.asb", "n.txt", "1"],
             drive=change_between_lines("n.txt", True, False, settled,
                                        first=first, later=later),
             timeout=30, needs=["proc"], **fields)


# --- A file that keeps changing, read as far as each lookup goes -----------

# While a file changes too often for its copy to be trusted, each lookup
# reads it from its first byte only as far as its plain reading would, and
# takes the copy's answer where the file agrees with the copy that far: a
# line of the same key put before the one found is met, and so is a read
# that fails there (the added line goes on past the second block, and the
# reads from the old end on fail: the plain reading's read of the third
# block, within that line, fails before its data line is written).
KEY_PUT_BEFORE = lines(b"! navne", b"AUS03 gammel_navn", b"AUS03 andet")
assert len(KEY_PUT_BEFORE) == len(OLD_NAMES)
FILLER_BYTES = 128 * 1024 - 8 - len(OLD_NAMES)
TWO_BLOCKS = (b"!" + b"f" * 1021 + b"\r\n") * (FILLER_BYTES // 1024) + b"!" + \
    b"f" * (FILLER_BYTES % 1024 - 3) + b"\r\n" + OLD_NAMES
assert len(TWO_BLOCKS) + 8 == 128 * 1024 < len(TWO_BLOCKS) + len(APPENDED)


def write_over(content):
    def change(path):
        with open(path, "r+b") as handle:
            handle.write(content)
    return change


for title, names, change, first, later, outcome in [
        ("a line of the key looked up put before the one found, is met from "
         "the next line", OLD_NAMES,
         write_over(KEY_PUT_BEFORE),
         lines(b"H> AUS03 'first'", b"H> AUS03 'second'"),
         lines(b"H> AUS03 'third'", b"H> AUS03 'fourth'"),
         dict(after={"n.txt": KEY_PUT_BEFORE,
                     "out.cmd": lines(b"H> andet 'first'", b"H> andet 'second'",
                                      b"H> gammel_navn 'third'",
                                      b"H> gammel_navn 'fourth'")})),
        ("appended to past its second block, its reads from the old end on "
         "failing, ends the run at the next line", TWO_BLOCKS, append,
         MISSING_TWICE, MISSING_THEN_TWICE,
         dict(after={"n.txt": TWO_BLOCKS + APPENDED, "out.cmd": MISSING_TWICE,
                     "Fejl.lst": not_found(b"AUS05", 1) +
                     not_found(b"AUS05", 2)},
              console=failure(io_error(1117)), exit=1, preload=["file-reads"],
              env={"KONVTAL_READS_FILE": "n.txt",
                   "KONVTAL_READS": "fail-from=%d" % (len(TWO_BLOCKS) + 1)}))]:
    fields = dict(console=done(b"OUT.CMD"))
    fields.update(outcome)
    fields["after"]["d.asb"] = ANY
    case(name="reads: a file changed within moments of being read, " + title,
         files={"n.txt": names}, setup=make_data_fifo,
         args=["out.cmd", "d.asb", "n.txt", "1"],
         drive=change_between_lines("n.txt", False, False, change,
                                    first=first, later=later),
         timeout=30, needs=["proc"], **fields)


# --- The copy read again, searched before it is indexed ---------------------

# The first lookups after a change search the copy's bytes as they are; a
# Ctrl-Z inside a line ends the file there too: the rest of that line and
# every line after it are not the file's.
CUT_NAMES = lines(b"! navne", b"AUS02 ny\x1a_ikke_med", b"AUS03 efter_enden")


def rewrite_with_ctrl_z(path):
    with open(path, "wb") as handle:
        handle.write(CUT_NAMES)


case(name="reads: a copy read again after a change ends at a Ctrl-Z inside "
          "a line",
     files={"n.txt": OLD_NAMES}, setup=make_data_fifo,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=change_between_lines(
         "n.txt", False, False, rewrite_with_ctrl_z,
         first=lines(b"H> AUS02 'first'", b"H> AUS03 'second'"),
         later=lines(b"H> AUS03 'third'", b"H> AUS02 'fourth'")),
     after={"d.asb": ANY, "n.txt": CUT_NAMES,
            "out.cmd": lines(b"H> gammel_navn 'first'", b"H> andet 'second'",
                             b"H> AUS03 'third'", b"H> ny 'fourth'"),
            "Fejl.lst": not_found(b"AUS03", 3) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"), timeout=30, needs=["proc"])


# --- Reads that hand out one byte at a time --------------------------------

# The byte-order mark is told from the first bytes however few one read
# gives; on sshfs the file is read block by block, elsewhere into a copy.
MARKED_NAMES = BOM + lines(b"AUS02 med_m\xe6rke", b"AUS01 aus_f\xf8rste",
                           b"\xef\xbb\xbfAUS02 aldrig")
MARKED_DATA = lines(b"H> AUS02 'a'", b"H> AUS01 'b'", b"H> MISS 'c'")
ONE_BYTE = {"KONVTAL_READS_FILE": "n.txt", "KONVTAL_READS": "one-byte"}
MARKED_FILES = dict(zip(["out.cmd", "Fejl.lst"],
                        convert(MARKED_DATA, MARKED_NAMES, b"out.cmd",
                                b"d.asb", b"n.txt")))
case(name="reads: a byte-order mark read one byte at a time is not part of "
          "the first line",
     files={"d.asb": MARKED_DATA, "n.txt": MARKED_NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     preload=["file-reads"], env=ONE_BYTE, after=MARKED_FILES,
     console=done(b"OUT.CMD"))

REMOTE_OUTPUT, REMOTE_LOG, _ = convert(MARKED_DATA, MARKED_NAMES,
                                      b"remote/out.cmd", b"remote/d.asb",
                                      b"remote/n.txt")
case(name="reads: on sshfs, a byte-order mark read one byte at a time is "
          "not part of the first line",
     files={"served/d.asb": MARKED_DATA, "served/n.txt": MARKED_NAMES},
     setup=mount_sshfs, teardown=unmount_sshfs,
     args=["remote/out.cmd", "remote/d.asb", "remote/n.txt", "1"],
     preload=["file-reads"], env=ONE_BYTE,
     after={**seen_through_the_mount({"served/d.asb": 0, "served/n.txt": 0}),
            "served/out.cmd": REMOTE_OUTPUT, "Fejl.lst": REMOTE_LOG},
     console=done(b"REMOTE/OUT.CMD"), needs=["linux", "sshfs"])


# --- A read that fails right after a matching line ---------------------------

# On sshfs the name file is read block by block.  Its matching line ends
# exactly where a block ends (64 KiB in, a whole number of blocks of any
# size up to that), and the next read fails: the end test that follows
# the match, before the name file is opened again, reports it.
BLOCKS_END = 64 * 1024
MATCH = b"K1 navn\r\n"
FILLER = b"!" + b"f" * 1021 + b"\r\n"
FAILING_NAMES = (FILLER * ((BLOCKS_END - len(MATCH)) // len(FILLER)))
FAILING_NAMES += b"!" * (BLOCKS_END - len(MATCH) - len(FAILING_NAMES) - 2) + \
    b"\r\n" + MATCH + lines(b"K2 to")
assert FAILING_NAMES.index(MATCH) + len(MATCH) == BLOCKS_END
case(name="reads: on sshfs, a read of the name file failing right after the "
          "matching line ends the run",
     files={"served/d.asb": lines(b"H> K1 'x'"), "served/n.txt": FAILING_NAMES},
     setup=mount_sshfs, teardown=unmount_sshfs,
     args=["remote/out.cmd", "remote/d.asb", "remote/n.txt", "1"],
     preload=["file-reads"],
     env={"KONVTAL_READS_FILE": "n.txt",
          "KONVTAL_READS": "fail-from=%d" % BLOCKS_END},
     after={**seen_through_the_mount({"served/d.asb": 0, "served/n.txt": 0}),
            "served/out.cmd": lines(b"H> navn 'x'")},
     console=failure(io_error(1117)), exit=1, needs=["linux", "sshfs"])


# --- A failed read past what the lookups need -------------------------------

# The name file is read whole for its copy, but its lookups find their key
# in its first line: a disk error further on is the copy's, never the
# run's, which the line-by-line reading never meets.
BAD_FROM = 128 * 1024
BAD_TAIL_NAMES = MATCH + FILLER * (2 * BAD_FROM // len(FILLER))
BAD_TAIL_DATA = lines(b"H> K1 'x'", b"H> K1 'y'")
BAD_TAIL_OUTPUT, BAD_TAIL_LOG, _ = convert(BAD_TAIL_DATA, BAD_TAIL_NAMES,
                                          b"out.cmd", b"d.asb", b"n.txt")
assert BAD_TAIL_LOG == b""
case(name="reads: a name file that cannot be read past its matching lines "
          "converts as if read line by line",
     files={"d.asb": BAD_TAIL_DATA, "n.txt": BAD_TAIL_NAMES},
     args=["out.cmd", "d.asb", "n.txt", "1"],
     preload=["file-reads"],
     env={"KONVTAL_READS_FILE": "n.txt",
          "KONVTAL_READS": "bad-from=%d" % BAD_FROM},
     after={"out.cmd": BAD_TAIL_OUTPUT, "Fejl.lst": ABSENT},
     console=done(b"OUT.CMD"))


# --- The data read ahead for its codes ---------------------------------------

# A regular data file is read ahead for its codes, so that the index over a
# large name file holds their lines only; the same data through a FIFO
# cannot be read ahead, and has the whole index built.  The run on the
# regular file, once the name file's copy is trusted, touches far fewer
# pages of memory (its minor page faults):
# at least a quarter of what an index of four bytes a line would take less.
# Measured here, on both runs, so that what the machine and the build add
# counts on both sides.
INDEXED_LINES = 1000000
AHEAD_DATA = lines(b"H> K0000005 'a'", b"H> K0500000 'b'", b"H> MISS 'c'",
                   b"H> K0999999 'd'")
AHEAD_OUTPUT = lines(b"H> N0000005 'a'", b"H> N0500000 'b'", b"H> MISS 'c'",
                     b"H> N0999999 'd'")


def write_indexed_names(context):
    with open(context.path("n.txt"), "wb") as handle:
        for start in range(0, INDEXED_LINES, 100000):
            handle.write(b"".join(b"K%07d N%07d\r\n" % (i, i)
                                  for i in range(start, start + 100000)))


def pages_touched(program, folder, data, names, environment):
    """The minor page faults of one run on `data` (a FIFO when it is one),
    which must convert it."""
    process = subprocess.Popen(program + ["out.cmd", data, names, "1"],
                               cwd=folder, env=environment,
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    if stat.S_ISFIFO(os.stat(os.path.join(folder, data)).st_mode):
        with open(os.path.join(folder, data), "wb") as fifo:
            fifo.write(AHEAD_DATA)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    assert status == 0, "status %d" % status
    with open(os.path.join(folder, "out.cmd"), "rb") as handle:
        assert handle.read() == AHEAD_OUTPUT, "the measured run converted wrong"
    return usage.ru_minflt


def fewer_pages_with_the_data_read_ahead(context, process):
    process.wait(timeout=60)
    program = process.args[:-4]
    folder = os.path.join(context.tmp, "measured")
    os.mkdir(folder)
    with open(os.path.join(folder, "d.asb"), "wb") as handle:
        handle.write(AHEAD_DATA)
    os.mkfifo(os.path.join(folder, "d.fifo"))
    environment = context.environment({})
    # Only the copy of a file left alone for a while is trusted and indexed.
    wait_until_still(context.path("n.txt"))
    names = context.path("n.txt")
    ahead = pages_touched(program, folder, "d.asb", names, environment)
    whole = pages_touched(program, folder, "d.fifo", names, environment)
    least = INDEXED_LINES * 4 // 4096 // 4
    assert whole - ahead >= least, \
        "%d pages with the data read ahead, %d without" % (ahead, whole)


case(name="reads: a data file read ahead has only its codes indexed, and "
          "touches less memory than the same data through a FIFO",
     files={"d.asb": AHEAD_DATA}, setup=write_indexed_names,
     args=["out.cmd", "d.asb", "n.txt", "1"],
     drive=fewer_pages_with_the_data_read_ahead,
     after={"out.cmd": AHEAD_OUTPUT,
            "Fejl.lst": not_found(b"MISS", 3) +
            summary(b"D.ASB", b"N.TXT", b"OUT.CMD")},
     console=done(b"OUT.CMD"), timeout=60, needs=["linux-calls"])
