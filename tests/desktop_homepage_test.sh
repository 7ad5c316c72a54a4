#!/bin/sh
# Where a homepage and a maintainers' address go when a build is given them.
# The project has neither yet, so the test configures the tree afresh with
# ones at the reserved domain example.org: the metainfo gives both and passes
# AppStream's validator without a warning, on Debian 12's AppStream 0.16 as
# on Debian 13's 1.0; the manual page shows both and renders without a
# warning; the copyright file and the package's settings carry them. A
# homepage that is not an http(s) URL, or an address that is not one, ends
# the configuration with a line that says so.
# Usage: desktop_homepage_test.sh SOURCE-DIR GENERATOR CXX-COMPILER
set -eu
source=$1
generator=$2
compiler=$3
. "$source/tests/shell_test_support.sh"
need_commands appstreamcli man
skip_if_missing

homepage=https://example.org/series-sum
contact=series-sum@example.org

# configure DIRECTORY OPTION...: configures the program alone, as a packager
# does, in DIRECTORY beneath the work directory, its output in DIRECTORY.log.
configure() {
  directory=$work/$1
  shift
  cmake -S "$source" -B "$directory" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
    -DBUILD_TESTING=OFF -DSERIES_SUM_BUILD_BENCHMARKS=OFF "$@" >"$directory.log" 2>&1
}

for case in "SERIES_SUM_HOMEPAGE=example.org/series-sum|SERIES_SUM_HOMEPAGE is 'example.org/series-sum', not an http or https URL" \
  "SERIES_SUM_CONTACT=The series-sum authors|SERIES_SUM_CONTACT is 'The series-sum authors', not a mail address"; do
  setting=${case%%|*}
  if configure refused "-D$setting"; then
    record_failure "the build took -D$setting"
  elif ! grep -qF "${case#*|}" "$work/refused.log"; then
    record_failure "-D$setting was refused with: $(cat "$work/refused.log")"
  fi
  rm -rf "$work/refused"
done

if ! configure build "-DSERIES_SUM_HOMEPAGE=$homepage" "-DSERIES_SUM_CONTACT=$contact" ||
  ! cmake --build "$work/build" --target documents >>"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "FAIL: the tree did not configure with a homepage and an address" >&2
  exit 1
fi
packaging=$work/build/packaging

# The metainfo in a tree of its own with the desktop entry it launches, as a
# package installs them. AppStream 1.0 warns of no missing homepage now, and
# neither release finds anything else but the developer's names.
root=$work/root
mkdir -p "$root/usr/share/metainfo" "$root/usr/share/applications"
cp "$packaging"/*.metainfo.xml "$root/usr/share/metainfo/"
cp "$packaging"/*.desktop "$root/usr/share/applications/"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
# As lintian runs it: it passes.
appstreamcli validate-tree --no-net "$root" >"$work/report" 2>&1 ||
  record_failure "appstreamcli validate-tree: $(cat "$work/report")"
appstreamcli validate-tree --no-net --strict "$root" >"$work/strict-report" 2>&1 || true
[ -z "$(appstream_findings "$work/strict-report")" ] ||
  record_failure "appstreamcli validate-tree --strict: $(cat "$work/strict-report")"
grep -qx "  <url type=\"homepage\">$homepage</url>" "$metainfo" ||
  record_failure "the metainfo gives no homepage $homepage: $(cat "$metainfo")"
grep -qx "  <update_contact>$contact</update_contact>" "$metainfo" ||
  record_failure "the metainfo gives no update contact $contact: $(cat "$metainfo")"

LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$packaging/series-sum.1.gz" \
  >"$work/manual" 2>"$work/manual-warnings" || record_failure "man could not render the manual page"
[ -s "$work/manual-warnings" ] &&
  record_failure "the manual page renders with: $(cat "$work/manual-warnings")"
for link in "$homepage" "$contact"; do
  grep -qF "$link" "$work/manual" || record_failure "the manual page does not show $link"
done

grep -qx "Upstream-Contact: series-sum developers <$contact>" "$packaging/copyright" ||
  record_failure "the copyright file's contact is: $(grep '^Upstream-Contact:' "$packaging/copyright")"
# What cpack writes into the package's control file.
grep -qxF "set(CPACK_PACKAGE_CONTACT \"series-sum developers <$contact>\")" \
  "$work/build/CPackConfig.cmake" || record_failure "the package's maintainer is not $contact"
grep -qxF "set(CPACK_DEBIAN_PACKAGE_HOMEPAGE \"$homepage\")" "$work/build/CPackConfig.cmake" ||
  record_failure "the package's homepage is not $homepage"

exit_if_failed
echo "ok: the homepage and the address reach the metainfo, which validates, the manual page and the package"
