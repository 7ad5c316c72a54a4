#!/bin/sh
# The Windows release is reproducible: two clones of the source tree's last
# commit, at paths of different lengths and checked out a while apart, each
# build the program with the windows preset and make the zip and the
# installer with scripts/release-windows, byte for byte alike.
# Usage: windows_release_test.sh SOURCE-DIR
set -eu
source=$1
. "$source/tests/shell_test_support.sh"
need_commands git cmake makensis zip x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-strip
skip_if_missing
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$(cd "$source" && pwd -P)" ]; then
  echo "SKIP: $source is not a git checkout, whose clones the test compares"
  exit 77
fi
unset SOURCE_DATE_EPOCH

# clone DIRECTORY: clones the source tree there.
clone() {
  git clone --quiet --no-hardlinks "$source" "$1" >&2
}
# release DIRECTORY: makes the release in the clone there, into
# DIRECTORY/out, or says why it could not and fails.
release() {
  "$1/scripts/release-windows" "" "$1/out" >"$1.paths" 2>"$1.release-log" || {
    cat "$1.release-log" >&2
    echo "FAIL: scripts/release-windows failed in $1" >&2
    return 1
  }
}
clone "$work/one"
sleep 1
clone "$work/a/much/longer/path/to/another"
# The two builds run side by side.
release "$work/one" &
one_pid=$!
release "$work/a/much/longer/path/to/another" &
other_pid=$!
built=yes
wait "$one_pid" || built=""
wait "$other_pid" || built=""
[ -n "$built" ] || exit 1
for file in "$work/one/out"/*; do
  cmp "$file" "$work/a/much/longer/path/to/another/out/${file##*/}" >&2 ||
    record_failure "the two clones' ${file##*/} differ"
done
[ "$(ls "$work/one/out" | wc -l)" -eq 2 ] || record_failure "the release is not a zip and an installer"
exit_if_failed
