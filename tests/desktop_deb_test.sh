#!/bin/sh
# Packages the build with CPack, as scripts/build-deb does, into a directory
# of the test's own, and checks the .deb as apt and dpkg see it: its name,
# version and architecture; its maintainer and homepage, the build's; a
# dependency on the package of each library the executable links, as the
# machine's dpkg knows it, Qt Widgets among them, and on the Qt platform
# plugins that nothing links; exactly the files that the install rules give,
# the executable stripped; and that apt can install it here, every
# dependency resolved (simulated, so the machine is left as it was).
# Usage: desktop_deb_test.sh BUILD-DIR DESKTOP-PROBE SOURCE-DIR
set -eu
build=$1
probe=$2
source=$3
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
cleanup() { stop_virtual_display; }
need_commands Xvfb cpack dpkg-deb dpkg-shlibdeps file apt-get
skip_if_missing

# The program refuses Qt's offscreen platform, which shows no window.
start_virtual_display
if ! QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 timeout 60 "$probe" >"$work/probe" \
  2>"$work/probe-errors"; then
  cat "$work/probe-errors" >&2
  echo "FAIL: the program did not start under a virtual X server" >&2
  exit 1
fi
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
# The address and the homepage the build was given; without an address, the
# one that signs CHANGELOG, which reaches no one, and without a homepage none.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
contact=$(cached SERIES_SUM_CONTACT)
[ -n "$contact" ] || contact=$(sed -n 's/^ -- [^<]* <\([^>]*\)>  .*/\1/p' "$source/CHANGELOG" | head -n 1)
[ "$(field Maintainer)" = "series-sum developers <$contact>" ] ||
  record_failure "the package's maintainer is '$(field Maintainer)', not series-sum developers <$contact>"
[ "$(field Homepage)" = "$(cached SERIES_SUM_HOMEPAGE)" ] ||
  record_failure "the package's homepage is '$(field Homepage)', not '$(cached SERIES_SUM_HOMEPAGE)'"
dpkg-deb --contents "$package" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort >"$work/contents"
installed_files "$build" "$id" >"$work/expected"
diff -u "$work/expected" "$work/contents" >&2 || record_failure "the package holds other files"
dpkg-deb --extract "$package" "$work/root"
executable=$work/root/usr/bin/series-sum
file -b "$executable" | grep -q ', stripped$' ||
  record_failure "the packaged executable is not stripped: $(file -b "$executable")"

# The packages to depend on are those that hold the libraries the executable
# links, whatever a release calls them (libqt6core6 on Debian 12,
# libqt6core6t64 on Debian 13). The dynamic linker finds each library;
# dpkg knows it by its path as its package installed it, which on a system
# with /lib merged into /usr can be the other of the two.
# One dependency a line, without its version.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' >"$work/depends"
readelf --dynamic "$executable" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$work/needed"
grep -qx 'libQt6Widgets\.so\.6' "$work/needed" ||
  record_failure "the executable does not link Qt Widgets: $(cat "$work/needed")"
ldd "$executable" >"$work/ldd"
widgets_package=""
while IFS= read -r library; do
  path=$(awk -v library="$library" '$1 == library && $2 == "=>" { print $3 }' "$work/ldd")
  package_of_library=""
  for candidate in "$path" "/usr$path" "${path#/usr}"; do
    [ -n "$package_of_library" ] || [ -z "$path" ] ||
      package_of_library=$(dpkg-query --search "$candidate" 2>/dev/null | sed -n 's/:.*//p' | head -n 1)
  done
  if [ -z "$package_of_library" ]; then
    record_failure "no installed package holds $library, which the executable links (at '$path')"
  elif ! grep -qx "$package_of_library" "$work/depends"; then
    record_failure "the package does not depend on $package_of_library, which holds $library"
  fi
  [ "$library" = libQt6Widgets.so.6 ] && widgets_package=$package_of_library
done <"$work/needed"
grep -qx qt6-qpa-plugins "$work/depends" || record_failure "the package does not depend on qt6-qpa-plugins"
# dpkg-shlibdeps gives each library's dependency the version it needs.
[ -z "$widgets_package" ] || field Depends | grep -q "$widgets_package (>= 6" ||
  record_failure "the Qt Widgets dependency has no version: $(field Depends)"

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
