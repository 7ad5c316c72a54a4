#!/bin/sh
# Starts the program the way its main does (the desktop probe), each time with
# LC_ALL naming another locale, as a user's session would, and clicks the
# button: the result's decimal separator is the one that locale writes. The
# Russian, German and American English locales are compiled for the C library
# into a directory of the test's own (LOCPATH), so the machine needs none of
# them installed; that the C library then knows each, and not the made-up
# name, is checked first, so a case never passes on a locale it did not get.
# The program refuses Qt's offscreen platform, which shows no window, so it
# runs under a virtual X server of the test's own.
# Usage: locale_separator_test.sh DESKTOP-PROBE
set -eu
probe=$1
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
cleanup() { stop_virtual_display; }
need_commands Xvfb localedef locale
need "the locale sources in /usr/share/i18n" sh -c 'for source in charmaps/UTF-8.gz \
  locales/ru_RU locales/de_DE locales/en_US; do test -f "/usr/share/i18n/$source" || exit 1; done'
skip_if_missing
start_virtual_display

LOCPATH=$work/locales
export LOCPATH
mkdir "$LOCPATH"
pids=""
for locale in ru_RU de_DE en_US; do
  localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" >"$work/localedef-$locale" 2>&1 &
  pids="$pids $!"
done
for pid in $pids; do
  wait "$pid" || {
    cat "$work"/localedef-* >&2
    echo "FAIL: localedef could not compile the locales" >&2
    exit 1
  }
done

# The locale LC_ALL names, whether the C library knows it, and the separator.
cases="ru_RU.UTF-8 known ,
de_DE.UTF-8 known ,
en_US.UTF-8 known .
C known .
xx_XX.UTF-8 unknown ."

echo "$cases" | {
  while read -r name known separator; do
    LC_ALL=$name locale decimal_point >"$work/c-library" 2>"$work/c-library-errors" || true
    if [ "$known" = known ]; then
      if [ -s "$work/c-library-errors" ] || [ "$(cat "$work/c-library")" != "$separator" ]; then
        record_failure "$name: the C library does not give it the separator '$separator':" \
          "$(cat "$work/c-library" "$work/c-library-errors")"
      fi
    else
      grep -q 'Cannot set LC_ALL' "$work/c-library-errors" ||
        record_failure "$name: the C library knows it after all"
    fi

    status=0
    env -u LANG -u LANGUAGE -u LC_NUMERIC LC_ALL="$name" QT_QPA_PLATFORM=xcb \
      timeout 60 "$probe" >"$work/probe" 2>"$work/probe-errors" || status=$?
    result=$(sed -n 's/^result: //p' "$work/probe")
    expected="-00${separator}77611   7"
    if [ "$status" -ne 0 ] || [ "$result" != "$expected" ]; then
      record_failure "LC_ALL=$name: the result is '$result', not '$expected'; the probe ended with $status:" \
        "$(cat "$work/probe-errors")"
    else
      echo "ok: LC_ALL=$name shows '$result'"
    fi
  done
  exit_if_failed
}
