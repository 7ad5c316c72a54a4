#!/bin/sh
# The built program started as a careless user or a hostile desktop would
# start it: with standard streams closed or into pipes whose reader has
# gone, under a file size limit of 0, with Qt's warnings made fatal, on an X
# server at its client limit, with session buses that never answer at each
# form of address, with a display that stops while a refused start shuts
# down, with control characters in what a line quotes, and with no session
# bus at all. One row each, with the outcome it must have. Every run of the
# program goes through outliving_processes.py, and a row fails when any
# process that the program started, forked or not, outlives it.
# Usage: hostile_start_test.sh SERIES-SUM
set -eu
program=$1
here=$(dirname "$0")
. "$here/shell_test_support.sh"
. "$here/../scripts/virtual-display.sh"
# dbus-launch is what libdbus and GLib autolaunch a bus with, where the
# program would let them.
need_commands Xvfb xdotool import convert dbus-daemon dbus-launch python3 fc-match
skip_if_missing

guard="$here/outliving_processes.py"
background_pids=""
# Servers the test stops, which would not act on the signal that ends them.
stopped=""
cleanup() {
  for pid in $background_pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $stopped; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  if [ -s "$work/servers" ]; then
    while read -r pid; do
      kill -CONT "$pid" 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
    done <"$work/servers"
  fi
  stop_virtual_display
}
mkdir "$work/cache"
start_virtual_display

# extra_display ARGUMENT...: starts another Xvfb of the test's own, with these
# arguments, for a row that stops or fills it, and prints a directory with
# the server's display number in "number" and its process id in "pid".
extra_display() {
  directory=$(mktemp -d "$work/display.XXXXXX")
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset "$@" \
    3>"$directory/number" 2>"$directory/log" </dev/null >/dev/null &
  echo $! >"$directory/pid"
  echo $! >>"$work/servers"
  wait_for_server Xvfb "$(cat "$directory/pid")" "$directory/log" \
    grep -qs '^[0-9][0-9]*$' "$directory/number" || return 1
  echo "$directory"
}

# expect_no_survivors DESCRIPTION NAME: no process of the run NAME outlived it.
expect_no_survivors() {
  if [ -s "$work/$2.survivors" ]; then
    record_failure "$1: processes outlived the program:" "$(tr '\n' ';' <"$work/$2.survivors")"
  fi
}

# guarded NAME COMMAND...: runs COMMAND, the program or what starts it, to
# its end through the subreaper, with $work/out and $work/err as its output,
# its status in status, and what outlived it in NAME.survivors; run_limit,
# 60 unless set, is the seconds it may take.
guarded() {
  name=$1
  shift
  status=0
  timeout "${run_limit:-60}" env XDG_CACHE_HOME="$work/cache" python3 "$guard" "$work/$name.survivors" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
}

# refused DESCRIPTION PATTERN COMMAND...: the run must end in a refusal whose
# line matches PATTERN, and leave nothing running.
refused_row=0
refused() {
  description=$1
  pattern=$2
  shift 2
  refused_row=$((refused_row + 1))
  guarded "refused-$refused_row" "$@"
  expect_refusal "$description" "$pattern"
  expect_no_survivors "$description" "refused-$refused_row"
}

# font_configuration NAME ELEMENTS: writes a font configuration file of
# these elements, which fontconfig reads instead of the system's, and prints
# its name.
font_configuration() {
  cat >"$work/$1.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>$2<cachedir>$work/cache/$1</cachedir></fontconfig>
END
  echo "$work/$1.conf"
}
no_fonts=$(font_configuration no-fonts "")

