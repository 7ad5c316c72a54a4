# The frame the shell tests share, and the checks that several of them make;
# sourced by them, not run on its own. Sourcing it gives the test a work
# directory of its own, $work, which goes when the test exits, and
# record_failure, which reports a failure and lets the test go on to find the
# others; exit_if_failed then ends the test with 1. A test whose steps each
# need the one before defines its own die, which reports and ends the test
# at once.

work=$(mktemp -d)
failures=0

# A test sees none of the session it was started from: whatever display, bus,
# Qt setting or locale the caller had, live or dead, could change what the
# program does. Each test sets what it needs; by default there is no display
# and no session bus, a private runtime directory, Qt's defaults and the
# C.UTF-8 locale.
for variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p; s/^\(LC_[A-Z_]*\)=.*/\1/p'); do
  unset "$variable"
done
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS \
  LANG LANGUAGE XAUTHORITY GTK_THEME FONTCONFIG_FILE FONTCONFIG_PATH
LC_ALL=C.UTF-8
XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export LC_ALL XDG_RUNTIME_DIR
# The exit status of the test's last run of the program, which the test sets.
status=0

# What the test itself must undo on exit, such as ending the processes it
# started; a test that needs it defines its own after sourcing this file. It
# runs before the work directory goes, as those processes may write there,
# and a step of it that fails neither stops the rest nor fails the test.
cleanup() { :; }
trap 'cleanup || true; rm -rf "$work"' EXIT

# A test that needs tools which a build of the program does not, such as a
# virtual X server or a validator, names them first with need_commands and
# need, then calls skip_if_missing: without them it ends as skipped, with 77,
# CTest's SKIP_RETURN_CODE for these tests, and one line naming what is
# missing, so that a package build with only the build dependencies passes.
# scripts/install-packages test installs all of them, and scripts/build-and-test
# fails on any skip.
missing_tools=""
# need_commands COMMAND...: the test runs these programs, found on the PATH.
need_commands() {
  for command in "$@"; do
    command -v "$command" >/dev/null 2>&1 || missing_tools="$missing_tools $command"
  done
}
# need WHAT CHECK...: the test needs WHAT, which is there if the command
# CHECK succeeds.
need() {
  what=$1
  shift
  "$@" >/dev/null 2>&1 || missing_tools="$missing_tools $what"
}
skip_if_missing() {
  [ -z "$missing_tools" ] && return
  echo "SKIP: missing:$missing_tools (scripts/install-packages test installs them)"
  exit 77
}

# record_failure MESSAGE...: reports the failure and counts it.
record_failure() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

exit_if_failed() {
  [ "$failures" -eq 0 ] || exit 1
}

# expect_refusal DESCRIPTION PATTERN: the run of the program just made, with
# its exit status in status and its output in $work/out and $work/err, ended
# as the program must where it cannot show its window: with 1, one line on
# the standard error stream that matches PATTERN after "series-sum: ", and
# nothing on the standard output.
expect_refusal() {
  if [ "$status" -eq 124 ]; then
    record_failure "$1: the program was still running when its time ran out; standard error:"
  elif [ "$status" -gt 128 ]; then
    record_failure "$1: the program was ended by signal $((status - 128)); standard error:"
  elif [ "$status" -ne 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || [ -s "$work/out" ] ||
    ! grep -q "^series-sum: .*$2" "$work/err"; then
    record_failure "$1: exit code $status, standard error:"
  else
    printf 'ok: %s: %s\n' "$1" "$(cat "$work/err")"
    return
  fi
  cat "$work/err" >&2
}

# Prints, in the C locale's order, the files that installing the build in
# BUILD-DIR puts under its root, named by the desktop id ID: the install
# rules and the .deb package must both give exactly these. The copyright file
# and the change log are among them where the build was configured with
# SERIES_SUM_INSTALL_DEBIAN_DOCS.
installed_files() {
  docs=$(sed -n 's/^SERIES_SUM_INSTALL_DEBIAN_DOCS:BOOL=//p' "$1/CMakeCache.txt" | tr '[:lower:]' '[:upper:]')
  case "$docs" in
    ON | 1 | TRUE | YES | Y) docs="./usr/share/doc/series-sum/changelog.gz
./usr/share/doc/series-sum/copyright" ;;
    *) docs="" ;;
  esac
  LC_ALL=C sort <<EOF | grep .
$docs
./usr/bin/series-sum
./usr/share/applications/$2.desktop
./usr/share/icons/hicolor/128x128/apps/$2.png
./usr/share/icons/hicolor/16x16/apps/$2.png
./usr/share/icons/hicolor/256x256/apps/$2.png
./usr/share/icons/hicolor/32x32/apps/$2.png
./usr/share/icons/hicolor/48x48/apps/$2.png
./usr/share/icons/hicolor/64x64/apps/$2.png
./usr/share/icons/hicolor/scalable/apps/$2.svg
./usr/share/man/man1/series-sum.1.gz
./usr/share/metainfo/$2.metainfo.xml
EOF
}

# appstream_findings REPORT: prints what appstreamcli validate-tree, whose
# output is the file REPORT, found at the level of an error, a warning or an
# info, one finding a line as its tag and argument, such as
# "url-homepage-missing"; the pedantic ones it leaves out, and so the one
# that each release finds in the metainfo's two names for its developer:
# AppStream 0.16 (Debian 12) does not know <developer>, which 1.0 brought,
# and 1.0 (Debian 13) deprecates <developer_name>, which is all that 0.16
# reads.
appstream_findings() {
  sed -n 's/^ *[EWI]: [^ ]*: //p' "$1" |
    grep -v -x -e 'unknown-tag developer' -e 'developer-name-tag-deprecated' || true
}
