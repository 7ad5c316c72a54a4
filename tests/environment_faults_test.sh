#!/bin/sh
# The built program on a hostile desktop, each case under a virtual X server
# of the test's own. Where the window cannot be shown, the program says why in
# one line on the standard error stream and exits with 1, neither hanging for
# more than its ten seconds' wait nor ended by a signal: one row each below,
# with what the line must say. Where it can, the window opens readable, and
# the program goes without what does not answer: the rows after those.
# A session with no font configuration at all is not a fault: fontconfig then
# reads the system's font directory by itself, so the window must open and
# look exactly as it does with the system's configuration.
# (No display at all, and a display that nothing serves: no_display_test.sh.)
# Usage: environment_faults_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool import convert weston dbus-daemon fc-list
for family in Inconsolata LKLUG; do
  need "the font $family" sh -c "fc-list ':family=$family' | grep -q ."
done
skip_if_missing

# Servers the test stops, which would not act on the signal that ends them.
stopped=""
cleanup() {
  for pid in ${row_pids:-}; do kill "$pid" 2>/dev/null || true; done
  for pid in ${row_pids:-}; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  for pid in $stopped; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  stop_virtual_display
}
mkdir "$work/empty"

# font_configuration NAME ELEMENTS: writes a font configuration file of
# these elements, which fontconfig reads instead of the system's, and prints
# its name.
font_configuration() {
  cat >"$work/$1.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>$2<cachedir>$work/cache/fontconfig</cachedir></fontconfig>
END
  echo "$work/$1.conf"
}

# fonts_only FAMILY: a font configuration that knows that family's files
# and no others.
fonts_only() {
  directories=$(fc-list -f '%{file}\n' ":family=$1" | xargs -r -n 1 dirname | sort -u |
    sed 's|.*|<dir>&</dir>|')
  [ -n "$directories" ] || record_failure "no font of the family $1 is installed"
  font_configuration "$1" "$directories"
}

start_virtual_display

# One that names no font directory.
refused "a font configuration with no fonts" "no font found" \
  FONTCONFIG_FILE="$(font_configuration no-fonts "")"
# Inconsolata has Latin letters and no Cyrillic ones; LKLUG has Sinhala only.
refused "only a font without Cyrillic" "no font found" FONTCONFIG_FILE="$(fonts_only Inconsolata)"
refused "only a font without Latin or Cyrillic" "no font found" FONTCONFIG_FILE="$(fonts_only LKLUG)"
refused "a screen the X server does not have" "cannot connect to X display $DISPLAY.5" \
  DISPLAY="$DISPLAY.5"
refused "a Qt platform that does not exist" 'platform "bogus" cannot show a window' \
  QT_QPA_PLATFORM=bogus
refused "the framebuffer platform without a framebuffer" 'platform "linuxfb" cannot show a window' \
  QT_QPA_PLATFORM=linuxfb
refused "the EGL platform without a graphics device" 'platform "eglfs" cannot show a window' \
  QT_QPA_PLATFORM=eglfs
refused "Qt's minimal platform" 'platform "minimal" draws no text' QT_QPA_PLATFORM=minimal
# Qt reads ":" as no platform at all, whatever DISPLAY says.
refused "a platform option that names no platform" 'QT_QPA_PLATFORM or -platform ":" names no Qt platform$' \
  -- -platform :
# The rows below wait out the program's ten seconds for a party that does
# not answer. Each runs in the background beside the rest of the test, by
# beside_the_rest ROW FUNCTION: in a work directory, a runtime directory and
# under a virtual X server of its own, which it may stop. The test shows
# their output, and counts their failures, at its end, in the order they
# were started.
rows=""
row_pids=""
beside_the_rest() {
  rows="$rows $1"
  mkdir "$work/$1"
  (
    work=$work/$1
    XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    start_variables="XDG_CACHE_HOME=$work/cache"
    failures=0
    program_pid=""
    stopped=""
    row_pids=""
    trap 'cleanup || true' EXIT
    trap 'exit 143' TERM
    start_virtual_display
    "$2"
    echo "$failures" >"$work/failures"
  ) >"$work/$1/output" 2>&1 &
  row_pids="$row_pids $!"
}
rows_beside_the_rest_ended() {
  for pid in $row_pids; do wait "$pid" || true; done
  row_pids=""
  for row in $rows; do
    cat "$work/$row/output"
    if [ -s "$work/$row/failures" ]; then
      failures=$((failures + $(cat "$work/$row/failures")))
    else
      record_failure "the row $row ended before its end"
    fi
  done
}

# A font configuration that includes a file which never reads, as one on a
# stalled network mount would: a FIFO without a writer.
stalled_fonts() {
  mkfifo "$work/stalled"
  refused "a font configuration that stalls" "the fonts do not load: a font configuration or font file does not answer$" \
    FONTCONFIG_FILE="$(font_configuration stalled "<include>/etc/fonts/fonts.conf</include>
     <include>$work/stalled</include>")"
}
beside_the_rest stalled-fonts stalled_fonts

