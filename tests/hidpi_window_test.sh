#!/bin/sh
# Runs the built program on a virtual X server of the test's own, at normal
# pixel density and at double density (QT_SCALE_FACTOR=2, as on a high-density
# screen). At each scale the client area is 312 x 117 device pixels times the
# scale, every control covers its design rectangle times the scale, edge for
# edge, and the icons the window gives the window manager are the globe's
# pictures, not blurred by scaling. The window's X class is the one the
# desktop entry's StartupWMClass names, by which the desktop matches the
# window to its entry.
# Usage: hidpi_window_test.sh SERIES-SUM DESKTOP-ENTRY SAVE-WINDOW-ICONS
set -eu
program=$1
entry=$2
save_window_icons=$3
here=$(dirname "$0")
. "$here/shell_test_support.sh"
. "$here/../scripts/virtual-display.sh"
. "$here/desktop_pictures.sh"
need_commands Xvfb xdotool xwininfo xprop import convert identify compare
skip_if_missing

cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
}
# The frame's record_failure, saying at which scale the failure was found.
record_failure() {
  echo "FAIL: at scale $scale: $*" >&2
  failures=$((failures + 1))
}

globe_palette "$here/../window/globe_16.xpm" "$here/../window/globe_32.xpm" >"$work/palette"

# Form1's controls where its design puts them, in pixels at normal density:
# left, top, width and height.
controls="Label1 8 40 81 41
Label2 96 40 97 41
Command1 224 32 65 49"
purple="#800080"

# Writes the points to look at, "x y expected what" a line: either side of
# each edge of every control, at the edge's middle, the window's purple just
# outside and something else just inside.
edge_points() {
  echo "$controls" | while read -r name left top width height; do
    l=$((left * scale)) t=$((top * scale)) w=$((width * scale)) h=$((height * scale))
    x=$((l + w / 2)) y=$((t + h / 2))
    echo "$((l - 1)) $y purple $name's left edge"
    echo "$l $y other $name's left edge"
    echo "$((l + w - 1)) $y other $name's right edge"
    echo "$((l + w)) $y purple $name's right edge"
    echo "$x $((t - 1)) purple $name's top edge"
    echo "$x $t other $name's top edge"
    echo "$x $((t + h - 1)) other $name's bottom edge"
    echo "$x $((t + h)) purple $name's bottom edge"
  done
}

# Prints what in the window's picture differs from edge_points.
layout_problems() {
  import -window "$window" "$work/shot.png"
  convert "$work/shot.png" -depth 8 txt:- | awk -v points="$work/points" -v purple="$purple" '
    BEGIN {
      while ((getline line < points) > 0) {
        split(line, field, " ")
        key = field[1] "," field[2]
        expected[key] = field[3]
        sub(/^[^ ]* [^ ]* [^ ]* /, "", line)
        what[key] = line
      }
    }
    {
      key = $1
      sub(/:$/, "", key)
      if (!(key in expected)) next
      is_purple = (toupper(substr($3, 1, 7)) == purple)
      if (is_purple != (expected[key] == "purple"))
        print what[key] " at " key " is " $3 ", expected " expected[key]
      delete expected[key]
    }
    END { for (key in expected) print what[key] " at " key " is outside the window" }'
}

# Whether the window's picture shows the layout; sets problems to what
# layout_problems found.
layout_in_place() {
  problems=$(layout_problems) && [ -z "$problems" ]
}

start_virtual_display
for scale in 1 2; do
  failures_before=$failures
  open_window Form1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" || break

  # With no window manager the window is the client area itself.
  size=$(xwininfo -id "$window" | awk '/Width:/ { width = $2 } /Height:/ { height = $2 }
                                       END { print width "x" height }')
  [ "$size" = "$((312 * scale))x$((117 * scale))" ] ||
    record_failure "the client area is $size"

  edge_points >"$work/points"
  # The first paint may follow the mapping, so the picture is taken until it
  # shows the layout or plainly never will, for ten seconds.
  retry 50 0.2 layout_in_place || record_failure "the controls are not where the design puts them:
$problems"

  # The window's X icons, saved as pictures, "WIDTH HEIGHT FILE" a line.
  "$save_window_icons" "$window" "$work/icon-at-$scale" >"$work/icons" ||
    record_failure "the window's icons could not be read"
  sizes=$(awk '{ print $1 "x" $2 }' "$work/icons" | sort -u | tr '\n' ' ')
  case " $sizes" in
    *" 32x32 "*) ;;
    *) record_failure "the window's icons are of sizes '$sizes', none 32x32" ;;
  esac
  while read -r icon_size _ icon; do
    drawn=$here/../window/globe_$icon_size.xpm
    if [ -f "$drawn" ]; then
      check_picture "the ${icon_size}x$icon_size window icon" "$icon" "$icon_size" \
        "$work/palette" "$drawn"
    else
      check_picture "the ${icon_size}x$icon_size window icon" "$icon" "$icon_size" \
        "$work/palette"
    fi
  done <"$work/icons"

  class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
  startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  [ "$class" = "$startup_class" ] ||
    record_failure "the window's class is '$class', the desktop entry's StartupWMClass '$startup_class'"

  close_window
  [ "$failures" -eq "$failures_before" ] &&
    echo "ok: at scale $scale the client area is $size and the controls in place; icons: $sizes"
done

exit_if_failed