# The shut-down after a refusal, on a display that stops while the fonts
# load: the refusal's line, and the end within the shut-down's limit of 10 s,
# not when the display comes back. It waits that long, so it runs beside the
# other rows, on a display of its own, and reports in shut-down.result.
mkfifo "$work/held-fonts"
shut_down_row() {
  description="a refusal whose shut-down meets a stopped display"
  server=$(extra_display) || {
    echo "FAIL: $description: no X server" >"$work/shut-down.result"
    return
  }
  server_pid=$(cat "$server/pid")
  status=0
  env DISPLAY=":$(cat "$server/number")" XDG_CACHE_HOME="$work/cache" \
    FONTCONFIG_FILE="$(font_configuration held "<include>$work/held-fonts</include>")" \
    python3 "$guard" "$work/shut-down.survivors" "$program" \
    >"$work/shut-down.out" 2>"$work/shut-down.err" &
  run_pid=$!
  # The program's first socket is its connection to the display, made while
  # the fonts wait on the FIFO; a second is time enough for Qt to finish
  # setting it up.
  program_pid=""
  if ! retry 200 0.1 connected_to_display "$run_pid"; then
    echo "FAIL: $description: the program did not connect to the display:" \
      "$(cat "$work/shut-down.err")" >"$work/shut-down.result"
    kill "$run_pid"
    return
  fi
  sleep 1
  kill -STOP "$server_pid"
  # A program that never opened the FIFO would leave its writer waiting.
  timeout 30 sh -c 'printf "<fontconfig></fontconfig>\n" >"$1"' sh "$work/held-fonts" || true
  if retry 600 0.1 has_ended "$run_pid"; then
    wait "$run_pid" || status=$?
  else
    status=124
    kill "$run_pid"
    wait "$run_pid" || true
  fi
  kill -CONT "$server_pid"
  {
    if [ "$status" -eq 124 ]; then
      echo "FAIL: $description: the program was still running when its time ran out"
    elif [ "$status" -ne 1 ] || [ "$(wc -l <"$work/shut-down.err")" -ne 1 ] ||
      ! grep -q "^series-sum: no font found" "$work/shut-down.err"; then
      echo "FAIL: $description: exit code $status, standard error: $(cat "$work/shut-down.err")"
    else
      echo "ok: $description: $(cat "$work/shut-down.err")"
    fi
    if [ -s "$work/shut-down.survivors" ]; then
      echo "FAIL: $description: processes outlived the program: $(cat "$work/shut-down.survivors")"
    fi
  } >"$work/shut-down.result"
}
connected_to_display() {
  [ -n "$program_pid" ] || program_pid=$(pgrep -P "$1" -x series-sum)
  [ -n "$program_pid" ] && ls -l "/proc/$program_pid/fd" 2>/dev/null | grep -q 'socket:'
}
shut_down_row &
shut_down_pid=$!
background_pids=$shut_down_pid

# into_gone_reader STREAM COMMAND...: runs COMMAND with its standard output
# (STREAM 1) or error stream (STREAM 2) a pipe whose reader has gone, and
# the other in $work/out or $work/err; sets status.
into_gone_reader() {
  status=0
  python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
stream = "stdout" if sys.argv[1] == "1" else "stderr"
status = subprocess.call(sys.argv[2:], **{stream: writer})
sys.exit(128 - status if status < 0 else status)' "$@" >"$work/out" 2>"$work/err" || status=$?
}

