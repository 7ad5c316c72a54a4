#!/bin/sh
# Runs the program under a Wayland compositor of the test's own: Weston with
# its headless backend, in a private runtime directory, with Qt's Wayland
# platform. The program as its main starts it (the desktop probe) shows Form1,
# a click on the button shows the sum, and closing the window ends the run
# with 0. The real executable, watched through the protocol it speaks, gives
# its window the title Form1 and the desktop entry's id as app id, by which
# the desktop shows the entry's name and icon, and a frame around the client
# area; the compositor puts the window on its output; once painted, the
# program waits, and ends when terminated.
# Usage: wayland_window_test.sh SERIES-SUM DESKTOP-PROBE DESKTOP-ENTRY
set -eu
program=$1
probe=$2
id=$(basename "$3" .desktop)
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands weston
skip_if_missing

weston_pid=""
program_pid=""
cleanup() {
  for pid in $program_pid $weston_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $program_pid $weston_pid; do wait "$pid" 2>/dev/null || true; done
}

# Only this test's clients can reach the compositor, in the private runtime
# directory the test frame gives every test.
WAYLAND_DISPLAY=wayland-test
export WAYLAND_DISPLAY

weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
  --log="$work/weston-log" >/dev/null 2>&1 &
weston_pid=$!
# Weston makes its socket as it starts listening on it.
wait_for_server Weston "$weston_pid" "$work/weston-log" \
  test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || exit 1

# The probe's run is the one whose exit LeakSanitizer checks under the
# sanitizers, so it goes without Qt's EGL set-up, which the program, painting
# in software, needs only for Qt 6.4 (Debian 12) to draw the window's frame;
# Qt 6.8 (Debian 13) draws it in shared memory as well. Mesa's drivers,
# which that set-up loads, keep a table of the processor's caches in a static
# on AMD Zen processors and never free it; Qt unloads the driver at exit, and
# the table is then reported as a leak from a module no longer there. The run
# of the real executable below keeps Qt's default and shows the frame.
status=0
QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none QT_QPA_PLATFORM=wayland timeout 60 "$probe" \
  >"$work/probe" 2>"$work/probe-errors" || status=$?
[ "$status" -eq 0 ] || record_failure "the probe ended with $status"
for line in "platform: wayland" "desktop file: $id" "result: -00.77611   7"; do
  grep -qx "$line" "$work/probe" || record_failure "the probe did not report '$line'"
done
if [ "$failures" -ne 0 ]; then
  echo "The probe wrote:" >&2
  cat "$work/probe" "$work/probe-errors" >&2
  exit 1
fi

# libwayland logs every request and event on the standard error stream, each
# object as its interface and number: interface@number up to libwayland 1.22
# (Debian 12), interface#number from 1.23 (Debian 13).
n='[@#][0-9]*'
WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$program" 2>"$work/protocol" &
program_pid=$!
# wait_while_running COMMAND...: waits, thirty seconds at the most, for
# COMMAND to succeed, and stops waiting if the program ends; returns 1 if
# COMMAND never did.
wait_while_running() {
  retry_while_running "$program_pid" 300 0.1 "$@"
}
# The toplevel's surface, then the compositor's word that it is on an output.
on_output() {
  surface=$(sed -n "s/.*get_xdg_surface(new id xdg_surface$n, wl_surface\\($n\\)).*/\\1/p" \
    "$work/protocol" | head -n 1)
  [ -n "$surface" ] && grep -q "wl_surface$surface\\.enter(wl_output$n)" "$work/protocol"
}
wait_while_running on_output || record_failure "the window never reached the compositor's output"
grep -q "xdg_toplevel$n\\.set_title(\"Form1\")" "$work/protocol" ||
  record_failure "the window is not titled Form1"
# Compositors such as Weston and GNOME's leave the frame to the client, and
# Qt then draws it inside the window's surface: the window's geometry is the
# 312 x 117 client area with the frame around it.
geometry=$(sed -n "s/.*xdg_surface$n\\.set_window_geometry(\\([^)]*\\)).*/\\1/p" "$work/protocol" |
  tail -n 1)
case "$geometry" in
  "0, 0, 312, 117" | "") record_failure "the window has no frame: its geometry is '$geometry'" ;;
  *) ;;
esac
grep -q "xdg_toplevel$n\\.set_app_id(\"$id\")" "$work/protocol" ||
  record_failure "the window's app id is not $id: $(grep -o 'set_app_id([^)]*)' "$work/protocol")"

# Once the window has its first frame, the program waits in its event loop.
painted() {
  grep -q "wl_surface$surface\\.attach(wl_buffer$n," "$work/protocol"
}
wait_while_running painted || record_failure "the window was never painted"
if kill -0 "$program_pid" 2>/dev/null; then
  kill -TERM "$program_pid"
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  # Ended by the signal itself, not by a crash on the way.
  [ "$status" -eq 143 ] || record_failure "the program ended with $status when terminated"
else
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  record_failure "the program ended by itself, with $status"
fi
if [ "$failures" -ne 0 ]; then
  echo "Its messages, without the protocol:" >&2
  grep -v '^\[' "$work/protocol" >&2 || true
  exit 1
fi
echo "ok: under Wayland the click showed the sum, the window is Form1 with app id $id"
