# The frame the shell tests share, and the checks that several of them make;
# sourced by them, not run on its own. Sourcing it gives the test a work
# directory of its own, $work, which goes when the test exits, and
# record_failure, which reports a failure and lets the test go on to find the
# others; exit_if_failed then ends the test with 1. A test whose steps each
# need the one before defines its own die, which reports and ends the test
# at once. The program's starts go through refused, for a start that must
# end in a refusal, and open_window, for one that must open the window.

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
# The lines with which Qt 6.8's GTK theme says, as it does wherever no
# session bus runs, that it goes without one: a grep pattern.
qt_theme_without_bus='^qt\.qpa\.theme\.dbus: \|^ Check your DBus installation\.$'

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
# nothing on the standard output. A run that refused found still running
# near its time's end is shown as it was then, from $work/still-running.
expect_refusal() {
  if [ "$status" -eq 124 ]; then
    record_failure "$1: the program was still running when its time ran out; as it ran then:"
    cat "$work/still-running" >&2 2>/dev/null || true
    echo "standard error:" >&2
  elif [ "$status" -gt 128 ]; then
    record_failure "$1: the program was ended by signal $((status - 128))" \
      "($(kill -l $((status - 128)) 2>/dev/null)); standard error:"
  elif [ "$status" -ne 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || [ -s "$work/out" ] ||
    ! grep -q "^series-sum: .*$2" "$work/err"; then
    record_failure "$1: exit code $status, standard error:"
  else
    printf 'ok: %s: %s\n' "$1" "$(cat "$work/err")"
    return
  fi
  cat "$work/err" >&2
}

# What a failure reports of a process that did not do what the test expected,
# so that a failure that comes only now and then says what happened: a
# start that ends without its line may have been signalled, or talked to
# another display than its own, and a server that the test stopped may be
# running again.
#
# process_state PID: the process's state as /proc shows it (R running, S
# sleeping, T stopped, Z ended but not yet waited for), or "gone".
process_state() {
  sed -n 's/^[0-9]* (.*) \([A-Z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null | grep . || echo gone
}
# describe_processes PID: the process and those under it, each with its
# threads' states and the system calls they are blocked in (number and
# arguments, as /proc/PID/task/TID/syscall gives them), and its
# descriptors, a Unix socket with the process at its other end where ss
# shows it. The X connection is such a socket, its server the process at
# the other end.
describe_processes() {
  [ -d "/proc/$1" ] || {
    echo "   process $1: gone"
    return
  }
  echo "   process $1 ($(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | cut -c 1-200)):"
  for task in /proc/"$1"/task/*; do
    echo "     thread ${task##*/} $(sed 's/^[0-9]* \((.*)\) \([A-Z]\) .*/\1 \2/' "$task/stat" 2>/dev/null)," \
      "in $(cat "$task/wchan" 2>/dev/null), system call $(cat "$task/syscall" 2>/dev/null)"
  done
  ss -xapn >"$work/sockets" 2>/dev/null || : >"$work/sockets"
  for descriptor in /proc/"$1"/fd/*; do
    target=$(readlink "$descriptor" 2>/dev/null) || continue
    case $target in
      socket:*)
        inode=${target#socket:[}
        inode=${inode%]}
        # ss gives each Unix socket's address, with its inode as the port,
        # then its peer's, and the process that holds it; a connection that
        # its server has not yet accepted has no peer.
        target="$target $(awk -v inode="$inode" '
          { address[$6] = $5; peer[$6] = $8; users[$6] = $9 }
          END { if (!(inode in peer)) exit
            other = peer[inode]
            if (other == 0) print "(no peer: not accepted by a server)"
            else printf "peer %s %s %s\n", other, address[other], users[other] }' "$work/sockets")"
        ;;
    esac
    echo "     descriptor ${descriptor##*/}: $target"
  done
  for child in $(grep -l "^[0-9]* (.*) [A-Z] $1 " /proc/[0-9]*/stat 2>/dev/null | sed 's|/proc/\([0-9]*\)/stat|\1|'); do
    describe_processes "$child"
  done
}

