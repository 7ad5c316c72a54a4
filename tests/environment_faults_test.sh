#!/bin/sh
# The built program in sessions that cannot show its window as designed, each
# under a virtual X server of the test's own. Where the window cannot be
# shown, the program says why in one line on the standard error stream and
# exits with 1, neither hanging nor crashing:
#   - an X server that accepts connections and never answers them (stopped);
#   - a font configuration that leads to no font at all, where every caption
#     would be drawn as empty boxes.
# A session with no font configuration at all is not such a case: fontconfig
# then reads the system's font directory by itself, so the window must open
# and look exactly as it does with the system's configuration.
# (No display at all, and a display that nothing serves: no_display_test.sh.)
# Usage: environment_faults_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"

program_pid=""
stopped_server=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  # A stopped server would not act on the signal that ends it.
  if [ -n "$stopped_server" ]; then kill -CONT "$stopped_server" 2>/dev/null || true; fi
  stop_virtual_display
}
# Qt warns on every start without a runtime directory; the tests read the
# program's own lines only.
mkdir -m 700 "$work/runtime"
mkdir "$work/cache" "$work/empty"

# run_program VARIABLE=VALUE...: runs the program to its end on the virtual
# display with the given variables, and sets status to its exit status.
run_program() {
  status=0
  timeout 60 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" "$@" \
    "$program" >"$work/out" 2>"$work/err" || status=$?
}

start_virtual_display

kill -STOP "$virtual_display_pid"
stopped_server=$virtual_display_pid
run_program DISPLAY="$DISPLAY"
kill -CONT "$stopped_server"
stopped_server=""
expect_refusal "an X server that does not answer" "does not answer"

# Fontconfig reads this file instead of the system's, and it names no font
# directory.
cat >"$work/no-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig></fontconfig>
EOF
run_program DISPLAY="$DISPLAY" FONTCONFIG_FILE="$work/no-fonts.conf"
expect_refusal "a font configuration with no fonts" "no font found"

# window_after_start NAME VARIABLE=VALUE...: starts the program with the given
# variables, waits for its window and saves a picture of it as NAME.rgb.
window_after_start() {
  name=$1
  shift
  env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" \
    QT_QPA_PLATFORM=xcb "$@" "$program" 2>"$work/$name.err" &
  program_pid=$!
  window=$(wait_for_window Form1) || true
  if [ -z "$window" ]; then
    fail "$name: no window titled Form1 appeared; standard error:"
    cat "$work/$name.err" >&2
  else
    wait_for_pixel "$window" 2 2 "128 0 128" || fail "$name: the window was never painted"
    window_pixels "$window" 312x117+0+0 >"$work/$name.rgb"
  fi
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

window_after_start system
window_after_start unconfigured FONTCONFIG_FILE=/nonexistent FONTCONFIG_PATH="$work/empty"
if [ -s "$work/system.rgb" ] && [ -s "$work/unconfigured.rgb" ]; then
  if cmp -s "$work/system.rgb" "$work/unconfigured.rgb"; then
    echo "ok: no font configuration: the window opens as it does with the system's"
  else
    fail "no font configuration: the window looks different from the system's"
  fi
fi

exit_if_failed
