#!/bin/sh
# The Windows release as a user takes it: scripts/release-windows makes the
# zip and the installer from this build; the zip holds the executable, the
# licence and the read-me, the executable the build's own once stripped.
# Under Wine, in a prefix and on a virtual X server of the test's own, the
# installer installs silently (/S) for the user, without administrator
# rights, into the user's programs folder, with a Start menu entry and an
# uninstaller that Settings' list of apps names; the installed program then
# starts and shows its window, which Alt+F4 closes with 0; and the silent
# uninstall leaves the prefix's files and the user's registry as they were
# before the install.
# Usage: windows_installer_test.sh SOURCE-DIR BUILD-DIR WINE-RUN TITLE
set -eu
source=$1
build=$2
wine_run=$3
title=$4
. "$source/tests/shell_test_support.sh"
. "$source/scripts/virtual-display.sh"
need_commands Xvfb xdotool wine wineserver flock makensis zip unzip x86_64-w64-mingw32-strip
skip_if_missing

prefix=$work/prefix
cleanup() {
  "$wine_run" "$prefix" --shut-down
  stop_virtual_display
}
die() {
  echo "FAIL: $*" >&2
  exit 1
}
start_virtual_display || die "no virtual X server"
wine_in() {
  "$wine_run" "$prefix" "$@" 2>>"$work/wine-errors"
}

SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
"$source/scripts/release-windows" "$build" "$work/release" >"$work/release-paths" 2>"$work/release-log" ||
  die "scripts/release-windows failed: $(cat "$work/release-log")"
zip=$(sed -n 1p "$work/release-paths")
installer=$(sed -n 2p "$work/release-paths")

version=${zip##*/series-sum-}
version=${version%-win64.zip}
unzip -Z1 "$zip" >"$work/zipped"
printf 'series-sum-%s/%s\n' "$version" LICENSE.txt "$version" README.txt "$version" series-sum.exe \
  >"$work/wanted-zipped"
diff "$work/wanted-zipped" "$work/zipped" >&2 || record_failure "the zip holds other files"
unzip -q -d "$work/unzipped" "$zip"
x86_64-w64-mingw32-strip --strip-all -o "$work/stripped.exe" "$build/window/series-sum.exe"
cmp -s "$work/stripped.exe" "$work/unzipped/series-sum-$version/series-sum.exe" ||
  record_failure "the zip's executable is not the build's, stripped"

# What the prefix holds before the install: its files, but for the
# temporary folders, and the user's registry as reg exports it.
state() {
  (cd "$prefix/drive_c" && find . -path '*/Temp' -prune -o -print | LC_ALL=C sort)
  wine_in reg export 'HKCU\Software' "C:\\users\\state.reg" /y >/dev/null
  # reg writes UTF-16; its lines, without the export's own header.
  iconv -f UTF-16LE -t UTF-8 "$prefix/drive_c/users/state.reg" | tr -d '\r' | sed 1d
  rm -f "$prefix/drive_c/users/state.reg"
}
# The first run makes the prefix.
wine_in cmd /c exit || die "Wine does not run: $(cat "$work/wine-errors")"
state >"$work/before"

wine_in "$installer" /S || die "the silent install ended with $?: $(cat "$work/wine-errors")"
programs=$(find "$prefix/drive_c/users" -path '*/AppData/Local/Programs/series-sum' -type d)
[ -n "$programs" ] || die "nothing was installed in the user's AppData/Local/Programs/series-sum"
for file in series-sum.exe LICENSE.txt README.txt uninstall.exe; do
  [ -f "$programs/$file" ] || record_failure "the install has no $file"
done
cmp -s "$programs/series-sum.exe" "$work/stripped.exe" ||
  record_failure "the installed executable is not the release's"
find "$prefix/drive_c/users" -path "*/Start Menu/Programs/$title.lnk" | grep -q . ||
  record_failure "the install made no Start menu entry named $title"
wine_in reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\series-sum' \
  /v UninstallString >"$work/uninstall-key" 2>&1 ||
  record_failure "the install registered no uninstaller for the user"
# Nothing outside the user's own places: neither the machine's programs
# folders nor the machine's registry, which a user without administrator
# rights cannot write.
find "$prefix/drive_c/Program Files" "$prefix/drive_c/Program Files (x86)" -iname '*series-sum*' |
  grep . >&2 && record_failure "the install wrote to the machine's programs folders"
wine_in reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\series-sum' \
  >/dev/null 2>&1 && record_failure "the install registered its uninstaller for the machine"

# The installed program shows its window and closes with 0.
windows_path=$(wine_in winepath -w "$programs/series-sum.exe" | tr -d '\r')
wine_in "$windows_path" >"$work/program-out" 2>&1 &
program_pid=$!
window=$(wait_for_window Form1) || die "the installed program shows no window titled Form1"
xdotool windowfocus --sync "$window" key alt+F4
wait_for_exit "$program_pid" || die "the installed program is still running after Alt+F4"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || record_failure "the installed program ended with $status after Alt+F4"

uninstaller=$(wine_in winepath -w "$programs/uninstall.exe" | tr -d '\r')
wine_in "$uninstaller" /S || record_failure "the silent uninstall ended with $?"
# The uninstaller runs a copy of itself from the temporary folder, so that
# it can remove the original, and ends before that copy has finished; the
# copy removes the folder last.
retry 300 0.1 test ! -e "$programs" || record_failure "the uninstall left $programs"
# It removes the Programs folder above it after that, so the prefix is
# compared once the copy has had its time to finish.
unchanged() {
  state >"$work/after"
  cmp -s "$work/before" "$work/after"
}
retry 100 0.1 unchanged || true
diff -u "$work/before" "$work/after" >&2 ||
  record_failure "the uninstall left the prefix other than it was before the install (above)"
exit_if_failed