# expect_still_stopped DESCRIPTION SERVER PID: the server that the row
# stopped was stopped still when the start ended; where it was not, as when
# a signal that was not the test's continued or ended it, the row's outcome
# tells nothing of the program.
expect_still_stopped() {
  [ "$(process_state "$3")" = T ] ||
    record_failure "$1: the $2 that the row stopped was no longer stopped when the start ended:" \
      "its state was $(process_state "$3")"
}

silent_x_server() {
  kill -STOP "$virtual_display_pid"
  stopped=$virtual_display_pid
  refused "an X server that does not answer" "X display $DISPLAY does not answer"
  expect_still_stopped "an X server that does not answer" Xvfb "$virtual_display_pid"
  kill -CONT "$virtual_display_pid"
  stopped=""
}
beside_the_rest silent-x-server silent_x_server

# A Wayland compositor that stops once it has started, in a session whose X
# display works, as desktop sessions set both.
silent_compositor() {
  setsid weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 --no-config \
    --log="$work/weston-log" >/dev/null 2>&1 &
  weston_pid=$!
  stopped=$weston_pid
  if wait_for_server Weston "$weston_pid" "$work/weston-log" test -S "$XDG_RUNTIME_DIR/wayland-test"; then
    kill -STOP "$weston_pid"
    refused "a Wayland compositor that does not answer" "Wayland display wayland-test does not answer" \
      WAYLAND_DISPLAY=wayland-test
    expect_still_stopped "a Wayland compositor that does not answer" Weston "$weston_pid"
  else
    record_failure "a Wayland compositor that does not answer: Weston did not start"
  fi
  kill -CONT "$weston_pid" 2>/dev/null || true
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  stopped=""
}
beside_the_rest silent-compositor silent_compositor

