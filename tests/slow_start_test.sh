#!/bin/sh
# A start that works opens its window, however long it takes: the start is
# refused only where nothing gets anywhere for ten seconds (the stalls of
# environment_faults_test.sh), never for work that takes long or a process
# that was stopped, or an X display that answers late. And a window that the window manager has taken, open
# but minimised or on another workspace, is a started window: the program
# runs on, as a bare Qt window does. One row each below, all under a virtual
# X server of the test's own.
# Usage: slow_start_test.sh SERIES-SUM ADDRESS-SANITIZER
# ADDRESS-SANITIZER is ON where the program is built with it.
set -eu
program=$1
address_sanitizer=$2
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool xprop openbox taskset fc-list python3
skip_if_missing

pids=""
busy_pid=""
openbox_pid=""
proxy_pid=""
cleanup() {
  for pid in $pids $busy_pid $openbox_pid $proxy_pid; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  stop_virtual_display
}
start_virtual_display

# start NAME VARIABLE=VALUE...: starts the program with the given variables,
# and the words of $arguments as its arguments, with its standard error
# stream in NAME.err, and sets pid. It runs in a session of its own, as the
# rows below stop it (scripts/virtual-display.sh says why).
arguments=""
start() {
  name=$1
  shift
  # shellcheck disable=SC2086 # the arguments split as a shell would
  setsid env XDG_CACHE_HOME="$work/cache-$name" QT_QPA_PLATFORM=xcb "$@" "$program" $arguments \
    >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  pids="$pids $pid"
}

# window_of PID [--onlyvisible]: waits, SECONDS at the most, for a window of
# the process titled Form1, and prints its id. The process is told by the
# window's _NET_WM_PID, which Qt sets, and which xdotool's own --pid does
# not always read for a window still being made.
window_of() {
  retry $((seconds * 10)) 0.1 find_window_of "$@" && echo "$found_window"
}
find_window_of() {
  for found_window in $(xdotool search ${2:-} --name '^Form1$' 2>/dev/null); do
    [ "$(xprop -id "$found_window" _NET_WM_PID 2>/dev/null | sed 's/.* = //')" = "$1" ] &&
      return
  done
  return 1
}

# fate_of PID: what became of the program that showed no window, for the
# failure's line, in fate: how it ended, or that it still runs, with what
# it was doing in $work/fate, and the states of the display servers it may
# have talked to. (It waits for the process, and so runs in this shell.)
fate_of() {
  : >"$work/fate"
  if has_ended "$1"; then
    fate=0
    wait "$1" || fate=$?
    if [ "$fate" -gt 128 ]; then
      fate="the program was ended by signal $((fate - 128)) ($(kill -l $((fate - 128))))"
    else
      fate="the program ended with exit code $fate"
    fi
  else
    fate="the program still runs"
    describe_processes "$1" >"$work/fate" 2>&1
  fi
  fate="$fate; the test's Xvfb is $(process_state "$virtual_display_pid")${proxy_pid:+, the proxy $(process_state "$proxy_pid")}"
}

# expect_started DESCRIPTION PID [--onlyvisible]: the process made its
# window and, ten seconds and more after the start began, still runs, with
# nothing on the standard error stream.
expect_started() {
  window=$(window_of "$2" "${3:-}") || true
  if [ -z "$window" ]; then
    fate_of "$2"
    record_failure "$1: no window appeared; $fate; standard error:"
    cat "$work/$name.err" "$work/fate" >&2
    cat "$work/$name.log" >&2 2>/dev/null || true
  elif has_ended "$2"; then
    record_failure "$1: the window appeared, but the program ended; standard error:"
    cat "$work/$name.err" >&2
  elif [ -s "$work/$name.err" ]; then
    record_failure "$1: the window appeared, but the program wrote:"
    cat "$work/$name.err" >&2
  else
    echo "ok: $1"
  fi
}

# An X display that holds back its answers for twelve seconds, busy all the
# while, as a server short of processors or painting a large screen is: the
# program waits on a party that works, and opens its window. It runs beside
# the stopped rows below.
python3 "$(dirname "$0")/slow_display_proxy.py" "${DISPLAY#:}" 12 "$work/proxy-number" &
proxy_pid=$!
if retry_while_running "$proxy_pid" 100 0.1 grep -qs '^[0-9][0-9]*$' "$work/proxy-number"; then
  start slow-display DISPLAY=":$(cat "$work/proxy-number")"
  slow_display_pid=$pid
  slow_display_started=$(date +%s%N)
else
  record_failure "the proxy for a display that answers late did not start"
  slow_display_pid=""
fi

