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

# release DIRECTORY: clones the source tree there and makes the release in
# it; the zip and the installer are then in DIRECTORY/out.
release() {
  git clone --quiet --no-hardlinks "$source" "$1" >&2
  "$1/scripts/release-windows" "" "$1/out" >"$work/paths" 2>"$work/release-log" || {
    cat "$work/release-log" >&2
    echo "FAIL: scripts/release-windows failed in $1" >&2
    exit 1
  }
}
release "$work/one"
sleep 1
release "$work/a/much/longer/path/to/another"
for file in "$work/one/out"/*; do
  cmp "$file" "$work/a/much/longer/path/to/another/out/${file##*/}" >&2 ||
    record_failure "the two clones' ${file##*/} differ"
done
[ "$(ls "$work/one/out" | wc -l)" -eq 2 ] || record_failure "the release is not a zip and an installer"
exit_if_failed
