"""End-to-end cases on a FUSE file system: sshfs over a local sftp-server,
no ssh daemon involved.  The files lie in served/, the mount is remote/;
sshfs numbers its files by name, has no rename that refuses to replace, and
its times are the server's modification time, with no change time."""
import os
import re
import subprocess
import time

from messages import done, failure, io_error
from probes import SFTP_SERVER, wait_until_reading
from table import ABSENT, ANY, case, lines, write_fifo
from cases_name_file import (NEW_NAMES, OLD_NAMES, SEEN_FROM_NEXT_LINE,
                             change_between_lines, make_data_fifo, rewrite)


def mount_sshfs(context):
    """Serves served/ through a local sftp-server and mounts it on remote/
    with sshfs, its two ends joined by pipes."""
    os.makedirs(context.path("remote"), exist_ok=True)
    server = subprocess.Popen([SFTP_SERVER], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    client = subprocess.Popen(["sshfs", "-f", "-o", "passive",
                               ":" + context.path("served"),
                               context.path("remote")],
                              stdin=server.stdout, stdout=server.stdin)
    server.stdout.close()
    server.stdin.close()
    context.sshfs = (client, server)
    deadline = time.time() + 20
    while not os.path.ismount(context.path("remote")):
        if time.time() > deadline or client.poll() is not None:
            raise RuntimeError("sshfs did not mount remote/")
        time.sleep(0.05)


def seen_through_the_mount(files):
    """The files of served/ that the folder showed through remote/ before
    the run, gone from it once the run's teardown unmounts it."""
    return {"remote/" + name[len("served/"):]: ABSENT for name in files}


def unmount(context):
    """Unmounts remote/.  The kernel tells sshfs of the files a program
    closed as it ended a little later, and until then the mount is busy:
    the unmount is tried again for a few seconds."""
    deadline = time.time() + 10
    while True:
        result = subprocess.run(["fusermount3", "-u", context.path("remote")],
                                stderr=subprocess.PIPE)
        if result.returncode == 0:
            return
        if b"busy" not in result.stderr or time.time() > deadline:
            raise RuntimeError("fusermount3 -u failed: %r" % result.stderr)
        time.sleep(0.1)


def unmount_sshfs(context):
    unmount(context)
    for process in context.sshfs:
        process.wait(timeout=20)


# An earlier output on sshfs: renameat2 refuses RENAME_NOREPLACE there, so
# the backup links the new name and unlinks the old one, which the old
# name's own identity allows.  Each run must write its output; the earlier
# one lies under its backup name alone.
OLD_OUTPUT = lines(b"from before")
INPUTS = {"served/d.asb": lines(b"H> K1 'x'"), "served/n.txt": lines(b"K1 en")}
case(name="sshfs: the backup moves the earlier output, the output is written",
     files=dict(INPUTS, **{"served/ud.cmd": OLD_OUTPUT}),
     setup=mount_sshfs, teardown=unmount_sshfs,
     args=["remote/ud.cmd", "remote/d.asb", "remote/n.txt"],
     after={**seen_through_the_mount(INPUTS),
            "remote/ud.cmd": ABSENT, "served/ud.cmd": lines(b"H> en 'x'"),
            re.compile(r"served/ud\.cmd_[^/]+"): OLD_OUTPUT},
     console=done(b"REMOTE/UD.CMD"), needs=["linux", "sshfs"])


# sshfs's times are the server's modification time, which touch -r, cp -p
# and rsync -t put back: a copy of the name file kept there would serve the
# old names.  The file is an hour old, long past any doubt of its times.
def age_names_and_mount(context):
    an_hour_ago = time.time() - 3600
    os.utime(context.path("served/n.txt"), (an_hour_ago, an_hour_ago))
    make_data_fifo(context)
    mount_sshfs(context)


case(name="sshfs: a name file rewritten with its time put back is seen "
          "from the next data line",
     files={"served/n.txt": OLD_NAMES}, setup=age_names_and_mount,
     teardown=unmount_sshfs,
     args=["out.cmd", "d.asb", "remote/n.txt", "1"],
     drive=change_between_lines("remote/n.txt", True, False, rewrite(True)),
     after={"remote/n.txt": ABSENT, "d.asb": ANY, "served/n.txt": NEW_NAMES,
            "out.cmd": SEEN_FROM_NEXT_LINE},
     console=done(b"OUT.CMD"), timeout=30, needs=["proc", "sshfs"])


# The sftp server goes away while the program waits for its second data
# line: sshfs ends, and the next block of the output it writes there fails
# as a connection that is no longer there (ENOTCONN, which Linux numbers
# 107), reported with the Windows code of that meaning.
def server_dies_between_lines(context, process):
    client, server = context.sshfs
    with write_fifo(context, "d.asb", process) as fifo:
        fifo.write(b"H> K1 'first'\r\n")
        wait_until_reading(process.pid, context.path("n.txt"))
        server.kill()
        client.wait(timeout=20)
        fifo.write(b"".join(b"H> K1 'line %d'\r\n" % i for i in range(20)))


def unmount_sshfs_if_there(context):
    if os.path.ismount(context.path("remote")):
        unmount(context)
    for process in context.sshfs:
        process.wait(timeout=20)


case(name="sshfs: the server going away mid-run is reported as a lost "
          "connection",
     files={"n.txt": lines(b"K1 en"), "served/": None},
     setup=lambda context: (make_data_fifo(context), mount_sshfs(context)),
     teardown=unmount_sshfs_if_there, drive=server_dies_between_lines,
     args=["remote/out.cmd", "d.asb", "n.txt", "1"],
     after={"d.asb": ANY, "served/out.cmd": b""},
     console=failure(io_error(2250)), exit=1, needs=["linux", "sshfs"])
