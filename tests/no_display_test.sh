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

# check DESCRIPTION VARIABLE=VALUE...: runs the program with only the given
# display variables set.
check() {
  description=$1
  shift
  status=0
  timeout 20 env "$@" "$program" >"$work/out" 2>"$work/err" || status=$?
  expect_refusal "$description" display
}

check "no display variable"
check "an X display nothing serves" DISPLAY=":$number"
check "the same, with the xcb platform asked for" DISPLAY=":$number" QT_QPA_PLATFORM=xcb
check "a Wayland display nothing serves" WAYLAND_DISPLAY=nothing-serves-this \
  XDG_RUNTIME_DIR="$work"

exit_if_failed
