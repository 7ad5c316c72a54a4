#!/bin/sh
# Configures the metainfo's template from change logs of the test's own, with
# the reader that reads CHANGELOG at configuration (packaging/changelog.cmake),
# run by CMake in script mode: an entry of one item, as CHANGELOG holds now,
# and one of several, continued on indented lines, apart by an empty line and
# with characters that XML must escape, each give the entry's date and an
# <li> for every item, whole. An entry of another release or program, or one
# not in the format, stops the configuration with a line that says why.
# Usage: changelog_test.sh CMAKE SOURCE-DIR
set -eu
cmake=$1
source=$2
. "$source/tests/shell_test_support.sh"

cat >"$work/configure.cmake" <<END
include($source/packaging/changelog.cmake)
read_latest_release(\${CHANGELOG} series-sum 1.00)
set(SERIES_SUM_APP_ID io.github.seriessum.SeriesSum)
set(PROJECT_NAME series-sum)
set(PROJECT_VERSION 1.00)
configure_file($source/packaging/metainfo.xml.in $work/metainfo.xml @ONLY)
END
trailer=' -- The series-sum authors <series-sum@example.invalid>'

# Configures the metainfo from $work/CHANGELOG, leaving CMake's exit status in
# status and its messages in $work/err.
read_changelog() {
  rm -f "$work/metainfo.xml"
  status=0
  "$cmake" -DCHANGELOG="$work/CHANGELOG" -P "$work/configure.cmake" >"$work/out" 2>"$work/err" ||
    status=$?
}

# expect_release DESCRIPTION: the metainfo's release reads as standard input.
expect_release() {
  cat >"$work/expected"
  read_changelog
  if [ "$status" -ne 0 ]; then
    record_failure "$1: CMake ended with $status: $(cat "$work/err")"
    return
  fi
  sed -n '/^    <release /,/^    <\/release>/p' "$work/metainfo.xml" >"$work/release"
  if diff -u "$work/expected" "$work/release" >&2; then
    echo "ok: $1"
  else
    record_failure "$1: the metainfo's release is not the expected one"
  fi
}

# expect_refusal_of DESCRIPTION PATTERN: CMake stops, with an error that
# matches PATTERN once CMake's wrapping of it is undone.
expect_refusal_of() {
  read_changelog
  if [ "$status" -eq 0 ]; then
    record_failure "$1: CMake took the change log"
  elif ! tr '\n' ' ' <"$work/err" | sed 's/  */ /g' | grep -q "$2"; then
    record_failure "$1: CMake ended with $status, saying: $(cat "$work/err")"
  else
    echo "ok: $1"
  fi
}

cat >"$work/CHANGELOG" <<END
series-sum (1.00) unstable; urgency=medium

  * The first release: one window whose button sums the alternating series
    (-1)^n/(n!)^2 to within 0.00001.

$trailer  Fri, 18 Dec 2026 12:00:00 +0000
END
expect_release "one item over two lines" <<'END'
    <release version="1.00" date="2026-12-18">
      <description>
        <ul>
          <li>The first release: one window whose button sums the alternating series (-1)^n/(n!)^2 to within 0.00001.</li>
        </ul>
      </description>
    </release>
END

cat >"$work/CHANGELOG" <<END
series-sum (1.00) unstable; urgency=medium

  * One line.
  * Sums <b>&</b>; continued
    over two
    more lines.

  * After an empty line.

$trailer  Sat, 2 Jan 2027 09:30:00 +0000

series-sum (0.90) unstable; urgency=medium

  * An earlier release's item.

$trailer  Tue, 1 Dec 2026 12:00:00 +0000
END
expect_release "three items, one continued, one after an empty line" <<'END'
    <release version="1.00" date="2027-01-02">
      <description>
        <ul>
          <li>One line.</li>
          <li>Sums &lt;b&gt;&amp;&lt;/b&gt;; continued over two more lines.</li>
          <li>After an empty line.</li>
        </ul>
      </description>
    </release>
END

# entry HEADING ITEM-LINES DATE: writes a change log of one entry.
entry() {
  printf '%s\n\n%s\n\n%s  %s\n' "$1" "$2" "$trailer" "$3" >"$work/CHANGELOG"
}
entry "series-sum (0.90) unstable; urgency=medium" "  * Old." "Tue, 1 Dec 2026 12:00:00 +0000"
expect_refusal_of "an entry of another release" "latest release is 0.90, the project's version 1.00"
entry "other (1.00) unstable; urgency=medium" "  * Not ours." "Tue, 1 Dec 2026 12:00:00 +0000"
expect_refusal_of "an entry of another program" "does not begin with a release of series-sum"
entry "series-sum (1.00) unstable; urgency=medium" "  * An item
   indented by three." "Tue, 1 Dec 2026 12:00:00 +0000"
expect_refusal_of "a continuation line out of line" "is not a list of"
entry "series-sum (1.00) unstable; urgency=medium" "  An item without its star." \
  "Tue, 1 Dec 2026 12:00:00 +0000"
expect_refusal_of "an item without a star" "is not a list of"
entry "series-sum (1.00) unstable; urgency=medium" "  * An item." "Tuesday"
expect_refusal_of "a trailer without a date" "is not a list of"
entry "series-sum (1.00) unstable; urgency=medium" "  * An item." "Tue, 1 Dex 2026 12:00:00 +0000"
expect_refusal_of "a month that does not exist" "month called Dex"

exit_if_failed
