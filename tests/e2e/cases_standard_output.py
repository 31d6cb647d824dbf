"""End-to-end cases of an output named by the file the standard output
writes, or by a name that leads to a descriptor the program already holds
(/dev/stdout, /dev/stderr, /proc/self/fd/N, a link to one of them): such a
name is never moved aside, and the output goes through that descriptor from
where it stands, so a file behind the standard output holds the output lines
and then the completion line."""
import os

from messages import cannot_read, cannot_write, done
from table import case, lines

DATA = lines(b"H> K1 'x'", b"H> K2 'y'")
NAMES = lines(b"K1 en", b"K2 to")
OUTPUT = lines(b"H> en 'x'", b"H> to 'y'")
INPUTS = {"d.asb": DATA, "n.txt": NAMES}
PREFIX = "output to the standard output: "
EARLIER = lines(b"earlier")


def standard_output_to(target, append=False):
    redirect = ">>" if append else ">"
    return lambda context, command: [
        "sh", "-c", 'exec "$@" %s%s' % (redirect, target), "sh"] + command


# The file the standard output writes, named as it is: both programs.  With
# ">>" the earlier lines stay before the output.
for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    for how, append, before in [("", False, b""),
                                (", appended to", True, EARLIER)]:
        files = dict(INPUTS, **({"ud.cmd": before} if append else {}))
        case(name=PREFIX + "the output is the file the standard "
                  "output writes%s, %s" % (how, mode),
             files=files, args=["ud.cmd", "d.asb", "n.txt"] + overwrite,
             wrap=standard_output_to("ud.cmd", append),
             after={"ud.cmd": before + OUTPUT + done(b"UD.CMD")})

# The output's lines pass on as they end: a completion line longer than a
# block would otherwise come between its blocks.
LONG_NAME = "u" * 120 + ".cmd"
MANY = b"".join(b"H> K%d '%d'\r\n" % (1 + i % 2, i) for i in range(40))
case(name=PREFIX + "a completion line longer than a "
          "block comes after every output line",
     files={"d.asb": MANY, "n.txt": NAMES}, args=[LONG_NAME, "d.asb", "n.txt"],
     wrap=standard_output_to(LONG_NAME),
     after={LONG_NAME: b"".join(b"H> %s '%d'\r\n" % ([b"en", b"to"][i % 2], i)
                                for i in range(40)) +
            done(LONG_NAME.upper().encode())})


# Names that lead to the standard output through /proc; a link in the
# folder to /dev/stdout is left a link.
def link_to_stdout(context):
    os.symlink("/dev/stdout", context.path("to-stdout"))


for name, shown in [("/proc/self/fd/1", b"/PROC/SELF/FD/1"),
                    ("/dev/fd/1", b"/DEV/FD/1"),
                    ("to-stdout", b"TO-STDOUT")]:
    link = {"setup": link_to_stdout} if name == "to-stdout" else {}
    for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
        case(name=PREFIX + "%s on a file, %s"
             % (name, mode),
             files=INPUTS, args=[name, "d.asb", "n.txt"] + overwrite,
             wrap=standard_output_to("result.cmd"),
             after={"result.cmd": OUTPUT + done(shown)}, needs=["linux"],
             **link)

case(name=PREFIX + "to-stdout on a pipe",
     files=INPUTS, setup=link_to_stdout, args=["to-stdout", "d.asb", "n.txt"],
     console=OUTPUT + done(b"TO-STDOUT"), needs=["linux"])


# /dev/stdout itself is a link of the system's /dev: the run gets a /dev of
# its own in a mount namespace of its own, in which a rename could do no
# harm, and lists it after the run.
PRIVATE_DEV = (
    'mount -t tmpfs -o size=64k,mode=755 konvtal-dev /dev &&'
    ' ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout &&'
    ' mknod -m 666 /dev/null c 1 3 || exit 99;'
    ' "$@" >result.cmd; status=$?;'
    ' { ls -A /dev; readlink /dev/stdout; } >dev-after; exit $status')


def in_private_dev(context, command):
    return ["unshare", "-m", "sh", "-c", PRIVATE_DEV, "sh"] + command


for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    case(name=PREFIX + "/dev/stdout is written, never moved, %s" % mode,
         files=INPUTS, args=["/dev/stdout", "d.asb", "n.txt"] + overwrite,
         wrap=in_private_dev,
         after={"result.cmd": OUTPUT + done(b"/DEV/STDOUT"),
                "dev-after": b"fd\nnull\nstdout\n/proc/self/fd/1\n"},
         needs=["linux", "root", "mount-namespace"])


