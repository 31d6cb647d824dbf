"""Tells a run that wine ended before the program started apart from a run
of the program.

wine's loader can end a run with status 1 before it has loaded the program
at all: then nothing the run shows (its status, an empty console, the files
left as they were) is an outcome of the program, and it must not be taken
for one.  tests/e2e/wine-run keeps the errors that say so on standard error
(see there for the one seen: the user shared data that could not be
mapped), and a run that shows one is this kind of failure of its own,
which the table runs again.  The program writes nothing of its own to
standard error (only an output that is named so), and none of these words.
"""

# What wine writes on standard error when its loader ends the run before
# the program starts: its memory set-up failed before the program's image
# was mapped.
NOT_STARTED_SIGNS = [b"failed to map the shared user data"]


class NotStarted(Exception):
    """A run that wine ended before the program started; its message is
    wine's line that says so."""


def not_started(returncode, stderr):
    """wine's line from `stderr` (bytes) that shows a run ended with
    `returncode` before the program started, or None for a run of the
    program."""
    if returncode != 1:
        return None
    for line in (stderr or b"").splitlines():
        if any(sign in line for sign in NOT_STARTED_SIGNS):
            return line.decode(errors="replace").strip()
    return None


def check_started(result):
    """Raises NotStarted for a finished run (a CompletedProcess with its
    standard error) that wine ended before the program started."""
    line = not_started(result.returncode, result.stderr)
    if line:
        raise NotStarted(line)