# milliseconds_since START: the milliseconds since START, a time in
# nanoseconds as date +%s%N prints it.
milliseconds_since() {
  echo $((($(date +%s%N) - $1) / 1000000))
}

# The starts of the program that the tests make, one that must be refused
# and one that must open the window, with the same words for each: first the
# start's VARIABLE=VALUE settings, then "--" and the program's arguments,
# where it has any. A test sets program to the executable; every start gets
# the variables of start_variables before its own, which the test may add
# to, and counts as hung after start_bound seconds. Each start has a font
# cache folder of the test's own, so that none writes the user's.
start_variables="XDG_CACHE_HOME=$work/cache"
start_bound=60

# start WORD...: becomes the program, started with these words. A test whose
# starts need more around them, such as resource limits, defines its own
# after sourcing this file, which must exec the program likewise.
start() {
  start_count=$#
  start_arguments=""
  while [ "$start_count" -gt 0 ]; do
    start_word=$1
    shift
    start_count=$((start_count - 1))
    if [ -z "$start_arguments" ] && [ "$start_word" = "--" ]; then
      start_arguments=yes
      set -- "$@" "$program"
    else
      set -- "$@" "$start_word"
    fi
  done
  [ -n "$start_arguments" ] || set -- "$@" "$program"
  mkdir -p "$work/cache"
  # The variables are single words, split here on purpose.
  # shellcheck disable=SC2086
  exec timeout "$start_bound" env $start_variables "$@"
}

# refused DESCRIPTION PATTERN WORD...: the program, started with these words,
# runs to its end, which must be the refusal that expect_refusal describes,
# with a line that matches PATTERN. An empty DESCRIPTION stands for the
# words themselves.
refused() {
  refused_description=$1
  refused_pattern=$2
  shift 2
  if [ -z "$refused_description" ]; then
    refused_description="$*"
    refused_description=${refused_description#-- }
  fi
  status=0
  refused_started=$(date +%s%N)
  rm -f "$work/still-running"
  (start "$@") >"$work/out" 2>"$work/err" </dev/null &
  refused_pid=$!
  # A start still running two seconds before its bound is described before
  # it is ended.
  retry $(((start_bound - 2) * 10)) 0.1 has_ended "$refused_pid" ||
    describe_processes "$refused_pid" >"$work/still-running" 2>&1
  wait "$refused_pid" || status=$?
  expect_refusal "$refused_description (in $(milliseconds_since "$refused_started") ms)" \
    "$refused_pattern"
}

# open_window NAME WORD...: starts the program with these words in the
# background, its standard error stream into $work/NAME.err, and waits for its
# window, Form1, to map and to be painted; sets program_pid, window to the
# window's id and shown to the milliseconds that took. A window that never
# appears, or is never painted, is recorded as a failure of NAME, and the
# function returns 1. close_window ends the program either way.
# (Functions of scripts/virtual-display.sh, which the test sources too.)
program_pid=""
window=""
open_window() {
  window_name=$1
  shift
  # A start that was refused may have mapped a window before it ended, and
  # the server destroys it as it reads the client's end, which may come
  # after the process has been waited for, later still on a busy machine:
  # that window must be gone before this start's is looked for.
  retry 100 0.1 no_window_titled Form1 ||
    record_failure "$window_name: a window titled Form1 of an earlier start stayed"
  window_started=$(date +%s%N)
  (start "$@") 2>"$work/$window_name.err" &
  program_pid=$!
  window=$(wait_for_window Form1) || true
  if [ -z "$window" ]; then
    record_failure "$window_name: no window titled Form1 appeared; standard error:"
    cat "$work/$window_name.err" >&2
    return 1
  fi
  # The first paint may come a little after the window maps.
  if ! wait_for_pixel "$window" 2 2 "128 0 128"; then
    record_failure "$window_name: the window was never painted"
    return 1
  fi
  shown=$(milliseconds_since "$window_started")
}

no_window_titled() {
  ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# close_window: ends the program that open_window started, and waits for its
# window to go, so that the next start's window is not taken for it.
close_window() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  program_pid=""
  if [ -n "$window" ]; then
    wait_for_window_gone "$window" || record_failure "$window_name: the window stayed after the program ended"
  fi
  window=""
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
