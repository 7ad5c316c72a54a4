#!/bin/sh
# The built program under resource limits, each row of the table under a
# virtual X server of the test's own: a limit too low for the start ends it
# with 1 and one line that names the limit and the value it needs, before Qt
# starts, never on a signal; a limit that leaves enough opens the window. The
# rows beside each other are the two sides of a limit, as the program states
# the value it needs: just below it the start is refused, at it the window
# opens.
# Every run reads a font configuration of the test's own, whose cache folder
# is a private one, empty before each run: fontconfig, short of memory or
# descriptors half way through a scan, writes a folder's cache as holding no
# fonts, and every program of the machine then goes without them. So a
# refused start must leave that folder as it was, and a window opened under a
# limit must leave the same caches as an unlimited start.
# Then the start's exceptions: the start-failure probe's start-up form throws
# as the standard library does when memory or threads run out, and the run
# must end with one line and 1, not on an abort.
# Usage: resource_limits_test.sh SERIES-SUM START-FAILURE-PROBE SANITIZED
# (SANITIZED is ON for a build with AddressSanitizer, whose shadow memory
# needs terabytes of address space before main: the rows of address-space and
# data limits, which the sanitizer refuses before the program runs, are left
# out there.)
set -eu
program=$1
probe=$2
sanitized=$3
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool import convert prlimit setpriv setarch fc-cat
skip_if_missing

program_pid=""
# The folder, under /tmp and open to every user, from which the user nobody
# runs the program.
lower_folder=$(mktemp -d /tmp/series-sum-limits.XXXXXX)
chmod 755 "$lower_folder"
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  stop_virtual_display
  rm -rf "$lower_folder"
}
# A user who is not root, for the limit on a user's processes, which does
# not hold for root; the program must be able to read the configuration.
chmod 755 "$work"
cat >"$work/fonts.conf" <<END
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$work/fonts</cachedir>
</fontconfig>
END

# font_caches: each cache file of the private folder with the number of
# entries fontconfig lists in it, one line each.
font_caches() {
  for cache in "$work/fonts"/*; do
    [ -e "$cache" ] || continue
    echo "$(basename "$cache") $(FONTCONFIG_FILE="$work/fonts.conf" fc-cat "$cache" 2>/dev/null | wc -l)"
  done
}

# start LIMITS USER: becomes the program, run for a minute at the most
# under LIMITS, given as to bash's ulimit ("-v 80000": the address space
# in KiB; -s and -d in KiB too; -n descriptors; -u processes; -c 0, no limit
# that matters), as the user nobody where USER is nobody and the test runs as
# root, with the private font configuration and its folder emptied, and
# without the kernel's address-space randomization, by which the space that
# the stack takes varies by a page or so from run to run. It ends
# the shell that runs it, so it runs in one of its own, as the shared
# refused and open_window run it.
start() {
  value=${1#* }
  case $value in unlimited) bytes=unlimited ;; *) bytes=$((value * 1024)) ;; esac
  case $1 in
    -s*) limit="--stack=$bytes" ;;
    -v*) limit="--as=$bytes" ;;
    -d*) limit="--data=$bytes" ;;
    -n*) limit="--nofile=$value" ;;
    -u*)
      limit="--nproc=$value"
      # LeakSanitizer's check at exit runs on a task of its own, which this
      # limit refuses it.
      ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
      export ASAN_OPTIONS
      ;;
    -c*) limit="--core=$bytes" ;;
  esac
  user=$2
  set -- "$program"
  if [ "$user" = nobody ] && [ "$(id -u)" -eq 0 ]; then
    # The limit binds every user but root. The user runs a copy of the
    # program in a folder of the test's own that it may enter, started
    # there, as the build may be in a home folder closed to others. A system
    # made in a private directory, as a chroot often is, has a root directory
    # that only root may enter: there the user gets the one capability that
    # lets it read and search every directory, which leaves the limit
    # binding.
    lower_program=$lower_folder/$(basename "$1")
    [ -x "$lower_program" ] || cp "$1" "$lower_program"
    shift
    set -- "$lower_program" "$@"
    cd "$lower_folder"
    lower_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    $lower_user true 2>/dev/null ||
      lower_user="$lower_user --inh-caps=+dac_read_search --ambient-caps=+dac_read_search"
    set -- $lower_user "$@"
  fi
  rm -rf "$work/fonts"
  # The program starts with the three standard streams, as from a terminal,
  # whatever the test's runner left open: under the lowest limits the loader
  # itself needs the fourth descriptor.
  exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
  # The variables are single words, split here on purpose.
  # shellcheck disable=SC2086
  exec timeout "$start_bound" setarch -R prlimit "$limit" -- env $start_variables \
    FONTCONFIG_FILE="$work/fonts.conf" QT_QPA_PLATFORM=xcb "$@"
}

# refused_under LIMITS USER PATTERN: the start under LIMITS ends in a refusal
# whose line matches PATTERN, with fontconfig never run.
refused_under() {
  refused "ulimit $1" "$3" "$1" "$2"
  if [ -e "$work/fonts" ]; then
    record_failure "ulimit $1: fontconfig ran and wrote its caches:"
    font_caches >&2
  fi
}

# window_under LIMITS USER: the window opens under LIMITS and is painted, and
# the font caches are those of an unlimited start.
window_under() {
  if open_window "ulimit $1" "$1" "$2"; then
    if [ -s "$work/unlimited-caches" ] && ! font_caches | cmp -s - "$work/unlimited-caches"; then
      record_failure "ulimit $1: the font caches differ from an unlimited start's:"
      font_caches | diff "$work/unlimited-caches" - >&2 || true
    else
      echo "ok: ulimit $1: the window opens and is painted in $shown ms"
    fi
  fi
  close_window
}

# needed PATTERN: the value that the last refusal's line names.
needed() {
  sed -n "s/.*$1 \([0-9][0-9]*\).*/\1/p" "$work/err"
}

