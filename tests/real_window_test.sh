#!/bin/sh
# Runs the built program on a virtual X server of the test's own and uses it
# as a user would. The window appears titled Form1 with a 312 x 117 client
# area and the program's icon in both sizes; a real mouse click at the
# button's centre changes what the result label shows; asking the window to
# close, as a window manager would, ends the program with exit code 0.
# With CLICKS the button is clicked that many times in all before the window
# closes: built with the sanitizers, the program then shows at its exit that
# a long session leaks nothing, LeakSanitizer turning any leak into a
# non-zero exit code.
# With ENDING "destroy", another client destroys the window instead, as
# `xdotool windowclose` does, and the program must end with 0 as on a close
# rather than run on without a window.
# Usage: real_window_test.sh SERIES-SUM SEND-WINDOW-CLOSE [CLICKS [ENDING]]
set -eu
program=$1
send_window_close=$2
clicks=${3:-1}
ending=${4:-close}
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool xwininfo xprop import convert
skip_if_missing

cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
}
# Each step needs the one before it, so the first failure ends the test, with
# what the program said.
die() {
  echo "FAIL: $*" >&2
  echo "The program's standard error:" >&2
  cat "$work/Form1.err" >&2
  exit 1
}

start_virtual_display
# open_window reports a window that never appears or is never painted.
open_window Form1 QT_QPA_PLATFORM=xcb || exit 1
title=$(xdotool getwindowname "$window")
[ "$title" = Form1 ] || die "the window is titled '$title'"
# With no window manager the window is the client area itself.
size=$(xwininfo -id "$window" | awk '/Width:/ { width = $2 } /Height:/ { height = $2 }
                                     END { print width "x" height }')
[ "$size" = 312x117 ] || die "the client area is $size"
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
[ "$icons" = "Icon (16 x 16) Icon (32 x 32) " ] || die "the window's icons are: $icons"

label=97x41+96+40
before=$(settled_pixels "$window" "$label") || die "the result label never settled before the click"
xdotool mousemove --window "$window" 256 56 click 1
wait_for_change "$window" "$label" "$before" || die "the result label did not change after the click"
after=$(settled_pixels "$window" "$label") || die "the result label never settled after the click"
if [ "$clicks" -gt 1 ]; then
  xdotool click --repeat "$((clicks - 1))" --delay 1 1
  # A round trip to the server after the clicks: the program has them all
  # queued before the request to close arrives.
  xdotool getmouselocation >/dev/null
  [ "$(window_pixels "$window" "$label" | cksum)" = "$after" ] ||
    die "the result label changed on a later click"
fi

case "$ending" in
  close) "$send_window_close" "$window" || die "could not ask the window to close" ;;
  destroy) xdotool windowclose "$window" || die "could not destroy the window" ;;
esac
wait_for_exit "$program_pid" || die "the program did not end when its window went ($ending)"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || die "the program ended with exit code $status"
echo "ok: Form1 opened at $size, $clicks click(s) gave the result, the window's end ($ending) ended the run with 0"