# broken_pipe DESCRIPTION STREAM EXIT-CODE PATTERN ARGUMENT...: the program
# with these arguments and STREAM into a gone reader ends with EXIT-CODE,
# never on SIGPIPE, and its standard error stream, where it is not the
# pipe, is one line matching PATTERN.
broken_pipe() {
  description=$1
  stream=$2
  expected=$3
  pattern=$4
  shift 4
  into_gone_reader "$stream" "$program" "$@"
  if [ "$status" -ne "$expected" ]; then
    record_failure "$description: exit code $status, standard error: $(cat "$work/err")"
  elif [ "$stream" = 1 ] && { [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -q "^series-sum: .*$pattern" "$work/err"; }; then
    record_failure "$description: standard error: $(cat "$work/err")"
  else
    echo "ok: $description: exit code $status$( [ "$stream" = 1 ] && echo "; $(cat "$work/err")")"
  fi
}
broken_pipe "--version into a gone reader" 1 1 "cannot write to the standard output: Broken pipe$" --version
broken_pipe "--help into a gone reader" 1 1 "cannot write to the standard output: Broken pipe$" --help
broken_pipe "an unknown option, its error into a gone reader" 2 2 "" --no-such-option
broken_pipe "no display, its refusal into a gone reader" 2 1 "" -platform :
export FONTCONFIG_FILE="$no_fonts"
broken_pipe "no fonts, their refusal into a gone reader" 2 1 ""
unset FONTCONFIG_FILE

# A refused start with its standard error stream closed, as a launcher may
# start it: it ends, with the refusal's exit code, having written nothing
# into the display's connection, which would otherwise be descriptor 2.
guarded closed-refused env FONTCONFIG_FILE="$no_fonts" DESKTOP_STARTUP_ID=test_TIME0 \
  sh -c 'exec "$@" 2>&-' sh "$program"
if [ "$status" -eq 1 ]; then
  echo "ok: a refusal with the standard error stream closed: exit code 1"
else
  record_failure "a refusal with the standard error stream closed: exit code $status"
fi
expect_no_survivors "a refusal with the standard error stream closed" closed-refused

# Control characters in what a line quotes stay escaped in the one line.
newline='
'
refused "a newline in DISPLAY" "cannot connect to X display :0\\\\nx$" env DISPLAY=":0${newline}x" "$program"
refused "a newline in -display" "cannot connect to X display :0\\\\nx$" "$program" -display ":0${newline}x"
refused "a newline in QT_QPA_PLATFORM" "Qt's platform \"bogus\\\\nx\" cannot show a window here$" \
  env QT_QPA_PLATFORM="bogus${newline}x" "$program"

# An X server at its client limit: the one line carries the reason the
# server gave, which libxcb would write on a line of its own.
if server=$(extra_display -maxclients 64); then
  python3 -c '
import socket, struct, sys, time
held = []
while True:
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect("/tmp/.X11-unix/X" + sys.argv[1])
    # A connection set-up without authorisation, which the server takes.
    connection.sendall(b"l\0" + struct.pack("<HHHHxx", 11, 0, 0, 0))
    head = connection.recv(8)
    if len(head) < 8 or head[0] != 1:
        break
    length = struct.unpack("<H", head[6:8])[0] * 4
    while length > 0:
        length -= len(connection.recv(length))
    held.append(connection)
open(sys.argv[2], "w").write("%d\n" % len(held))
time.sleep(120)' "$(cat "$server/number")" "$work/clients" &
  filler_pid=$!
  background_pids="$background_pids $filler_pid"
  if retry 100 0.1 test -s "$work/clients"; then
    refused "an X server at its client limit" \
      "cannot connect to X display :$(cat "$server/number"): Maximum number of clients reached$" \
      env DISPLAY=":$(cat "$server/number")" "$program"
  else
    record_failure "an X server at its client limit: the server could not be filled"
  fi
  kill "$filler_pid" 2>/dev/null || true
else
  record_failure "an X server at its client limit: no X server"
fi

# QT_FATAL_WARNINGS=1 and a warning of Qt's during the start: the warning is
# on the standard error stream, and the run ends on the abort the setting
# asks for.
fatal_warning() {
  description=$1
  warning=$2
  shift 2
  guarded fatal-warning env "$@"
  if [ "$status" -eq 134 ] && grep -qF "$warning" "$work/err"; then
    echo "ok: $description: aborted after: $(head -n 1 "$work/err")"
  elif [ -n "${run_limit:-}" ] && [ "$status" -eq 124 ] && [ ! -s "$work/err" ]; then
    echo "ok: $description: this Qt gives no warning, and the window stays open"
  else
    record_failure "$description: exit code $status, standard error: $(cat "$work/err")"
  fi
  expect_no_survivors "$description" fatal-warning
}
fatal_warning "QT_FATAL_WARNINGS with a style that does not exist" \
  "invalid style override 'no-such-style'" QT_FATAL_WARNINGS=1 "$program" -style no-such-style
# Qt 6.4 warns that XDG_RUNTIME_DIR is not set; Qt 6.8 takes its default
# without a word, and the run goes on until its limit.
run_limit=15
fatal_warning "QT_FATAL_WARNINGS without XDG_RUNTIME_DIR" "XDG_RUNTIME_DIR not set" \
  -u XDG_RUNTIME_DIR QT_FATAL_WARNINGS=1 "$program"
unset run_limit

# window_row DESCRIPTION LINE COMMAND...: COMMAND starts the program, whose
# window must open and answer a click, with LINE, a pattern of the one line
# after "series-sum: ", or nothing when LINE is empty, on its standard error
# stream, but for the lines of Qt's that match qt_may_say where it is set;
# once it is ended, nothing it started may be left.
window_row=0
window_row() {
  description=$1
  line=$2
  shift 2
  window_row=$((window_row + 1))
  name="window-$window_row"
  env XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb python3 "$guard" "$work/$name.survivors" \
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
  run_pid=$!
  window=$(wait_for_window Form1) || true
  if [ -z "$window" ]; then
    record_failure "$description: no window titled Form1 appeared; standard error: $(cat "$work/$name.err")"
  else
    label=97x41+96+40
    if ! wait_for_pixel "$window" 2 2 "128 0 128" || ! before=$(settled_pixels "$window" "$label"); then
      record_failure "$description: the window was never painted"
    else
      xdotool mousemove --window "$window" 256 56 click 1
      # What the row lets Qt say, in qt_may_say, is left out.
      grep -v -e "${qt_may_say:-^$}" "$work/$name.err" >"$work/$name.said" || true
      if ! wait_for_change "$window" "$label" "$before"; then
        record_failure "$description: the result label did not change after a click"
      elif [ -z "$line" ] && [ -s "$work/$name.said" ]; then
        record_failure "$description: the window works, but the program wrote: $(cat "$work/$name.said")"
      elif [ -n "$line" ] && { [ "$(wc -l <"$work/$name.said")" -ne 1 ] ||
        ! grep -q "^series-sum: .*$line" "$work/$name.said"; }; then
        record_failure "$description: the window works, but the program wrote: $(cat "$work/$name.err")"
      else
        echo "ok: $description: the window opens and answers a click$([ -s "$work/$name.err" ] &&
          echo "; $(cat "$work/$name.err")")"
      fi
    fi
  fi
  kill "$run_pid" 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  expect_no_survivors "$description" "$name"
  if [ -n "$window" ]; then
    wait_for_window_gone "$window" || record_failure "$description: the window stayed after the program ended"
  fi
}