start_virtual_display

# The caches that an unlimited start leaves, for the window rows to match.
window_under "-c 0" root
font_caches >"$work/unlimited-caches"
[ -s "$work/unlimited-caches" ] || record_failure "an unlimited start left no font caches"

# LIMITS | USER | WHAT MUST HAPPEN: "window", or a pattern of the line
while IFS='|' read -r limits user outcome; do
  case $limits in -v* | -d*) if [ "$sanitized" = ON ]; then continue; fi ;; esac
  if [ "$outcome" = window ]; then
    window_under "$limits" "$user"
  else
    refused_under "$limits" "$user" "$outcome"
  fi
done <<'EOF_TABLE'
-s 1000000000|root|window
-s unlimited|root|window
-s 64|root|too small a stack, ulimit -s: the program needs at least 1024 KiB$
-s 1023|root|too small a stack, ulimit -s: the program needs at least 1024 KiB$
-s 1024|root|window
-v 110000|root|too little address space, ulimit -v: the program needs at least [0-9]* KiB$
-d 20000|root|too little data memory, ulimit -d: the program needs at least [0-9]* KiB$
-n 4|root|too few open files, ulimit -n: the program needs at least [0-9]*$
-n 5|root|too few open files, ulimit -n: the program needs at least [0-9]*$
-n 6|root|too few open files, ulimit -n: the program needs at least [0-9]*$
-n 7|root|too few open files, ulimit -n: the program needs at least [0-9]*$
-u 1|nobody|too few processes for the user, ulimit -u: the program needs at least [0-9]*$
EOF_TABLE

# The least address space: before the program runs, the dynamic loader maps
# the libraries it links, and under a limit too low for them the loader ends
# the start itself, with 127 and its own line naming the library it could not
# map, so the program's check never runs. That is as much a refusal before Qt
# starts, and it leaves fontconfig unrun. How much the libraries map is the
# platform's: some 77,000 KiB on Debian 12, 83,000 on Debian testing, with
# more of them. So the lowest limit is not a number of the table but found on
# each run, to a MiB: the least under which the loader gets the program to
# its own check, searched below the table's least (110,000 KiB). A MiB below
# what the search finds, the loader must refuse; a MiB above it, the program.
loader_refused() {
  status=0
  (start "$1" root) >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 127 ] || [ "$(wc -l <"$work/err")" -ne 1 ] || [ -s "$work/out" ] ||
    ! grep -q "^$program: error while loading shared libraries: " "$work/err"; then
    record_failure "ulimit $1: exit code $status, not the loader's refusal; standard error:"
    cat "$work/err" >&2
  else
    echo "ok: ulimit $1: the loader refuses: $(cat "$work/err")"
  fi
  [ ! -e "$work/fonts" ] || record_failure "ulimit $1: fontconfig ran and wrote its caches"
}
if [ "$sanitized" != ON ]; then
  low=0 high=110000
  while [ $((high - low)) -gt 1024 ]; do
    middle=$(((low + high) / 2))
    status=0
    (start "-v $middle" root) >/dev/null 2>&1 || status=$?
    if [ "$status" -eq 127 ]; then low=$middle; else high=$middle; fi
  done
  loader_refused "-v $((low - 1024))"
  refused_under "-v $((high + 1024))" root \
    "too little address space, ulimit -v: the program needs at least [0-9]* KiB$"
fi

# Each side of the value that the line states, which is the same in every
# run: just below it the start is refused, at it the window opens. The
# address space and data in use are those of a start without the kernel's
# randomization. Descriptors are counted exactly, those that the program
# inherits among them, which the shell may keep at 10 and above: the value
# is read from a limit above those.
refused_under "-n 30" root "ulimit -n"
descriptors=$(needed "needs at least")
if [ -n "$descriptors" ]; then
  refused_under "-n $((descriptors - 1))" root "ulimit -n: the program needs at least $descriptors$"
  window_under "-n $descriptors" root
fi
if [ "$sanitized" != ON ]; then
  for option in v d; do
    refused_under "-$option 100000" root "ulimit -$option"
    kib=$(needed "needs at least")
    if [ -n "$kib" ]; then
      refused_under "-$option $((kib - 1))" root "ulimit -$option: the program needs at least $kib KiB$"
      window_under "-$option $kib" root
    fi
  done
fi

# FAILURE | THE LINE
while IFS='|' read -r failure line; do
  status=0
  started=$(date +%s%N)
  env XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb START_FAILURE="$failure" \
    timeout 60 "$probe" >"$work/out" 2>"$work/err" || status=$?
  expect_refusal "an exception from the start, $failure (in $(milliseconds_since "$started") ms)" "$line"
done <<'EOF_TABLE'
memory|out of memory$
thread|the system does not let a thread start: Resource temporarily unavailable$
noexcept|out of memory$
other thread|the system does not let a thread start: Resource temporarily unavailable$
stream|unexpected error: reading the file
EOF_TABLE

exit_if_failed
