#!/bin/sh
# The built program where its window would open and nobody could see or read
# it: Qt's platforms that show no window, scales at which the window never
# maps, is unreadably small or larger than any window X can make, and an X
# screen of 8 bits, on which nothing can be painted. A window merely larger
# than its screen opens (window_scales_test.sh). Each such start must be
# refused at once with one line that names the setting, and exit 1; a font
# that is merely too small, in a window that fits, is raised to the smallest
# readable size instead (start_limits.h states it) and the window opens.
# The window's size is physical, from the screen's logical dots per inch, so
# that QT_FONT_DPI=10 makes the window as small as its font.
# A run counts as hung after 30 s (the program itself gives up on a display
# that gets nowhere for ten), and the test prints how long each run took.
# Usage: unseen_window_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool import convert
skip_if_missing

cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
}
# Every start is on X.
start_variables="$start_variables QT_QPA_PLATFORM=xcb"
start_bound=30

start_virtual_display

refused "" 'platform "offscreen" draws the window in memory only' -- -platform offscreen
refused "" 'platform "vkkhrdisplay" shows Vulkan surfaces only' -- -platform vkkhrdisplay
# The scales at which Qt 6.4 maps no window at all.
refused "" "with QT_SCALE_FACTOR=0 the window's scale is 0, at which it cannot be shown" \
  QT_SCALE_FACTOR=0
refused "" "with QT_SCALE_FACTOR=nan the window's scale is nan, at which" QT_SCALE_FACTOR=nan
refused "" "with QT_SCALE_FACTOR=inf the window's scale is inf, at which" QT_SCALE_FACTOR=inf
# 33072 x 12402 pixels, just past X's 32767 a side.
refused "" "with QT_SCALE_FACTOR=106 the window, 33072×12402 pixels, is larger than a window" \
  QT_SCALE_FACTOR=106
refused "" "with QT_SCALE_FACTOR=1e9 the window, .* pixels, is larger than a window can be" \
  QT_SCALE_FACTOR=1e9
refused "" "with QT_SCALE_FACTOR=0.0001 the window's text is smaller than the readable 6 pixels" \
  QT_SCALE_FACTOR=0.0001
refused "" "with QT_SCREEN_SCALE_FACTORS=1e9 the window, .* pixels, is larger than a window can be" \
  QT_SCREEN_SCALE_FACTORS=1e9
# The scales at which it maps a window too small to read or one that X cuts
# short: 31 x 12 and a black 65376 x 65376 pixels.
refused "" "with QT_SCALE_FACTOR=0.1 the window's text is smaller than the readable 6 pixels" \
  QT_SCALE_FACTOR=0.1
refused "" "with QT_SCALE_FACTOR=-1 the window's scale is -1, at which" QT_SCALE_FACTOR=-1
# 10 dots to the inch: the window is 33 x 12 pixels, as at a scale of 0.1.
refused "" "with QT_FONT_DPI=10 the window's text is smaller than the readable 6 pixels" \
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
if open_window small_font XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORMTHEME=gtk3; then
  # The X server shows the window's background as soon as it maps, which
  # may be before the program's first frame: the heading is read until it
  # shows its readable size, ten seconds at the most.
  tries=100
  while rows=$(heading_rows "$window") && [ "$rows" -lt 6 ] && [ "$tries" -gt 0 ]; do
    tries=$((tries - 1))
    sleep 0.1
  done
  grep -v -e "$qt_theme_without_bus" "$work/small_font.err" >"$work/small_font.unexpected" || true
  if [ "$rows" -ge 6 ] && [ ! -s "$work/small_font.unexpected" ]; then
    echo "ok: $small_font: the window opens in $shown ms, its heading's ink $rows pixel rows high"
  else
    record_failure "$small_font: the heading's ink is $rows pixel rows high; standard error:"
    cat "$work/small_font.err" >&2
  fi
fi
close_window
stop_virtual_display

# An X screen of 8 bits, with its colour map: Qt has no image format for it,
# and every paint of the window would fail.
start_virtual_display 8
refused "an X screen of 8 bits" "the window cannot be painted on a screen of colour depth 8"

exit_if_failed
