#!/bin/sh
# The built program where its window would open and nobody could see or read
# it: Qt's platforms that show no window, scales at which the window never
# maps, is unreadably small or larger than any window X can make, and an X
# screen of 8 bits, on which nothing can be painted. A window merely larger
# than its screen opens (window_scales_test.sh). Each such start must be
# refused at once with one line that names the setting, and exit 1; a font
# that is merely too small, in a window that fits, is raised to the smallest
# readable size instead (screen_limits.h states it) and the window opens.
# The window's size is physical, from the screen's logical dots per inch, so
# that QT_FONT_DPI=10 makes the window as small as its font.
# Each row has its bound, the seconds after which the program counts as
# hung (the program itself waits ten at the most for the window to appear),
# and the test prints how long each run took.
# Usage: unseen_window_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb
skip_if_missing

program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
}
mkdir "$work/cache"

# milliseconds_since START: the milliseconds since START, a time in
# nanoseconds as date +%s%N prints it.
milliseconds_since() {
  echo $((($(date +%s%N) - $1) / 1000000))
}

# refused BOUND PATTERN VARIABLE=VALUE... [-- ARGUMENT...]: runs the program,
# with the given variables and command-line arguments, to a refusal whose line
# matches PATTERN within BOUND seconds, on the screen that screen names.
screen=""
refused() {
  bound=$1
  pattern=$2
  shift 2
  variables=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    variables="$variables $1"
    shift
  done
  [ $# -gt 0 ] && shift
  status=0
  started=$(date +%s%N)
  # The variables are single words, split here on purpose.
  # shellcheck disable=SC2086
  timeout "$bound" env XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb $variables \
    "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
  description="$screen${variables# }"
  [ $# -gt 0 ] && [ -n "$variables" ] && description="$description "
  expect_refusal "$description$* (in $(milliseconds_since "$started") ms, bound $bound s)" \
    "$pattern"
}

start_virtual_display

refused 30 'platform "offscreen" draws the window in memory only' -- -platform offscreen
refused 30 'platform "vkkhrdisplay" shows Vulkan surfaces only' -- -platform vkkhrdisplay
# The scales at which Qt 6.4 maps no window at all.
refused 30 "with QT_SCALE_FACTOR=0 the window's scale is 0, at which it cannot be shown" \
  QT_SCALE_FACTOR=0
refused 30 "with QT_SCALE_FACTOR=nan the window's scale is nan, at which" QT_SCALE_FACTOR=nan
refused 30 "with QT_SCALE_FACTOR=inf the window's scale is inf, at which" QT_SCALE_FACTOR=inf
# 33072 x 12402 pixels, just past X's 32767 a side.
refused 30 "with QT_SCALE_FACTOR=106 the window, 33072×12402 pixels, is larger than a window" \
  QT_SCALE_FACTOR=106
refused 30 "with QT_SCALE_FACTOR=1e9 the window, .* pixels, is larger than a window can be" \
  QT_SCALE_FACTOR=1e9
refused 30 "with QT_SCALE_FACTOR=0.0001 the window's text is smaller than the readable 6 pixels" \
  QT_SCALE_FACTOR=0.0001
refused 30 "with QT_SCREEN_SCALE_FACTORS=1e9 the window, .* pixels, is larger than a window can be" \
  QT_SCREEN_SCALE_FACTORS=1e9
# The scales at which it maps a window too small to read or one that X cuts
# short: 31 x 12 and a black 65376 x 65376 pixels.
refused 30 "with QT_SCALE_FACTOR=0.1 the window's text is smaller than the readable 6 pixels" \
  QT_SCALE_FACTOR=0.1
refused 30 "with QT_SCALE_FACTOR=-1 the window's scale is -1, at which" QT_SCALE_FACTOR=-1
# 10 dots to the inch: the window is 33 x 12 pixels, as at a scale of 0.1.
refused 30 "with QT_FONT_DPI=10 the window's text is smaller than the readable 6 pixels" \
  QT_FONT_DPI=10

# heading_rows WINDOW: the heading's rows with a pixel unlike its
# background, the corner clear of its caption.
heading_rows() {
  window_pixels "$1" 81x41+8+40 | od -An -v -tu1 -w3 | awk '
    { x = (NR - 1) % 81; y = int((NR - 1) / 81) }
    NR == 81 * 41 { background = $0 }
    { pixel[x, y] = $0 }
    END {
      for (y = 0; y < 41; ++y)
        for (x = 0; x < 81; ++x)
          if (pixel[x, y] != background) { count++; break }
      print count + 0
    }'
}

# Debian's GTK platform theme with a desktop font of 2 points, under 3 pixels
# at 96 dots to the inch, in a window of its usual size: the window opens,
# with a heading whose ink covers at least as many pixel rows as the smallest
# readable size has, where a font of 2 or 3 pixels leaves two or three.
mkdir -p "$work/config/gtk-3.0"
printf '[Settings]\ngtk-font-name=DejaVu Sans 2\n' >"$work/config/gtk-3.0/settings.ini"
small_font="a GTK desktop font of 2 points"
started=$(date +%s%N)
env XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
  QT_QPA_PLATFORMTHEME=gtk3 "$program" 2>"$work/err" &
program_pid=$!
window=$(wait_for_window Form1) || true
if [ -z "$window" ]; then
  record_failure "$small_font: no window titled Form1 appeared; standard error:"
  cat "$work/err" >&2
else
  wait_for_pixel "$window" 2 2 "128 0 128" || record_failure "$small_font: never painted"
  shown=$(milliseconds_since "$started")
  # The X server shows the window's background as soon as it maps, which
  # may be before the program's first frame: the heading is read until it
  # shows its readable size, ten seconds at the most.
  tries=100
  while rows=$(heading_rows "$window") && [ "$rows" -lt 6 ] && [ "$tries" -gt 0 ]; do
    tries=$((tries - 1))
    sleep 0.1
  done
  if [ "$rows" -ge 6 ] && [ ! -s "$work/err" ]; then
    echo "ok: $small_font: the window opens in $shown ms, its heading's ink $rows pixel rows high"
  else
    record_failure "$small_font: the heading's ink is $rows pixel rows high; standard error:"
    cat "$work/err" >&2
  fi
fi
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
program_pid=""
stop_virtual_display

# An X screen of 8 bits, with its colour map: Qt has no image format for it,
# and every paint of the window would fail.
start_virtual_display 8
screen="an X screen of 8 bits"
refused 30 "the window cannot be painted on a screen of colour depth 8"

exit_if_failed
