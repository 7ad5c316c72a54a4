#!/bin/sh
# Packages the build with CPack, as scripts/build-deb does, into a directory
# of the test's own, and checks the .deb as apt and dpkg see it: its name,
# version and architecture; dependencies computed from the libraries the
# executable links, Qt Widgets among them, and the Qt platform plugins that
# nothing links; exactly the files that the install rules give, the
# executable stripped; and that apt can install it here, every dependency
# resolved (simulated, so the machine is left as it was).
# Usage: desktop_deb_test.sh BUILD-DIR DESKTOP-PROBE
set -eu
build=$1
probe=$2
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
cleanup() { stop_virtual_display; }
need_commands Xvfb cpack dpkg-deb dpkg-shlibdeps file apt-get
skip_if_missing

# The program refuses Qt's offscreen platform, which shows no window.
start_virtual_display
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 timeout 60 "$probe" >"$work/probe" 2>/dev/null
stop_virtual_display
id=$(sed -n 's/^desktop file: //p' "$work/probe")
version=$(sed -n 's/^version: //p' "$work/probe")
architecture=$(dpkg --print-architecture)

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack-log" 2>&1; then
  cat "$work/cpack-log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
package=$work/out/series-sum_${version}_$architecture.deb
if [ ! -f "$package" ]; then
  echo "FAIL: no series-sum_${version}_$architecture.deb; cpack made: $(ls "$work/out")" >&2
  exit 1
fi

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = series-sum ] || record_failure "the package is named '$(field Package)'"
[ "$(field Version)" = "$version" ] || record_failure "the package's version is '$(field Version)'"
[ "$(field Architecture)" = "$architecture" ] || record_failure "the package is for '$(field Architecture)'"
# One dependency a line, without its version.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins; do
  grep -qx "$library" "$work/depends" || record_failure "the package does not depend on $library"
done
# dpkg-shlibdeps gives each library's dependency the version it needs.
field Depends | grep -q 'libqt6widgets6 (>= 6' ||
  record_failure "the Qt Widgets dependency has no version: $(field Depends)"

dpkg-deb --contents "$package" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort >"$work/contents"
installed_files "$build" "$id" >"$work/expected"
diff -u "$work/expected" "$work/contents" >&2 || record_failure "the package holds other files"
dpkg-deb --extract "$package" "$work/root"
file -b "$work/root/usr/bin/series-sum" | grep -q ', stripped$' ||
  record_failure "the packaged executable is not stripped: $(file -b "$work/root/usr/bin/series-sum")"

# apt reads the package's dependencies and resolves them against the
# machine's installed packages and its package lists.
if apt-get install --simulate --yes "$package" >"$work/apt" 2>&1; then
  grep -q "^Inst series-sum (${version} " "$work/apt" ||
    record_failure "apt would not install the package: $(cat "$work/apt")"
else
  record_failure "apt cannot install the package: $(cat "$work/apt")"
fi

exit_if_failed
echo "ok: $(basename "$package"), depending on: $(field Depends)"
