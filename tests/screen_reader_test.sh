#!/bin/sh
# The program as a screen reader meets it, over AT-SPI on a session bus of
# the test's own: a frame named Form1, as an application's main window is,
# with the heading, the result and the button inside it, and the button's
# Press action showing the sum.
# Usage: screen_reader_test.sh SERIES-SUM
set -eu
program=$1
here=$(dirname "$0")
. "$here/shell_test_support.sh"
. "$here/../scripts/virtual-display.sh"
need_commands Xvfb dbus-daemon python3
need pyatspi /usr/bin/python3 -c 'import pyatspi'
need at-spi-bus-launcher test -x /usr/libexec/at-spi-bus-launcher
skip_if_missing

bus="unix:path=$work/bus"
# The bus starts the accessibility bus and its registry for the program, and
# they outlive it: each process of this session has the bus's address, unique
# to the test, in its environment, which this shell does not.
session_processes() {
  for environment in /proc/[0-9]*/environ; do
    if grep -qsF "$bus" "$environment"; then
      pid=${environment#/proc/}
      echo "${pid%/environ}"
    fi
  done
}
cleanup() {
  for pid in $(session_processes); do kill "$pid" 2>/dev/null || true; done
  stop_virtual_display
}
start_virtual_display
# The programs the test starts on the bus, and the bus itself, meet the
# test frame's session with this bus.
session() {
  env DBUS_SESSION_BUS_ADDRESS="$bus" "$@"
}
session dbus-daemon --session --fork --address="$bus"

# Qt's bridge speaks AT-SPI only once a screen reader asks for it, or when
# told to always.
session QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" 2>"$work/err" &

cat >"$work/expected" <<'END'
ROLE_FRAME 'Form1'
  ROLE_LABEL 'Сумма бесконечного ряда'
  ROLE_LABEL ''
  ROLE_PUSH_BUTTON 'Вычислить'
actions: Press SetFocus
after Press: -00.77611   7
END
status=0
session timeout 120 /usr/bin/python3 "$here/screen_reader_probe.py" series-sum >"$work/found" || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$work/expected" "$work/found"; then
  record_failure "a screen reader found, with status $status:"
  diff "$work/expected" "$work/found" >&2 || true
  echo "The program's standard error:" >&2
  cat "$work/err" >&2
else
  echo "ok: a screen reader finds the frame Form1, its three controls, and the sum after Press"
fi
exit_if_failed
