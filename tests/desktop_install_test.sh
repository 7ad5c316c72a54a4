#!/bin/sh
# Installs the build into a directory of the test's own, as a distribution's
# package does (cmake --install with the prefix /usr), and checks what a Linux
# desktop finds there: exactly the executable, the desktop entry, the globe at
# 16, 32 and 48 pixels in the hicolor theme and the AppStream metainfo, each
# named by the id the program itself gives the desktop; the entry and the
# metainfo pass Debian's validators without a warning; the icons are the
# pictures as drawn, not blurred; the executable starts. The Windows icon file
# exported beside the PNGs holds the same three sizes.
# Usage: desktop_install_test.sh BUILD-DIR SOURCE-DIR DESKTOP-PROBE
set -eu
build=$1
source=$2
probe=$3
. "$source/tests/shell_test_support.sh"
. "$source/tests/desktop_pictures.sh"

# The id and the version as the running program states them.
if ! QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$probe" >"$work/probe" 2>"$work/probe-errors"; then
  cat "$work/probe-errors" >&2
  echo "FAIL: the program did not start on the offscreen platform" >&2
  exit 1
fi
id=$(sed -n 's/^desktop file: //p' "$work/probe")
version=$(sed -n 's/^version: //p' "$work/probe")
if [ -z "$id" ] || [ -z "$version" ]; then
  echo "FAIL: the program gives no desktop file name or no version:" >&2
  cat "$work/probe" >&2
  exit 1
fi

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install-log"

(cd "$root" && find . ! -type d) | LC_ALL=C sort >"$work/installed"
installed_files "$id" >"$work/expected"
diff -u "$work/expected" "$work/installed" >&2 || fail "the installed files are not the expected ones"

entry=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" >"$work/entry-report" 2>&1 || true
  [ -s "$work/entry-report" ] && fail "desktop-file-validate: $(cat "$work/entry-report")"
  value() { sed -n "s/^$1=//p" "$entry"; }
  for key_and_value in "Type=Application" "Name=Сумма бесконечного ряда" "Exec=series-sum" \
    "Icon=$id" "Categories=Education;Math;"; do
    key=${key_and_value%%=*}
    [ "$(value "$key")" = "${key_and_value#*=}" ] ||
      fail "the entry's $key is '$(value "$key")', not '${key_and_value#*=}'"
  done
  # What the window's X class really is, the real-window test for high
  # density compares; here only that the entry names one.
  for key in "Name\[en\]" Comment StartupWMClass; do
    [ -n "$(value "$key")" ] || fail "the entry has no $key"
  done
  [ -x "$root/usr/bin/$(value Exec)" ] || fail "the entry's Exec is not the installed executable"
fi
if [ -f "$metainfo" ]; then
  # --strict fails on anything above a pedantic hint; the tree check also
  # finds the desktop entry that the metainfo launches.
  appstreamcli validate-tree --no-net --strict "$root" >"$work/metainfo-report" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/metainfo-report")"
  element() { sed -n "s|^ *<$1>\\(.*\\)</${1%% *}>\$|\\1|p" "$metainfo"; }
  [ "$(element id)" = "$id" ] || fail "the metainfo's id is '$(element id)'"
  [ "$(element 'launchable type="desktop-id"')" = "$id.desktop" ] ||
    fail "the metainfo launches '$(element 'launchable type="desktop-id"')'"
  [ "$(element binary)" = series-sum ] || fail "the metainfo provides '$(element binary)'"
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "the metainfo has no release $version, the program's version"
fi

globe_palette "$source/window/globe_16.xpm" "$source/window/globe_32.xpm" >"$work/palette"
for size in 16 32 48; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "the ${size}x$size icon is: $(file -b "$png")"
  case $size in
    48) check_picture "the ${size}x$size icon" "$png" "$size" "$work/palette" ;;
    *)
      check_picture "the ${size}x$size icon" "$png" "$size" "$work/palette" \
        "$source/window/globe_$size.xpm"
      ;;
  esac
done

windows_icon=$build/packaging/icons/series-sum.ico
file -b "$windows_icon" | grep -q '^MS Windows icon resource - 3 icons,' ||
  fail "the Windows icon file is: $(file -b "$windows_icon")"
[ "$(identify -format '%m %wx%h,' "$windows_icon")" = "PNG 16x16,PNG 32x32,PNG 48x48," ] ||
  fail "the Windows icon file holds $(identify -format '%m %wx%h,' "$windows_icon")"
check_picture "the Windows icon's 16x16" "${windows_icon}[0]" 16 "$work/palette" \
  "$source/window/globe_16.xpm"
check_picture "the Windows icon's 32x32" "${windows_icon}[1]" 32 "$work/palette" \
  "$source/window/globe_32.xpm"
check_picture "the Windows icon's 48x48" "${windows_icon}[2]" 48 "$work/palette"

# The installed executable finds its libraries and starts: without a display
# it says so and ends with 1, having gone as far as looking for one.
program=$root/usr/bin/series-sum
file -b "$program" | grep -q '^ELF .* executable' || fail "the executable is: $(file -b "$program")"
ldd "$program" | grep 'not found' >&2 && fail "the executable lacks libraries"
# Its libraries are the system's, found where the system keeps them.
readelf --dynamic "$program" | grep -E 'RPATH|RUNPATH' >&2 &&
  fail "the executable has its own library search path"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$program" \
  >"$work/run-output" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q '^series-sum: ' "$work/run-output"; then
  fail "the installed executable ended with $status: $(cat "$work/run-output")"
fi

exit_if_failed
echo "ok: $(wc -l <"$work/installed") files installed under the id $id, valid and sharp"
