#!/bin/sh
# The Windows executable's window under Wine, on a virtual X server and in a
# Wine prefix of the test's own, as a user meets it: the client area's size
# at 96 and at 144 dpi, and after WM_DPICHANGED for a move from 96 to 144,
# the colours of the form and of each control, a real click by xdotool, the
# result read back through WM_GETTEXT by a probe of its own
# (win_text_probe.cpp), the keyboard (the initial focus on the
# button, Tab, Space and Enter), Alt+F4 ending the run with 0, a run-time
# error reported in a message box of Common Controls 6 and the run then
# ending with 1, and the decimal comma in a Russian locale.
# Usage: windows_window_test.sh PROGRAM FAULT-PROGRAM PROBE WINE-RUN TITLE PART
# FAULT-PROGRAM is the program with an f that raises overflow from the third
# term on (form1_fault_window.cpp); TITLE is the program's title, which its
# message boxes carry.
# The rows come in two parts, each a test of its own with a prefix and an
# X server of its own, so that the test runner can run them side by side:
# PART "window" is the command line, 96 dpi, WM_DPICHANGED, the keyboard
# and the run-time error; PART "settings" is what Wine's settings change,
# a Russian locale and 144 dpi.
set -eu
program=$1
fault_program=$2
probe=$3
wine_run=$4
title=$5
part=$6
case $part in
  window | settings) ;;
  *) echo "usage: $0 PROGRAM FAULT-PROGRAM PROBE WINE-RUN TITLE window|settings" >&2; exit 2 ;;
esac
. "$(dirname "$0")/shell_test_support.sh"
. "$(dirname "$0")/../scripts/virtual-display.sh"
need_commands Xvfb xdotool import convert wine wineserver flock localedef
need "the locale sources in /usr/share/i18n" test -f /usr/share/i18n/locales/ru_RU
skip_if_missing

prefix=$work/prefix
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  "$wine_run" "$prefix" --shut-down
  stop_virtual_display
}
die() {
  echo "FAIL: $*" >&2
  exit 1
}
start_virtual_display || die "no virtual X server"

# probe ARGUMENT...: the probe's lines, without the carriage returns of the
# Windows console. It runs in the program's own locale: Wine writes the
# locale of each program it starts into the user's settings, which every
# program reads its separators from, so a probe in another locale would
# change the program's.
program_environment=""
probe() {
  # shellcheck disable=SC2086 # VARIABLE=VALUE words without spaces
  env $program_environment "$wine_run" "$prefix" "$probe" "$@" 2>>"$work/probe-errors" |
    tr -d '\r'
}
# The first run makes the prefix, which takes a while; the system colours
# are the prefix's own.
probe --colours >"$work/colours" || die "the probe does not run under Wine: $(cat "$work/probe-errors")"
system_colour() {
  sed -n "s/^$1 //p" "$work/colours"
}

# start PROGRAM [VARIABLE=VALUE...]: starts the program under Wine, with the
# variables given, and waits for its window; sets program_pid and window.
start() {
  started=$1
  shift
  program_environment="$*"
  env "$@" "$wine_run" "$prefix" "$started" >"$work/out" 2>"$work/err" &
  program_pid=$!
  window=$(wait_for_window Form1) || die "$started: no window titled Form1 within 60 s: $(cat "$work/err")"
  # The client area is the window the probe sees, from its size and place.
  retry 100 0.1 read_client || die "$started: the probe finds no window titled Form1"
}
read_client() {
  client=$(probe --client) && [ -n "$client" ]
}
# finish CODE WHAT: waits for the program to end, with CODE.
finish() {
  wait_for_exit "$program_pid" || die "$2: the program is still running"
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq "$1" ] || record_failure "$2: the run ended with $status, where $1 is wanted"
  wait_for_window_gone "$window" || true
}

