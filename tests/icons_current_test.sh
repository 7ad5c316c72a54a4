#!/bin/sh
# The icons kept in packaging/icons/, which the build installs as they are,
# are what export_icon makes of the window's pictures now: each is made
# afresh and compared, the SVG and the Windows icon file byte for byte, the
# PNGs pixel for pixel, as zlib may pack the same pixels otherwise from one
# release to the next. Pixels are compared through the SVG that export_icon
# makes of each PNG, which holds the colour of every visible pixel; the
# globe has no half-transparent ones.
# Usage: icons_current_test.sh EXPORT-ICON ICON-DIR RECIPE...
# with each RECIPE PATH|SIZE:PICTURE..., as packaging/CMakeLists.txt lists them.
set -eu
export_icon=$1
icons=$2
shift 2
. "$(dirname "$0")/shell_test_support.sh"

# same_icon PATH KEPT FRESH: whether the two files, of the kind PATH names,
# are the same icon.
same_icon() {
  case "$1" in
    *.png)
      size=${1%%x*}
      "$export_icon" "$work/kept.svg" "$size:$2" && "$export_icon" "$work/fresh.svg" "$size:$3" &&
        cmp -s "$work/kept.svg" "$work/fresh.svg"
      ;;
    *) cmp -s "$2" "$3" ;;
  esac
}

for recipe in "$@"; do
  path=${recipe%%|*}
  kept=$icons/$path
  fresh=$work/fresh.${path##*.}
  # The pictures, split at the bars.
  pictures=$(echo "${recipe#*|}" | tr '|' '\n')
  echo "$pictures" | tr '\n' '\0' | xargs -0 "$export_icon" "$fresh" >"$work/errors" 2>&1 || {
    record_failure "export_icon could not make $path: $(cat "$work/errors")"
    continue
  }
  if [ ! -f "$kept" ]; then
    record_failure "$kept is missing"
    continue
  fi
  if same_icon "$path" "$kept" "$fresh"; then
    echo "ok: $path"
  else
    record_failure "$path is not what export_icon makes of $(echo "$pictures" | tr '\n' ' ')"
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "After a change to the pictures, remake the icons with" \
    "'cmake --build BUILD-DIR --target update_icons' and commit them." >&2
fi
exit_if_failed
