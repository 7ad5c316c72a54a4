#!/bin/sh
# The program's command line, with no display anywhere: each row of the table
# runs the program with its arguments and checks the exit code, the standard
# output and the standard error stream. --help and --version answer without a
# display, an option or argument the program does not take ends with 2, one
# line that says so and the usage, before any window could open (without a
# display the program would otherwise end with 1); an answer that cannot be
# written ends with 1 and a line that says why. Then Qt's own options
# reach Qt: the desktop probe (the program as its main starts it) under
# -platform, -display, -style and -reverse, with no DISPLAY set and
# QT_QPA_PLATFORM naming a platform that does not exist, over which -platform
# wins; the display is a virtual X server of the test's own.
# Usage: command_line_test.sh SERIES-SUM DESKTOP-PROBE
set -eu
program=$1
probe=$2
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb
skip_if_missing
cleanup() { stop_virtual_display; }

usage_line='^Usage: series-sum \[options\]$'
# ARGUMENTS | EXIT CODE | FIRST LINE OF STANDARD OUTPUT | FIRST LINE OF STANDARD ERROR
# (a pattern; empty means the stream stays empty)
while IFS='|' read -r arguments code out_line err_line; do
  status=0
  # shellcheck disable=SC2086 # the arguments are split as a shell would
  timeout 20 "$program" $arguments >"$work/out" 2>"$work/err" || status=$?
  what="series-sum $arguments"
  [ "$status" -eq "$code" ] || record_failure "$what: exit code $status, not $code"
  for stream in out err; do
    if [ "$stream" = out ]; then pattern=$out_line; else pattern=$err_line; fi
    if [ -z "$pattern" ]; then
      [ -s "$work/$stream" ] && record_failure "$what: the std$stream is not empty: $(cat "$work/$stream")"
    else
      head -n 1 "$work/$stream" | grep -q -- "$pattern" ||
        record_failure "$what: the std$stream begins '$(head -n 1 "$work/$stream")', not /$pattern/"
    fi
  done
  # After the one line of the refusal, the usage.
  if [ "$code" -eq 2 ]; then
    [ "$(sed -n 2p "$work/err" | grep -c -- "$usage_line")" -eq 1 ] ||
      record_failure "$what: the second line of the stderr is not the usage: $(cat "$work/err")"
    grep -q -- '--version' "$work/err" || record_failure "$what: the usage lists no --version"
  fi
done <<'EOF_TABLE'
--help|0|^Usage: series-sum \[options\]$|
-h|0|^Usage: series-sum \[options\]$|
--version|0|^series-sum 1\.00$|
-v|0|^series-sum 1\.00$|
-style fusion --version|0|^series-sum 1\.00$|
--bogus|2||^series-sum: Unknown option 'bogus'\.$
-x|2||^series-sum: Unknown option 'x'\.$
-style|2||^series-sum: Missing value after '-style'\.$
extra|2||^series-sum: Unexpected argument 'extra'\.$
EOF_TABLE
# An answer that cannot be written, on a full disk or to a closed stream,
# is one line on the standard error stream and 1, as for other command-line
# tools. ARGUMENTS | STANDARD OUTPUT | END OF THE LINE
while IFS='|' read -r arguments output cause; do
  status=0
  if [ "$output" = closed ]; then
    timeout 20 "$program" "$arguments" >&- 2>"$work/err" || status=$?
  else
    timeout 20 "$program" "$arguments" >/dev/full 2>"$work/err" || status=$?
  fi
  what="series-sum $arguments with the standard output $output"
  if [ "$status" -ne 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -q "^series-sum: cannot write to the standard output: $cause\$" "$work/err"; then
    record_failure "$what: exit code $status, standard error: $(cat "$work/err")"
  fi
done <<'EOF_TABLE'
--version|full|No space left on device
--help|full|No space left on device
--version|closed|Bad file descriptor
--help|closed|Bad file descriptor
EOF_TABLE
# The version line is the whole output.
"$program" --version >"$work/out"
[ "$(cat "$work/out")" = "series-sum 1.00" ] || record_failure "--version prints: $(cat "$work/out")"

start_virtual_display
display=$DISPLAY
unset DISPLAY
status=0
QT_QPA_PLATFORM=bogus timeout 60 "$probe" -platform xcb -display "$display" -style windows \
  -reverse >"$work/probe" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || record_failure "the probe with Qt's options ended with $status: $(cat "$work/err")"
for line in "platform: xcb" "style: windows" "layout: right to left"; do
  grep -qx "$line" "$work/probe" ||
    record_failure "Qt's options did not reach Qt: no '$line' in: $(cat "$work/probe")"
done

exit_if_failed
echo "ok: the command line's table and Qt's own options"