# twips RECTANGLE DPI: a rectangle of the design, "LEFT TOP WIDTH HEIGHT" in
# twips, in pixels at DPI on the screen, as a crop geometry three pixels
# inside its edges, so that a rounding of the edges never puts a neighbour's
# pixels in it.
twips() {
  echo "$1 $2" | awk -v left="${client#* * }" '{
    split(left, origin, " ")
    x = int($1 * $5 / 1440 + 0.5); y = int($2 * $5 / 1440 + 0.5)
    w = int($3 * $5 / 1440 + 0.5); h = int($4 * $5 / 1440 + 0.5)
    printf "%dx%d+%d+%d", w - 6, h - 6, origin[1] + x + 3, origin[2] + y + 3 }'
}
screenshot() {
  import -window root "$work/screen.png"
}
# colours GEOMETRY: the colours of the screen's pixels in GEOMETRY, "RED GREEN
# BLUE" a line, the most frequent first.
colours() {
  convert "$work/screen.png" -crop "$1" +repage -depth 8 -format %c histogram:info:- |
    sort -rn | sed 's/^ *[0-9]*: (\([0-9]*\), *\([0-9]*\), *\([0-9]*\)[,)].*/\1 \2 \3/'
}
# expect_background NAME GEOMETRY COLOUR: the colour of most of the pixels.
expect_background() {
  most=$(colours "$2" | head -n 1)
  [ "$most" = "$3" ] || record_failure "$label_dpi dpi: $1 is mostly $most, where $3 is wanted"
}

# The design's rectangles, in twips.
form_strip="0 0 4680 420"
label1="120 600 1215 615"
label2="1440 600 1455 615"
command1="3360 480 975 735"

# check_window DPI WIDTH HEIGHT: the client area's size and the pixels of
# the form and of each control.
check_window() {
  label_dpi=$1
  [ "${client% * *}" = "$2 $3" ] ||
    record_failure "$1 dpi: the client area is ${client% * *}, where $2 $3 is wanted"
  # The first paint may come a little after the window is mapped.
  retry 50 0.1 button_painted "$1" || true
  screenshot
  expect_background "the form" "$(twips "$form_strip" "$1")" "128 0 128"
  expect_background Label1 "$(twips "$label1" "$1")" "$(system_colour 23)"
  expect_background Label2 "$(twips "$label2" "$1")" "$(system_colour 24)"
  expect_background Command1 "$(twips "$command1" "$1")" "255 128 128"
  # The heading is drawn in the colour of index 20 on that of index 23.
  colours "$(twips "$label1" "$1")" | grep -q -x "$(system_colour 20)" ||
    record_failure "$1 dpi: Label1 shows no text in system colour 20 ($(system_colour 20))"
}
button_painted() {
  screenshot && [ "$(colours "$(twips "$command1" "$1")" | head -n 1)" = "255 128 128" ]
}

# expect_result WHAT TEXT: the result label comes to read TEXT.
expect_result() {
  retry 50 0.1 result_reads "$2" ||
    record_failure "$1: the window's controls read, where a label with '$2' is wanted:" \
      "$(probe)"
}
result_reads() {
  probe | text_column | grep -q -x -F -e "$1"
}
# The texts of the probe's lines, whatever the controls' classes.
text_column() {
  cut -f 2-
}
message_box_shown() {
  probe --message-box "$title" >"$work/message-box" && [ -s "$work/message-box" ]
}
# expect_no_result WHAT: no control reads a result yet.
expect_no_result() {
  ! probe | grep -q -F "77611" || record_failure "$1: a result is shown before the button is pressed"
}

