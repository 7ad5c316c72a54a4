#!/bin/sh
# Where no window can be shown, the program says so in one line on the
# standard error stream and exits with 1, rather than Qt aborting it: with no
# display set at all, with an X display that nothing serves (whether Qt picks
# X itself or is told to), and with a Wayland display that nothing serves.
# The line is in the user's language: Russian where the messages locale, as
# the C library picks it (LC_ALL, else LC_MESSAGES, else LANG, an empty value
# passed over), is Russian, and English otherwise.
# Usage: no_display_test.sh SERIES-SUM
set -eu
program=$1
. "$(dirname "$0")/shell_test_support.sh"

# A display number with no server behind it: no socket and no lock file.
number=99
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
  number=$((number + 1))
done

# Each start has only the display variables of its row set, and counts as
# hung after 20 s.
start_bound=20
english='no display: neither DISPLAY nor WAYLAND_DISPLAY is set$'
refused "no display variable" "$english"
refused "an X display nothing serves" display DISPLAY=":$number"
refused "the same, with the xcb platform asked for" display DISPLAY=":$number" QT_QPA_PLATFORM=xcb
refused "a Wayland display nothing serves" display WAYLAND_DISPLAY=nothing-serves-this \
  XDG_RUNTIME_DIR="$work"

# LOCALE SETTINGS | LANGUAGE OF THE LINE
while IFS='|' read -r settings language; do
  case $language in
    russian) line='нет дисплея: не заданы ни DISPLAY, ни WAYLAND_DISPLAY$' ;;
    *) line=$english ;;
  esac
  # The settings are single words, split here on purpose.
  # shellcheck disable=SC2086
  refused "no display, with $settings" "$line" env -u LC_ALL $settings
done <<'EOF_TABLE'
LC_ALL=ru_RU.UTF-8 LANG=en_GB.UTF-8|russian
LC_ALL= LC_MESSAGES=ru_RU.UTF-8|russian
LANG=ru_UA.utf8@euro|russian
LC_ALL=C LANG=ru_RU.UTF-8|english
LC_MESSAGES=POSIX LANG=ru_RU.UTF-8|english
LANG=de_DE.UTF-8|english
EOF_TABLE

exit_if_failed
