#!/bin/sh
# The built program at scales from 0.5 to 4.5, on screens from
# 640 x 480 to 3840 x 2160, each row on a virtual X server of its own with no
# window manager. A start either opens the window or is refused with its one
# line. A window that opens is 312 x 117 device pixels times the row's scale,
# however much larger than its screen, and shows every control whole in it:
# the button's face in its colour, edge for edge where the design puts it
# times the scale, with its caption's ink; the labels likewise; and a click on
# the button, where it is drawn, shows the sum in the result label. The test
# moves the window so that each control in turn is on the screen, as a user
# would, or the window manager on the user's behalf.
# Usage: window_scales_test.sh SERIES-SUM QT-VERSION
set -eu
program=$1
qt_version=$2
here=$(dirname "$0")
. "$here/shell_test_support.sh"
. "$here/../scripts/virtual-display.sh"
need_commands Xvfb xdotool xwininfo xprop import convert
skip_if_missing

program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
}
mkdir "$work/cache"

# Each row: the screen's size, its Xft.dpi (- for none), the device pixels to
# a pixel of the design, what must happen, and the settings, if any.
# "opens" must open the window; "unreadable" must be refused as too small to
# read; "below-one" is a scale below 1, at which Qt 6.4's painter draws at a
# scale of 1 all the same, so that the controls would run past the window's
# edges: on Qt 6.4 it must be refused so, and on another Qt it may open, and
# then must show every control whole, as any other, or be refused either so
# or as too small to read.
rows="640x480 - 1 opens
640x480 - 2 opens QT_SCALE_FACTOR=2
800x600 - 2.6 opens QT_SCALE_FACTOR=2.6
800x600 - 3 opens QT_SCALE_FACTOR=3
768x1024 - 3 opens QT_SCALE_FACTOR=3
1024x768 - 0.5 unreadable QT_SCALE_FACTOR=0.5
1024x768 - 0.6 below-one QT_SCALE_FACTOR=0.6
1024x768 - 0.75 below-one QT_SCALE_FACTOR=0.75
1024x768 - 0.9 below-one QT_SCALE_FACTOR=0.9
1024x768 - 1.25 opens QT_SCALE_FACTOR=1.25
1024x768 - 4 opens QT_SCALE_FACTOR=4
1366x768 - 4.5 opens QT_SCALE_FACTOR=4.5
1024x768 - 1.5 opens QT_FONT_DPI=144
3840x2160 192 2 opens
3840x2160 192 2 opens QT_ENABLE_HIGHDPI_SCALING=0"

# Form1's controls where its design puts them, in pixels at 96 dots to the
# inch: left, top, width and height, and the colour of the face, or - where
# the desktop's palette gives it.
controls="Command1 224 32 65 49 255 128 128
Label1 8 40 81 41 -
Label2 96 40 97 41 -"

# device LENGTH: the length times the row's scale, to the nearest pixel.
device() {
  awk -v value="$1" -v scale="$scale" 'BEGIN { printf "%d", value * scale + 0.5 }'
}

# window_or_end: whether the window has appeared, setting window, or the
# program has ended.
window_or_end() {
  window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] || has_ended "$program_pid"
}

# The screen's left and top at which the test shows each control, with room
# around it for the window's purple.
margin=16

# control_problems LEFT TOP WIDTH HEIGHT FACE: prints what the screen, with
# the control's device rectangle at margin,margin, shows otherwise than a
# control drawn whole: the window's purple just outside each edge, at its
# middle; a face of one colour, FACE where it is not "-", in the corners
# inside the bevel and focus frame; and ink of the caption, unlike the face,
# on at least 4 pixel rows, as on the smallest readable size's. The last line
# is "ink ROWS".
control_problems() {
  width=$3
  height=$4
  around=8
  import -window root png:- |
    convert png:- -crop "$((width + 2 * around))x$((height + 2 * around))+$((margin - around))+$((margin - around))" \
      +repage rgb:- | od -An -v -tu1 -w3 |
    awk -v columns="$((width + 2 * around))" -v w="$width" -v h="$height" -v at="$around" \
      -v inset="$(device 4 | awk '{ print $1 + 3 }')" -v face="$5" '
      { x = (NR - 1) % columns; y = int((NR - 1) / columns); pixel[x, y] = $1 " " $2 " " $3 }
      function outside(what, x, y) {
        if (pixel[x, y] != "128 0 128") print "just outside its " what " edge is " pixel[x, y]
      }
      function difference(a, b,   one, two, i, sum) {
        split(a, one, " "); split(b, two, " ")
        for (i = 1; i <= 3; ++i) sum += (one[i] > two[i] ? one[i] - two[i] : two[i] - one[i])
        return sum
      }
      END {
        outside("left", at - 3, at + int(h / 2))
        outside("right", at + w + 2, at + int(h / 2))
        outside("top", at + int(w / 2), at - 3)
        outside("bottom", at + int(w / 2), at + h + 2)
        left = at + inset; right = at + w - 1 - inset
        top = at + inset; bottom = at + h - 1 - inset
        background = pixel[right, bottom]
        if (background == "128 0 128") print "its face is the window'\''s purple"
        if (face != "-" && background != face) print "its face is " background ", not " face
        # A label'\''s caption runs from its left edge and may reach its left
        # corners, as it does at the scales below 1 that Qt 6.8 draws at:
        # there the face is read at its right ones, which a caption of a
        # word or two a line leaves clear.
        other_x = left; other_y = bottom
        if (face == "-") { other_x = right; other_y = top }
        if (pixel[other_x, other_y] != background)
          print "its face is " pixel[other_x, other_y] " at one corner, " background " at another"
        # The caption of a label may take all of it; that of a button keeps
        # inside the bevel and the focus frame.
        if (face == "-") { left = top = at + 1; right = at + w - 2; bottom = at + h - 2 }
        for (y = top; y <= bottom; ++y)
          for (x = left; x <= right; ++x)
            if (difference(pixel[x, y], background) > 150) { rows++; break }
        print "ink " rows + 0
      }'
}