# Another descriptor the program holds: the link to it is not moved aside,
# and the file behind it is written as the name leads to it.
case(name=PREFIX + "a link to another descriptor the run holds is "
          "not moved aside",
     files=INPUTS,
     setup=lambda context: os.symlink(
         "/proc/self/fd/3", context.path("held")),
     args=["held", "d.asb", "n.txt"],
     wrap=lambda context, command: [
         "sh", "-c", 'exec "$@" 3>held.txt', "sh"] + command,
     after={"held.txt": OUTPUT}, console=done(b"HELD"), needs=["linux"])

# Other descriptors the run was given, named through /proc, /dev/fd or a
# link to /dev/stderr: the output goes through the descriptor, after what
# it has written (">>"), and the file behind it is neither emptied nor moved
# aside, in either mode.
DESCRIPTOR = "output to a descriptor: "


def descriptor_to(number, redirect, target):
    return lambda context, command: [
        "sh", "-c", 'exec "$@" %d%s%s' % (number, redirect, target),
        "sh"] + command


def link_to_stderr(context):
    os.symlink("/dev/stderr", context.path("to-stderr"))


for name, shown, number, target in [
        ("/proc/self/fd/2", b"/PROC/SELF/FD/2", 2, "log.txt"),
        ("to-stderr", b"TO-STDERR", 2, "log.txt"),
        ("/dev/fd/3", b"/DEV/FD/3", 3, "ud.cmd"),
        ("/proc/self/fd/3", b"/PROC/SELF/FD/3", 3, "ud.cmd")]:
    link = {"setup": link_to_stderr} if name == "to-stderr" else {}
    for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
        case(name=DESCRIPTOR + "%s appending to %s, %s"
             % (name, target, mode),
             files=dict(INPUTS, **{target: EARLIER}),
             args=[name, "d.asb", "n.txt"] + overwrite,
             wrap=descriptor_to(number, ">>", target),
             after={target: EARLIER + OUTPUT}, console=done(shown),
             needs=["linux"], **link)

# A descriptor open for reading and writing (a shell's "<>") empties
# nothing when it is opened: the output takes the file alone, as an open of
# its name would, never over the first bytes of what was there.  The same
# for the file the standard output writes.  Windows has no /dev/fd or
# /proc/self/fd, and cmd no "<>".
LONGER = lines(*[b"an earlier line, longer than the whole output"] * 3)
for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    for name, shown, number in [("/dev/fd/3", b"/DEV/FD/3", 3),
                                ("/proc/self/fd/3", b"/PROC/SELF/FD/3", 3),
                                ("ud.cmd", b"UD.CMD", 1)]:
        title = (PREFIX + "the file the standard output writes," if number == 1
                 else DESCRIPTOR + name)
        case(name=title + " open for reading and writing over a longer "
                  "file, %s" % mode,
             files=dict(INPUTS, **{"ud.cmd": LONGER}),
             args=[name, "d.asb", "n.txt"] + overwrite,
             wrap=descriptor_to(number, "<>", "ud.cmd"),
             after={"ud.cmd": OUTPUT + (done(shown) if number == 1 else b"")},
             console=b"" if number == 1 else done(shown), needs=["linux"])

# A descriptor open for reading only cannot take the output, and the file
# behind it is not opened anew for writing.
for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    case(name=DESCRIPTOR + "/dev/fd/3 open for reading only cannot be "
              "written, " + mode,
         files=dict(INPUTS, **{"ud.cmd": EARLIER}),
         args=["/dev/fd/3", "d.asb", "n.txt"] + overwrite,
         wrap=descriptor_to(3, "<", "ud.cmd"),
         after={"Fejl.lst": cannot_write(b"/DEV/FD/3")}, needs=["linux"])

# The standard output is the data file: the output that goes through it is
# the data file too, so the data file cannot be read, and it stays whole.
case(name=PREFIX + "the standard output is the data file, named "
          "/proc/self/fd/1",
     files=INPUTS, args=["/proc/self/fd/1", "d.asb", "n.txt", "1"],
     wrap=standard_output_to("d.asb", append=True),
     after={"Fejl.lst": cannot_read(b"D.ASB")}, needs=["linux"])

# The file the standard output writes, appended to, named as an input too:
# the output goes through the standard output, and that file cannot be read
# then, or the run would read the lines it appends without end.  Both
# programs: Windows shares the handle of ">>" with the program.
for mode, overwrite in [("backup mode", []), ("OVERWRITE 1", ["1"])]:
    for role, arguments in [("data file", ["ud.cmd", "ud.cmd", "n.txt"]),
                            ("name file", ["ud.cmd", "d.asb", "ud.cmd"])]:
        case(name=PREFIX + "the file the standard output appends to is the "
                  "%s too, %s" % (role, mode),
             files=dict(INPUTS, **{"ud.cmd": DATA}),
             args=arguments + overwrite,
             wrap=standard_output_to("ud.cmd", append=True),
             after={"Fejl.lst": cannot_read(b"UD.CMD")})
