#!/bin/sh
# The release tarball as packagers take it: two clones of the source tree's
# last commit, at paths of different lengths, one checked out under a umask
# that keeps every file to its owner and a while after the other, make it byte
# for byte alike with scripts/release-tarball. It is named
# series-sum-VERSION.tar.gz after the version that the top-level
# CMakeLists.txt states, everything in it is under the one top folder
# series-sum-VERSION/, and it holds exactly the files the commit has, each
# with the commit's time.
# Usage: release_tarball_test.sh SOURCE-DIR
set -eu
source=$1
. "$source/tests/shell_test_support.sh"
need_commands git tar gzip
skip_if_missing
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" != "$(cd "$source" && pwd -P)" ]; then
  # The form of every skip's line, as a release tarball's tree has no git.
  echo "SKIP: missing: a git checkout at $source, whose clones the test compares"
  exit 77
fi
unset SOURCE_DATE_EPOCH

# make_tarball DIRECTORY UMASK: clones the source tree there under UMASK and
# makes the tarball in it; prints the tarball's path.
make_tarball() {
  (umask "$2" && git clone --quiet --no-hardlinks "$source" "$1") >&2
  sh "$1/scripts/release-tarball" "$1/out" 2>"$work/tarball-log" || {
    cat "$work/tarball-log" >&2
    echo "FAIL: scripts/release-tarball failed in $1" >&2
    exit 1
  }
}
one=$(make_tarball "$work/one" 022)
sleep 1
other=$(make_tarball "$work/a/much/longer/path/to/another" 077)

cmp "$one" "$other" >&2 || record_failure "the tarballs of two clones differ"

version=$(sed -n '/^project(series-sum$/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' "$source/CMakeLists.txt")
top=series-sum-$version
[ "$(basename "$one")" = "$top.tar.gz" ] || record_failure "the tarball is named $(basename "$one")"
tops=$(tar -tzf "$one" | sed 's|/.*||' | sort -u | tr '\n' ' ')
[ "$tops" = "$top " ] || record_failure "the tarball's top folders are: $tops"

git -C "$work/one" ls-files | LC_ALL=C sort >"$work/committed"
tar -tzf "$one" | sed -n "s|^$top/||p" | LC_ALL=C sort >"$work/packed"
diff -u "$work/committed" "$work/packed" >&2 || record_failure "the tarball holds other files than the commit"
expected_time=$(date -u -d "@$(git -C "$source" log -1 --format=%ct)" '+%Y-%m-%d %H:%M')
tar --utc -tvzf "$one" | awk '{ print $4 " " $5 }' | sort -u >"$work/times"
[ "$(cat "$work/times")" = "$expected_time" ] ||
  record_failure "the tarball's files are not all of the commit's time, $expected_time: $(cat "$work/times")"

exit_if_failed
echo "ok: $(basename "$one"), the same from two clones, all under $top/"
