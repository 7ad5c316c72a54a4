#!/bin/sh
# The .deb as scripts/build-deb makes it for release, from the release tarball
# that scripts/release-tarball makes of the source tree: the tarball holds
# exactly the files git tracks; two builds of it in different directories, with the time
# of the last commit, give the same bytes; every file in the package carries
# that time; and lintian, run with --pedantic as a user other than root, as
# Debian runs it, reports nothing at all: no error, warning, info or
# pedantic tag, but for the one, on Debian 13, in which AppStream asks for
# the homepage that the project has not; and the package's program, unpacked,
# passes scripts/test-installed.
# Usage: release_deb_test.sh SOURCE-DIR
set -eu
source=$1
. "$source/tests/shell_test_support.sh"
need_commands lintian setpriv
# scripts/build-deb installs the packages it needs where they are missing;
# a test installs nothing, so it goes without them.
missing_packages=$(sh "$source/scripts/install-packages" --check package) ||
  missing_tools="$missing_tools ${missing_packages#missing Debian packages: }"
skip_if_missing

if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  epoch=$(git -C "$source" log -1 --format=%ct)
else
  # A tree unpacked from a release tarball: any fixed time will do.
  epoch=1797552000
fi
if ! tarball=$(SOURCE_DATE_EPOCH=$epoch sh "$source/scripts/release-tarball" "$work/source-package" \
  2>"$work/tarball-log"); then
  cat "$work/tarball-log" >&2
  echo "FAIL: scripts/release-tarball could not make the tarball" >&2
  exit 1
fi
top=$(basename "$tarball" .tar.gz)
tar -tzf "$tarball" | sed -n "s|^$top/||p" | grep -v '/$' | grep . | LC_ALL=C sort >"$work/packaged"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files that the work tree has deleted are not there to take.
  git -C "$source" ls-files | while IFS= read -r path; do
    [ -e "$source/$path" ] && echo "$path"
  done | LC_ALL=C sort >"$work/tracked"
  diff -u "$work/tracked" "$work/packaged" >&2 ||
    record_failure "the release tarball holds other files than git tracks"
fi