# heading_contrast NAME: the contrast ratio, as the accessibility guidelines
# define it, of the heading's text to its background in the picture NAME.rgb:
# that of its corner clear of the caption to the pixel most unlike it. A
# heading that shows no text has 1.
heading_contrast() {
  od -An -v -tu1 -w3 "$work/$1.rgb" | awk '
    function linear(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function luminance(p) { split(p, c, " "); return 0.2126 * linear(c[1]) + 0.7152 * linear(c[2]) + 0.0722 * linear(c[3]) }
    { x = (NR - 1) % 312; y = int((NR - 1) / 312) }
    x >= 8 && x <= 88 && y >= 40 && y <= 80 { pixel[x, y] = $1 " " $2 " " $3 }
    END {
      background = pixel[88, 80]
      split(background, b, " ")
      farthest = -1
      for (key in pixel) {
        split(pixel[key], c, " ")
        distance = (c[1] - b[1]) ^ 2 + (c[2] - b[2]) ^ 2 + (c[3] - b[3]) ^ 2
        if (distance > farthest) { farthest = distance; text = pixel[key] }
      }
      first = luminance(background); second = luminance(text)
      if (first < second) { swap = first; first = second; second = swap }
      printf "%.2f\n", (first + 0.05) / (second + 0.05)
    }'
}

# window_after_start NAME VARIABLE=VALUE...: starts the program with the given
# variables, waits for its window and saves a picture of it as NAME.rgb,
# with the program's standard error stream as NAME.err.
window_after_start() {
  name=$1
  shift
  if open_window "$name" QT_QPA_PLATFORM=xcb "$@"; then
    # The server may show the window's background before its first frame:
    # the picture is taken once the heading shows its text, and the pixels
    # have settled.
    retry 100 0.1 heading_shows "$name" || record_failure "$name: the heading never showed its text"
    settled_pixels "$window" 312x117+0+0 >/dev/null ||
      record_failure "$name: the window's pixels never settled"
    window_pixels "$window" 312x117+0+0 >"$work/$name.rgb"
  fi
  close_window
}
# heading_shows NAME: saves the open window's picture as NAME.rgb, and
# succeeds if its heading shows anything.
heading_shows() {
  window_pixels "$window" 312x117+0+0 >"$work/$1.rgb"
  [ "$(heading_contrast "$1")" != 1.00 ]
}
pixels_match() {
  ! pixels_differ "$@"
}

# The window without a font configuration must come to the system's picture.
# A window may still send a frame after its pixels seemed to settle, so its
# pixels are compared until they match, ten seconds at the most, not once.
window_after_start system
if [ -s "$work/system.rgb" ] &&
  open_window unconfigured QT_QPA_PLATFORM=xcb FONTCONFIG_FILE="$work/empty/fonts.conf" \
    FONTCONFIG_PATH="$work/empty"; then
  if retry 100 0.1 pixels_match "$window" 312x117+0+0 "$(cksum <"$work/system.rgb")"; then
    echo "ok: no font configuration: the window opens as it does with the system's"
  else
    record_failure "no font configuration: the window looks different from the system's"
  fi
fi
close_window

# expect_readable_heading NAME DESCRIPTION: the heading in NAME.rgb reads at
# the 4.5 that body text needs.
expect_readable_heading() {
  [ -s "$work/$1.rgb" ] || return 0
  contrast=$(heading_contrast "$1")
  if awk -v contrast="$contrast" 'BEGIN { exit !(contrast >= 4.5) }'; then
    echo "ok: $2: the heading reads at a contrast of $contrast"
  else
    record_failure "$2: the heading's contrast is $contrast"
  fi
}

# A font without Cyrillic comes first, as a user may have chosen it: Qt
# writes the Cyrillic captions in the font it falls back on.
window_after_start inconsolata-first FONTCONFIG_FILE="$(font_configuration inconsolata-first \
  '<include>/etc/fonts/fonts.conf</include>
   <match target="pattern">
     <edit name="family" mode="prepend" binding="strong"><string>Inconsolata</string></edit>
   </match>')"
expect_readable_heading inconsolata-first "a first font without Cyrillic"

# Debian's GTK platform theme under Adwaita's dark variant, whose tooltip
# text and light colours make the heading's pair.
window_after_start adwaita-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
expect_readable_heading adwaita-dark "the Adwaita dark theme"

# A session bus that accepts connections and never answers: the window
# opens without it, and one line says so.
dbus-daemon --session --fork --print-pid=1 --address="unix:path=$work/bus" >"$work/bus-pid"
bus_pid=$(cat "$work/bus-pid")
kill -STOP "$bus_pid"
stopped=$bus_pid
window_after_start silent-bus DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
if [ -s "$work/silent-bus.rgb" ]; then
  if [ "$(wc -l <"$work/silent-bus.err")" -eq 1 ] &&
    grep -q "^series-sum: .*the session bus does not answer" "$work/silent-bus.err"; then
    echo "ok: a session bus that does not answer: the window opens; $(cat "$work/silent-bus.err")"
  else
    record_failure "a session bus that does not answer: the window opened, but the program wrote:"
    cat "$work/silent-bus.err" >&2
  fi
fi
kill -CONT "$bus_pid"
kill "$bus_pid"
stopped=""

# A session bus that answers, and the screen readers' bus launcher that it
# starts and that then stops: the window opens without either, and one line
# says so. The launcher and the bus it starts outlive the session bus; they
# have its address, unique to the test, in their environment.
dbus-daemon --session --fork --print-pid=1 --address="unix:path=$work/reader-bus" >"$work/bus-pid"
bus_pid=$(cat "$work/bus-pid")
session="DBUS_SESSION_BUS_ADDRESS=unix:path=$work/reader-bus"
env "$session" dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null
launcher_pid=$(env "$session" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.Bus | awk '/uint32/ { print $2 }')
kill -STOP "$launcher_pid"
stopped=$launcher_pid
started=$(date +%s%N)
window_after_start silent-reader-bus "$session"
if [ -s "$work/silent-reader-bus.rgb" ]; then
  if [ "$(wc -l <"$work/silent-reader-bus.err")" -eq 1 ] &&
    grep -q "^series-sum: the screen readers' bus does not answer: the window opens without it, unseen by screen readers$" \
      "$work/silent-reader-bus.err"; then
    echo "ok: a screen readers' bus that does not answer: the window opens in" \
      "$((($(date +%s%N) - started) / 1000000)) ms; $(cat "$work/silent-reader-bus.err")"
  else
    record_failure "a screen readers' bus that does not answer: the window opened, but the program wrote:"
    cat "$work/silent-reader-bus.err" >&2
  fi
fi
kill -CONT "$launcher_pid"
stopped=""
for environment in /proc/[0-9]*/environ; do
  if grep -qsF "unix:path=$work/reader-bus" "$environment"; then
    pid=${environment#/proc/}
    kill "${pid%/environ}" 2>/dev/null || true
  fi
done
kill "$bus_pid"

# An X server that goes away under the open window: the program's own line
# ends the run, not Qt's.
(start QT_QPA_PLATFORM=xcb) >"$work/out" 2>"$work/err" &
program_pid=$!
if [ -n "$(wait_for_window Form1)" ]; then
  display=$DISPLAY
  stop_virtual_display
  status=0
  if wait_for_exit "$program_pid"; then wait "$program_pid" || status=$?; else status=124; fi
  expect_refusal "the X server going away under the window" "connection to X display $display broke"
else
  record_failure "the X server going away: no window titled Form1 appeared"
fi

rows_beside_the_rest_ended

exit_if_failed