# A process stopped for eleven seconds at three moments of its start, all
# three at once: each goes on when continued, and opens its window.
seconds=40
for delay in 30 50 70; do
  started=$(date +%s%N)
  start "stopped-$delay"
  echo "$pid" >"$work/stopped-$delay.pid"
  # Each step's outcome goes to the row's log, which a failure shows.
  (
    sleep "0.0$delay"
    kill -STOP "$pid" || exit
    echo "stopped at $(milliseconds_since "$started") ms"
    sleep 11
    echo "continued at $(milliseconds_since "$started") ms; it was $(process_state "$pid")"
    kill -CONT "$pid"
  ) >"$work/stopped-$delay.log" 2>&1 &
done
sleep 11.2
for delay in 30 50 70; do
  name="stopped-$delay"
  expect_started "stopped for 11 s at $delay ms into the start" "$(cat "$work/$name.pid")" \
    --onlyvisible
done
if [ -n "$slow_display_pid" ]; then
  name=slow-display
  expect_started "an X display that answers only after 12 s, working all the while" \
    "$slow_display_pid" --onlyvisible
  echo "   (the window appeared after $((($(date +%s%N) - slow_display_started) / 1000000)) ms)"
fi
kill "$proxy_pid"
proxy_pid=""

# A first scan of some 8,000 font faces, with the program on one processor
# beside a busy loop: the links in sixty folders to each of the system's
# font files make faces that fontconfig reads and caches anew. It takes half
# a minute or so. Under AddressSanitizer, with the full stacks that the
# script tests take, the scan is some twenty times slower, and a tenth of
# the folders makes a start as far beyond the ten seconds of a stall.
folder_count=60
[ "$address_sanitizer" = ON ] && folder_count=6
mkdir "$work/fonts"
fc-list -f '%{file}\n' | sort -u >"$work/font-files"
folders=""
# One ln for each folder: a process for each link would take half a minute
# of a processor before the row starts.
for folder in $(seq "$folder_count"); do
  mkdir "$work/fonts/$folder"
  xargs -d '\n' ln -s -t "$work/fonts/$folder" <"$work/font-files"
  folders="$folders<dir>$work/fonts/$folder</dir>"
done
cat >"$work/many-fonts.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>$folders<cachedir>$work/many-fonts-cache</cachedir></fontconfig>
END
faces=$(($(wc -l <"$work/font-files") * folder_count))
processor=$(taskset -pc $$ | sed 's/.*: //; s/,.*//; s/-.*//')
taskset -c "$processor" sh -c 'while :; do :; done' &
busy_pid=$!
seconds=600
start many-fonts FONTCONFIG_FILE="$work/many-fonts.conf"
started=$(date +%s)
# taskset takes the running process and its threads to come.
taskset -a -p -c "$processor" "$pid" >/dev/null
expect_started "a first scan of $faces font files on one processor beside a busy loop" \
  "$pid" --onlyvisible
echo "   (the window appeared after $(($(date +%s) - started)) s)"
kill "$busy_pid"
busy_pid=""

# Openbox, with rules that open the window minimised, and on the second
# workspace.
cat >"$work/openbox.xml" <<END
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>2</number></desktops>
  <applications>
    <application name="series-sum-minimised"><iconic>yes</iconic></application>
    <application name="series-sum-elsewhere"><desktop>2</desktop></application>
  </applications>
</openbox_config>
END
# Openbox keeps its log and sessions under the XDG cache folder: the test's
# own, not the user's.
XDG_CACHE_HOME="$work/openbox-cache" XDG_CONFIG_HOME="$work/openbox-config" \
  XDG_DATA_HOME="$work/openbox-data" openbox --config-file "$work/openbox.xml" \
  >"$work/openbox.log" 2>&1 &
openbox_pid=$!
if ! wait_for_server Openbox "$openbox_pid" "$work/openbox.log" \
  sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
  record_failure "openbox did not start"
fi
seconds=20
# The two rows run side by side, each started under a name that a rule of
# the window manager's matches. Each window is waited for, then both
# programs are left for more than the ten seconds of a start.
arguments="-name series-sum-minimised"
start minimised
minimised_pid=$pid
arguments="-name series-sum-elsewhere"
start elsewhere
elsewhere_pid=$pid
window_of "$minimised_pid" >/dev/null || true
window_of "$elsewhere_pid" >/dev/null || true
sleep 11
# expect_taken NAME PID DESCRIPTION PROPERTY VALUE: the window of the
# process has the property as the window manager set it, and the program
# runs on past the ten seconds of a start.
expect_taken() {
  name=$1
  expect_started "$3" "$2"
  if [ -n "$window" ] && ! xprop -id "$window" "$4" | grep -q "$5"; then
    record_failure "$3: the window manager did not set $4 to $5: $(xprop -id "$window" "$4")"
  fi
  kill "$2"
}
expect_taken minimised "$minimised_pid" "a window that the window manager opens minimised" \
  WM_STATE Iconic
expect_taken elsewhere "$elsewhere_pid" \
  "a window that the window manager opens on the second workspace" _NET_WM_DESKTOP "= 1"

exit_if_failed