# build_deb DIRECTORY: unpacks the source package there and runs build-deb.
build_deb() {
  mkdir -p "$1"
  tar -xzf "$tarball" -C "$1"
  if ! SOURCE_DATE_EPOCH=$epoch sh "$1/$top/scripts/build-deb" >"$1/log" 2>&1; then
    tail -n 40 "$1/log" >&2
    echo "FAIL: scripts/build-deb failed in $1" >&2
    exit 1
  fi
  ls "$1/$top"/build/deb/*.deb
}
# The two builds run side by side; each writes its package's name, or
# nothing where it failed, having said why.
build_deb "$work/one" >"$work/one.name" &
one_pid=$!
build_deb "$work/a/longer/path" >"$work/other.name" &
other_pid=$!
built=yes
wait "$one_pid" || built=""
wait "$other_pid" || built=""
[ -n "$built" ] || exit 1
one=$(cat "$work/one.name")
other=$(cat "$work/other.name")

if ! cmp "$one" "$other" >&2; then
  record_failure "two builds in different directories differ"
  # Which packaged files differ, for the report.
  for deb in "$one" "$other"; do
    mkdir -p "$deb.tree" && dpkg-deb -R "$deb" "$deb.tree"
  done
  diff -r "$one.tree" "$other.tree" >&2 || true
fi

# The executable's debug information, beside the package: the same bytes
# from both builds, with the build id of the package's executable, by which
# debuggers match them, and the debug sections that the package left out.
build_id() { readelf --notes "$1" 2>/dev/null | sed -n 's/^ *Build ID: //p'; }
if [ ! -f "${one%.deb}.debug" ]; then
  record_failure "scripts/build-deb left no $(basename "${one%.deb}.debug") beside the package"
else
  cmp "${one%.deb}.debug" "${other%.deb}.debug" >&2 || record_failure "the two builds' debug files differ"
  dpkg-deb --fsys-tarfile "$one" | tar -xOf - ./usr/bin/series-sum >"$work/packaged-executable"
  [ -n "$(build_id "$work/packaged-executable")" ] &&
    [ "$(build_id "$work/packaged-executable")" = "$(build_id "${one%.deb}.debug")" ] ||
    record_failure "the debug file's build id '$(build_id "${one%.deb}.debug")' is not the packaged" \
      "executable's, '$(build_id "$work/packaged-executable")'"
  readelf --section-headers "${one%.deb}.debug" | grep -q '\.debug_info' ||
    record_failure "the debug file holds no .debug_info"
fi

# Every entry, by dpkg-deb's listing of its date and time, has the epoch's.
expected_time=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
dpkg-deb --contents "$one" | awk '{ print $4 " " $5 }' | sort -u >"$work/times"
[ "$(cat "$work/times")" = "$expected_time" ] ||
  record_failure "the package's files are not all of the last commit's time, $expected_time:" \
    "$(cat "$work/times")"

# lintian reads the package as any user: as root, the check runs as nobody,
# in a folder of its own under /tmp, open to reading, and started there.
# Neither this test's work directory nor the folder it is started from need
# be one that nobody may enter, as in a clone in a home folder of mode 0700,
# and lintian changes back to the folder it was started in.
lintian_dir=$(mktemp -d /tmp/series-sum-lintian.XXXXXX)
cleanup() { rm -rf "$lintian_dir"; }
chmod 755 "$lintian_dir"
cp "$one" "$lintian_dir/"
chmod 644 "$lintian_dir/$(basename "$one")"
if [ "$(id -u)" -eq 0 ]; then
  as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=$lintian_dir"
  # On a system closed to other users, as a chroot made in a private
  # temporary directory is (its root directory 0700), the user nobody can
  # start no program at all; a capability to read is no help, as man, which
  # lintian runs, asks access(2), which heeds the real user alone. There
  # lintian runs as root, and says so.
  if ! (cd "$lintian_dir" && $as_user true) 2>/dev/null; then
    echo "note: the system's root directory is closed to other users: lintian runs as root"
    as_user=""
  fi
else
  as_user=""
fi
status=0
# Its tags go to the standard output; the standard error stream only says
# what went wrong, or that it runs as root.
(cd "$lintian_dir" && exec $as_user lintian --pedantic --display-info "$(basename "$one")") \
  >"$work/lintian-report" 2>"$work/lintian-errors" || status=$?
[ "$status" -eq 0 ] || record_failure "lintian ended with $status: $(cat "$work/lintian-errors")"
# The release is built with no homepage, as the project has none yet, and
# AppStream 1.0 (Debian 13) fails a metainfo without one on that warning
# alone; lintian runs the same validation of the package's tree, without
# --strict, and says only that it failed. The tag goes through where the
# metainfo has no homepage and that validation finds nothing but its want.
tag='^W: series-sum: appstream-metadata-validation-failed '
if grep -q "$tag" "$work/lintian-report"; then
  dpkg-deb --extract "$one" "$work/tree"
  appstreamcli validate-tree --no-net "$work/tree" >"$work/appstream-report" 2>&1 || true
  if ! grep -q '<url type="homepage">' "$work"/tree/usr/share/metainfo/*.xml &&
    [ "$(appstream_findings "$work/appstream-report")" = url-homepage-missing ]; then
    echo "note: lintian's appstream-metadata-validation-failed is AppStream's url-homepage-missing:" \
      "the release has no homepage to give"
    sed -i "/$tag/d" "$work/lintian-report"
  else
    record_failure "appstreamcli validate-tree of the package: $(cat "$work/appstream-report")"
  fi
fi
# No other tag is let through: the package had errors (no copyright file, no
# change log), a warning (no manual page) and info tags (no BIND_NOW, no
# FORTIFY, the .comment section, no Keywords in the desktop entry), each
# mended rather than overridden.
[ -s "$work/lintian-report" ] && record_failure "lintian --pedantic reports: $(cat "$work/lintian-report")"

# The package's program, with the desktop entry and the metainfo beside it,
# as scripts/test-installed tests an installed copy: a test installs nothing,
# so the package is unpacked into a folder of the test's own, and its program
# runs with the machine's libraries.
dpkg-deb --extract "$one" "$work/unpacked"
installed_status=0
sh "$source/scripts/test-installed" "$work/unpacked/usr/bin/series-sum" >"$work/test-installed" 2>&1 ||
  installed_status=$?
case $installed_status in
  0) sed -n '$p' "$work/test-installed" ;;
  77) if [ "$failures" -eq 0 ]; then
        grep '^SKIP: ' "$work/test-installed"
        exit 77
      fi ;;
  *) cat "$work/test-installed" >&2
     record_failure "scripts/test-installed fails on the package's program" ;;
esac

exit_if_failed
echo "ok: $(basename "$one"), the same from two directories, with nothing for lintian to report," \
  "and its program passes scripts/test-installed"