if [ "$part" = window ]; then
  # The command line, answered without a window by a program of the GUI
  # subsystem, on the output it was given: --version on the standard output,
  # an option it does not take with 2 and the usage on the standard error.
  status=0
  "$wine_run" "$prefix" "$program" --version >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] && [ "$(tr -d '\r' <"$work/out")" = "series-sum 1.00" ] ||
    record_failure "--version ends with $status and prints: $(cat "$work/out" "$work/err")"
  status=0
  "$wine_run" "$prefix" "$program" --bogus >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] && [ ! -s "$work/out" ] &&
    grep -q -x "series-sum: Unknown option 'bogus'." "$work/err" &&
    grep -q "^Usage: series-sum " "$work/err" ||
    record_failure "--bogus ends with $status, where 2 and the usage are wanted:" \
      "$(cat "$work/out" "$work/err")"

  # The window at 96 dpi, then a real click on the button's middle.
  start "$program"
  check_window 96 312 117
  probe >"$work/controls"
  text_column <"$work/controls" | grep -q -x -F "Вычислить" ||
    record_failure "no control reads Вычислить: $(cat "$work/controls")"
  text_column <"$work/controls" | grep -q -x -F "Сумма бесконечного ряда" ||
    record_failure "no control reads the heading: $(cat "$work/controls")"
  expect_no_result "before the click"
  set -- $client
  xdotool mousemove --sync $(($3 + 224 + 32)) $(($4 + 32 + 24)) click 1
  expect_result "a click" "-00.77611   7"
  # A second click shows the same.
  xdotool click 1
  expect_result "a second click" "-00.77611   7"
  # A move to a monitor of 144 dpi, which Windows tells the window of with
  # WM_DPICHANGED and Wine never does: the window takes the size the message
  # suggests, and its controls their places and sizes at 144 dpi.
  probe --dpi-changed 144 || record_failure "the probe cannot send WM_DPICHANGED"
  read_client || die "the probe finds no window titled Form1 after WM_DPICHANGED"
  check_window 144 468 176
  xdotool windowfocus --sync "$window" key alt+F4
  finish 0 "Alt+F4"

  # The keyboard: the focus starts on the button, the only control a user can
  # tab to, and stays there on Tab; Space presses it, and so, in a new run,
  # does Enter.
  for key in space Return; do
    start "$program"
    xdotool windowfocus --sync "$window"
    focus=$(probe --focus | text_column) || focus="nothing"
    [ "$focus" = "Вычислить" ] ||
      record_failure "the focus starts on '$focus', where the button is wanted"
    xdotool key Tab
    sleep 0.2
    focus=$(probe --focus | text_column) || focus="nothing"
    [ "$focus" = "Вычислить" ] ||
      record_failure "Tab moves the focus to '$focus', where it stays on the button"
    expect_no_result "$key, before it is pressed"
    xdotool key "$key"
    expect_result "$key" "-00.77611   7"
    xdotool key alt+F4
    finish 0 "Alt+F4 after $key"
  done

  # A run-time error: the message box, modal, with the error's number and
  # text, and the run ends with 1 once it is closed.
  start "$fault_program"
  set -- $client
  xdotool mousemove --sync $(($3 + 224 + 32)) $(($4 + 32 + 24)) click 1
  retry 100 0.1 message_box_shown ||
    die "the run-time error shows no message box titled $title; the windows' controls: $(probe)"
  # The report's text is the error's number on a line, an empty line, and its
  # description, which the probe prints as they come.
  { grep -q -x -F "$(printf 'Static\tОшибка выполнения 6:')" "$work/message-box" &&
    grep -q -x -F "Переполнение" "$work/message-box"; } ||
    record_failure "the message box reads, where 'Ошибка выполнения 6:', then 'Переполнение'" \
      "is wanted: $(cat "$work/message-box")"
  expect_no_result "the run-time error"
  # The box is shown with Common Controls 6, which only the box's own
  # activation context loads, from the system's side-by-side store.
  probe --modules "$title" | grep -q -i 'winsxs\\[^\\]*microsoft\.windows\.common-controls_[^\\]*_6\.' ||
    record_failure "the message box is shown without Common Controls 6; the program's modules:" \
      "$(probe --modules "$title" | tr '\\\n' '/ ')"
  box=$(wait_for_window "$title") || die "the message box has no X window titled $title"
  xdotool windowfocus --sync "$box" key Return
  finish 1 "the run-time error"
  exit_if_failed
  exit 0
fi

# The decimal separator of a Russian user, whose locale the C library knows
# from a folder of the test's own.
mkdir "$work/locales"
localedef -i ru_RU -f UTF-8 "$work/locales/ru_RU.UTF-8" >"$work/localedef" 2>&1 ||
  die "localedef cannot compile ru_RU.UTF-8: $(cat "$work/localedef")"
# Wine keeps the user's locale in the prefix's registry, which the first
# process of a locale writes as it starts: no process of the prefix's
# earlier locale may be left running to race it, so its server goes first.
"$wine_run" "$prefix" --shut-down
start "$program" LOCPATH="$work/locales" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
set -- $client
xdotool mousemove --sync $(($3 + 224 + 32)) $(($4 + 32 + 24)) click 1
expect_result "a Russian locale" "-00,77611   7"
xdotool windowfocus --sync "$window" key alt+F4
finish 0 "Alt+F4 in a Russian locale"

# 144 dpi, as Wine's display settings set it: one and a half times each
# size, the controls where the design puts them, back in the first locale.
"$wine_run" "$prefix" --shut-down
"$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  >/dev/null 2>&1 || die "reg cannot set the desktop's LogPixels"
"$wine_run" "$prefix" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f \
  >/dev/null 2>&1 || die "reg cannot set the fonts' LogPixels"
start "$program"
check_window 144 468 176
set -- $client
xdotool mousemove --sync $(($3 + 336 + 48)) $(($4 + 48 + 36)) click 1
expect_result "a click at 144 dpi" "-00.77611   7"
xdotool windowfocus --sync "$window" key alt+F4
finish 0 "Alt+F4 at 144 dpi"
exit_if_failed