# control_shown LEFT TOP WIDTH HEIGHT FACE: whether control_problems finds
# nothing amiss and ink on 4 rows at least; sets problems to what it found.
control_shown() {
  ink=0
  problems=$(control_problems "$@") || return 1
  ink=${problems##*ink }
  problems=${problems%ink *}
  [ -z "$problems" ] && [ "$ink" -ge 4 ]
}

# check_window: the window that the row opened, at its scale.
check_window() {
  size=$(xwininfo -id "$window" | awk '/Width:/ { width = $2 } /Height:/ { height = $2 }
                                       END { print width " " height }')
  expected_width=$(device 312)
  expected_height=$(device 117)
  # Qt rounds the window's size to device pixels a pixel either way.
  echo "$size $expected_width $expected_height" | awk '{
      exit !($1 - $3 <= 1 && $3 - $1 <= 1 && $2 - $4 <= 1 && $4 - $2 <= 1) }' ||
    record_failure "$row: the client area is ${size% *}x${size#* }, not ${expected_width}x$expected_height"
  # The lines are read from a descriptor of their own, which no command of
  # the loop reads, and in this shell, which keeps the failures counted.
  while read -r name left top width height face <&5; do
    l=$(device "$left") t=$(device "$top") w=$(device "$width") h=$(device "$height")
    # Without a window manager the window goes where the test moves it,
    # past the screen's edges too.
    xdotool windowmove "$window" $((margin - l)) $((margin - t))
    # Label2 shows the sum of the click before it.
    if ! retry 50 0.2 control_shown "$l" "$t" "$w" "$h" "$face"; then
      record_failure "$row: $name is not drawn whole at ${w}x$h+$l+$t: ${problems}ink on $ink rows"
    fi
    if [ "$name" = Command1 ]; then
      xdotool mousemove $((margin + w / 2)) $((margin + h / 2)) click 1
    fi
  done 5<<EOF
$controls
EOF
}

while read -r screen dots_per_inch scale expected settings <&6; do
  row="$screen, ${settings:-no settings}"
  [ "$dots_per_inch" = - ] || row="$screen, Xft.dpi $dots_per_inch, ${settings:-no settings}"
  failures_before=$failures
  start_virtual_display 24 "$screen"
  if [ "$dots_per_inch" != - ]; then
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dots_per_inch")"
  fi
  # The settings are single words, split here on purpose.
  # shellcheck disable=SC2086
  env XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb $settings "$program" \
    >"$work/out" 2>"$work/err" &
  program_pid=$!
  window=""
  retry 300 0.1 window_or_end || true
  status=0
  if [ -n "$window" ]; then
    case $expected in
      opens | below-one) check_window ;;
      *) record_failure "$row: the window opened, where the start must be refused" ;;
    esac
    [ -s "$work/err" ] && record_failure "$row: the program wrote: $(cat "$work/err")"
    [ "$failures" -eq "$failures_before" ] && echo "ok: $row: opens, every control whole"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  elif has_ended "$program_pid"; then
    wait "$program_pid" || status=$?
    case $expected in
      unreadable) expect_refusal "$row" \
        "with $settings the window's text is smaller than the readable 6 pixels" ;;
      below-one)
        case $qt_version in
          6.4.*) expect_refusal "$row" \
            "with $settings Qt draws the window's contents at a scale of 1, not at the window's scale of $scale$" ;;
          *) expect_refusal "$row" "with $settings \(Qt draws the window's contents at a scale \
of [0-9.]*, not at the window's scale of $scale\|the window's text is smaller than the readable \
6 pixels\)$" ;;
        esac ;;
      *) record_failure "$row: refused, with exit code $status: $(cat "$work/err")" ;;
    esac
  else
    record_failure "$row: neither a window nor an end within 30 s"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  program_pid=""
  stop_virtual_display
done 6<<EOF
$rows
EOF

exit_if_failed
