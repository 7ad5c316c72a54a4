#!/usr/bin/env python3
"""Runs a command as the child of a subreaper and lists what outlives it.

Usage: outliving_processes.py SURVIVORS-FILE COMMAND [ARGUMENT...]

Every process that the command forks, directly or through daemons that fork
again and leave their session, comes to this process when its own parent
ends (PR_SET_CHILD_SUBREAPER), so none escapes the count. Once the command
has ended, each such process still alive is written to SURVIVORS-FILE as
"PID NAME" on a line of its own, then killed. The standard streams are the
command's, and the exit status is the command's, or 128 plus the number of
the signal that ended it, as a shell gives it. SIGTERM and SIGINT are passed
on to the command.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    """The live processes whose parent is this one, but the command."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        # The name is in parentheses and may hold spaces.
        name = text[text.index("(") + 1 : text.rindex(")")]
        fields = text[text.rindex(")") + 2 :].split()
        if int(fields[1]) == os.getpid() and fields[0] != "Z":
            found[int(entry)] = name
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    survivors_file, command = sys.argv[1], sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"outliving_processes.py: prctl: {os.strerror(ctypes.get_errno())}")
    child = subprocess.Popen(command)
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda received, frame: child.send_signal(received))
    status = child.wait()
    survivors = {}
    # A survivor's own children come here as it is killed: a few rounds.
    for _ in range(10):
        reap()
        found = children()
        if not found:
            break
        survivors.update(found)
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)
    reap()
    with open(survivors_file, "w") as listing:
        for pid, name in sorted(survivors.items()):
            listing.write(f"{pid} {name}\n")
    sys.exit(128 - status if status < 0 else status)


main()
