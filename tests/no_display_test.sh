#!/bin/sh
# Where no window can be shown, the program says so in one line on the
# standard error stream and exits with 1, rather than Qt aborting it: with no
# display set at all, with an X display that nothing serves (whether Qt picks
# X itself or is told to), and with a Wayland display that nothing serves.
# Usage: no_display_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"

# A display number with no server behind it: no socket and no lock file.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
  number=$((number + 1))
done

# Each start has only the display variables of its row set, and counts as
# hung after 20 s.
start_bound=20
refused "no display variable" display
refused "an X display nothing serves" display DISPLAY=":$number"
refused "the same, with the xcb platform asked for" display DISPLAY=":$number" QT_QPA_PLATFORM=xcb
refused "a Wayland display nothing serves" display WAYLAND_DISPLAY=nothing-serves-this \
  XDG_RUNTIME_DIR="$work"

exit_if_failed
