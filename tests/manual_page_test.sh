#!/bin/sh
# The manual page as a user reads it: rendered by man at 80 columns, as
# `man series-sum` shows it, without a warning; no line a merge left behind
# in it; each option that the program's --help lists described under
# OPTIONS; and under EXIT STATUS, in order, exactly the statuses that the
# program ends with: 0 for --version, 1 where it has no display, 2 for an
# option it does not take.
# Usage: manual_page_test.sh PROGRAM MANUAL-PAGE.gz
set -eu
program=$1
manual=$2
. "$(dirname "$0")/shell_test_support.sh"
need_commands man
skip_if_missing

LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" \
  >"$work/manual" 2>"$work/manual-warnings" || record_failure "man could not render the manual page"
[ -s "$work/manual-warnings" ] && record_failure "the manual page renders with: $(cat "$work/manual-warnings")"

# A conflict marker shows in the rendered page as a word of the paragraph
# that it stands in, or on a line of its own.
if grep -n -E '(^| )(<{7}|[|]{7}|={7}|>{7})( |$)' "$work/manual" >"$work/markers"; then
  record_failure "the rendered manual page holds a merge's conflict markers:" "$(cat "$work/markers")"
fi

# section NAME: the rendered section's lines, its heading left out.
section() { sed -n "/^$1\$/,/^[A-Z]/p" "$work/manual" | sed '1d; $d'; }

# The program's own options, as the usage's option lines name them (such as
# "  -h, --help     Displays..."), each as a tag of its own; Qt's, which the
# usage names in its text, in the paragraph that follows.
"$program" --help >"$work/help" 2>&1 || record_failure "--help ended with $?: $(cat "$work/help")"
section OPTIONS >"$work/options"
sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)*\)  .*/\1/p' "$work/help" >"$work/own-options"
[ -s "$work/own-options" ] || record_failure "--help lists no option: $(cat "$work/help")"
while IFS= read -r tag; do
  grep -qx "       $tag" "$work/options" || record_failure "the manual page's OPTIONS have no entry '$tag'"
done <"$work/own-options"
for option in $(grep -v '^  -' "$work/help" | grep -o -E '(^| )-[a-z]+' | sed 's/^ //' | sort -u); do
  grep -q -- "$option" "$work/options" || record_failure "the manual page's OPTIONS do not name $option"
done

# Each status the program ends with, as the page's tags give them: a number
# alone, indented as a tag is.
section "EXIT STATUS" | sed -n 's/^ \{7\}\([0-9][0-9]*\) .*/\1/p' | tr '\n' ' ' >"$work/statuses"
"$program" --version >/dev/null 2>&1 && status=0 || status=$?
version_status=$status
timeout 60 "$program" >/dev/null 2>&1 && status=0 || status=$?
no_display_status=$status
"$program" --no-such-option >/dev/null 2>&1 && status=0 || status=$?
usage_status=$status
[ "$(cat "$work/statuses")" = "$version_status $no_display_status $usage_status " ] ||
  record_failure "the manual page's EXIT STATUS gives '$(cat "$work/statuses")'; the program ends" \
    "with $version_status for --version, $no_display_status without a display and" \
    "$usage_status for an option it does not take"

exit_if_failed
echo "ok: the manual page renders at 80 columns, with the options $(tr '\n' ' ' <"$work/own-options")and" \
  "the statuses $(cat "$work/statuses")"