# A closed standard error stream and a runtime directory that Qt warns of,
# which it would write into the display's connection: the window works; and
# so it does with every standard stream closed.
chmod 0777 "$XDG_RUNTIME_DIR"
window_row "the standard error stream closed, and a warning of Qt's" "" \
  env DESKTOP_STARTUP_ID=test_TIME0 sh -c 'exec "$@" 2>&-' sh "$program"
window_row "every standard stream closed, and a warning of Qt's" "" \
  env DESKTOP_STARTUP_ID=test_TIME0 sh -c 'exec "$@" <&- >&- 2>&-' sh "$program"
chmod 0700 "$XDG_RUNTIME_DIR"

# A file size limit of 0 with a font cache to write: the window opens with
# fontconfig going without the cache, and no half-written file is left.
dejavu=$(dirname "$(fc-match -f '%{file}' DejaVuSans)")
window_row "a file size limit of 0, with a font cache to write" "" \
  env FONTCONFIG_FILE="$(font_configuration size-limit "<dir>$dejavu</dir>")" \
  sh -c 'ulimit -f 0; exec "$@"' sh "$program"
left=$(find "$work/cache/size-limit" -type f 2>/dev/null | sed "s|$work/cache/size-limit/||" | tr '\n' ' ')
if [ -n "$left" ]; then
  record_failure "a file size limit of 0: fontconfig left in its cache: $left"
fi

# No session bus at all: nobody's screen reader listens, and the program
# starts no bus of its own, nor the screen readers' bus that GTK would.
window_row "no session bus" "" "$program"
qt_may_say=$qt_theme_without_bus
window_row "no session bus, with the GTK theme" "" env QT_QPA_PLATFORMTHEME=gtk3 "$program"
# The GTK theme connects GTK to the display that DISPLAY names, which
# -display must reach as well as Qt.
window_row "-display and no DISPLAY, with the GTK theme" "" \
  env -u DISPLAY QT_QPA_PLATFORMTHEME=gtk3 "$program" -display "$DISPLAY"
# GTK ends the process itself where it cannot open its display, as where
# GDK_BACKEND names one the session lacks: what it wrote of why reaches the
# standard error stream, as from a bare Qt window, and not the held stream
# alone, where the program has it while Qt connects.
guarded gtk-without-display env GDK_BACKEND=wayland QT_QPA_PLATFORM=xcb \
  QT_QPA_PLATFORMTHEME=gtk3 "$program"
if [ "$status" -eq 1 ] && grep -q "cannot open display" "$work/err"; then
  echo "ok: GTK that cannot open its display: exit code 1, $(grep "cannot open display" "$work/err")"
else
  record_failure "GTK that cannot open its display: exit code $status, standard error:"
  cat "$work/err" >&2
fi
expect_no_survivors "GTK that cannot open its display" gtk-without-display
unset qt_may_say
made=$(cd "$XDG_RUNTIME_DIR" && find . -mindepth 1 | tr '\n' ' ')
if [ -n "$made" ]; then
  record_failure "no session bus: the runtime directory has: $made"
fi

# A session bus that accepts connections and never answers, at each form of
# address: the window opens without it, and one line says so.
silent_bus() {
  dbus-daemon --session --fork --print-pid=1 --print-address=3 --address="$1" \
    3>"$work/bus-address" >"$work/bus-pid"
  bus_pid=$(cat "$work/bus-pid")
  kill -STOP "$bus_pid"
  stopped=$bus_pid
}
end_silent_bus() {
  kill -CONT "$bus_pid"
  kill "$bus_pid"
  stopped=""
}
silent="the session bus does not answer: the window opens without it"
silent_bus "unix:path=$XDG_RUNTIME_DIR/bus"
window_row "a silent bus at \$XDG_RUNTIME_DIR/bus, no address set" "$silent" "$program"
end_silent_bus
silent_bus "tcp:host=127.0.0.1,port=0"
window_row "a silent bus at a tcp: address" "$silent" \
  env DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")" "$program"
end_silent_bus
silent_bus "unix:path=$work/bus"
window_row "a silent bus at a unix:path= address" "$silent" \
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" "$program"
end_silent_bus

wait "$shut_down_pid" 2>/dev/null || true
background_pids=""
while read -r result; do
  case $result in
    FAIL:*) record_failure "${result#FAIL: }" ;;
    *) echo "$result" ;;
  esac
done <"$work/shut-down.result"

exit_if_failed
