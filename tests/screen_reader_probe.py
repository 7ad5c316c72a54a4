"""What a screen reader finds of the program, through AT-SPI: the
application named by the first argument, its window and the window's
children, one line each as "ROLE 'name'", the button's actions, and the
result label's name after the button's Press action. Waits for each, thirty
seconds at the most, and exits with 1 on a wait that runs out.

A role is written as the name of its value in AT-SPI's enumeration, such as
ROLE_PUSH_BUTTON, which stays as it is; the English name that getRoleName
gives is for people, and at-spi2-core renames roles there (push button up to
2.46, Debian 12; button in 2.56, Debian 13)."""
import sys
import time

import pyatspi


def role(accessible):
    return str(pyatspi.Role(int(accessible.getRole())))


def wait_for(what, find):
    deadline = time.monotonic() + 30
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            print(f"gave up waiting for {what}", file=sys.stderr)
            sys.exit(1)
        time.sleep(0.1)


def application():
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == sys.argv[1] and candidate.childCount > 0:
            return candidate
    return None


window = wait_for("the application's window", application)[0]
print(f"{role(window)} '{window.name}'")
for child in window:
    print(f"  {role(child)} '{child.name}'")
button = window[2]
actions = button.queryAction()
print("actions:", " ".join(actions.getName(i) for i in range(actions.nActions)))
actions.doAction(0)
result = window[1]
print("after Press:", wait_for("the result", lambda: result.name or None))
