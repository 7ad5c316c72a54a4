# Shell functions for running the program under a virtual X server, and for
# waiting, always for a bounded time, on display servers, windows and
# processes; sourced by the window tests, scripts/screenshot and
# bench/startup/run, not run on its own.

# A process that a test stops with SIGSTOP runs in a session of its own,
# started with "setsid COMMAND &" (which, run so, is never a process group's
# leader, and so keeps the process id that $! gives). In the process group
# that the test runner and its tests share, a stopped process would draw the
# kernel's rule for orphaned groups (POSIX's "orphaned process group"):
# where the group's last process with a parent outside it in its session
# ends, as the shell that started the runner in the background does when
# it returns, every process of the group gets SIGHUP and then SIGCONT if any
# of them is stopped. That ends the stopped program and others with it,
# continues a stopped server, and ends Weston, all without a word. In a
# session of its own, no end of another process brings that rule on it.

# retry COUNT INTERVAL COMMAND...: runs COMMAND until it succeeds, COUNT
# times at the most and INTERVAL seconds apart; returns 1 if it never did.
# COMMAND runs in this shell, so what it sets stays set, such as what it
# found on its last try; it must not itself call retry, whose count it would
# share.
retry() {
  retry_tries_left=$1
  retry_interval=$2
  shift 2
  until "$@"; do
    retry_tries_left=$((retry_tries_left - 1))
    [ "$retry_tries_left" -gt 0 ] || return 1
    sleep "$retry_interval"
  done
}

# has_ended PID: whether the process is gone.
has_ended() {
  ! kill -0 "$1" 2>/dev/null
}

# wait_for_exit PID: waits, thirty seconds at the most, for the process to
# end; returns 1 if it is still running then.
wait_for_exit() {
  retry 300 0.1 has_ended "$1"
}

# retry_while_running PID COUNT INTERVAL COMMAND...: retry, but it gives up
# as soon as the process PID has ended, which would never make COMMAND
# succeed; returns 1 unless COMMAND did.
retry_while_running() {
  watched_pid=$1
  watched_tries=$2
  watched_interval=$3
  shift 3
  retry "$watched_tries" "$watched_interval" succeeds_or_ended "$@" && "$@"
}
succeeds_or_ended() {
  "$@" || has_ended "$watched_pid"
}

# wait_for_server NAME PID LOG COMMAND...: waits, ten seconds at the most,
# until COMMAND succeeds, as it does once the server started as PID accepts
# clients. A server that ends first or is slower is reported as NAME, with its
# LOG, and the function returns 1.
wait_for_server() {
  server_name=$1
  server_pid=$2
  server_log=$3
  shift 3
  retry_while_running "$server_pid" 100 0.1 "$@" && return
  echo "$server_name did not start:" >&2
  cat "$server_log" >&2
  return 1
}

# start_virtual_display [DEPTH [SIZE]]: starts Xvfb, with a screen of DEPTH
# bits (24 unless given) and SIZE pixels, such as 800x600 (1024x768 unless
# given), on the first free display number, which the
# server picks and reports itself, so that parallel runs never race for one.
# Exports DISPLAY and sets virtual_display_pid; the caller stops it with
# stop_virtual_display.
# -noreset keeps the server as it is when its last client leaves: a reset
# takes a while and refuses the connections that arrive during it.
# The server runs in a session of its own, as a test may stop it: see
# own_session.
start_virtual_display() {
  virtual_display_dir=$(mktemp -d)
  setsid Xvfb -displayfd 3 -screen 0 "${2:-1024x768}x${1:-24}" -nolisten tcp -noreset \
    3>"$virtual_display_dir/number" 2>"$virtual_display_dir/log" &
  virtual_display_pid=$!
  # The number, with its newline, is written once the server accepts clients.
  wait_for_server Xvfb "$virtual_display_pid" "$virtual_display_dir/log" \
    grep -qs '^[0-9][0-9]*$' "$virtual_display_dir/number" || return 1
  DISPLAY=":$(cat "$virtual_display_dir/number")"
  export DISPLAY
}

stop_virtual_display() {
  if [ -n "${virtual_display_pid:-}" ]; then
    kill "$virtual_display_pid" 2>/dev/null || true
    wait "$virtual_display_pid" 2>/dev/null || true
    virtual_display_pid=""
  fi
  [ -n "${virtual_display_dir:-}" ] && rm -rf "$virtual_display_dir"
  virtual_display_dir=""
}

# Waits for a mapped window with exactly this title and prints its id, for a
# minute at the most: a start that builds a font cache of its own under
# AddressSanitizer takes some twenty seconds on an idle machine, and more on
# a busy one.
wait_for_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Waits until a window is gone from the display, ten seconds at the most: the
# server destroys a client's windows as it reads the client's end, which may
# come after the client's process has been waited for, and a window of the
# same name from the next start must not be taken for it.
wait_for_window_gone() {
  retry 100 0.1 window_gone "$1"
}
window_gone() {
  ! xdotool getwindowname "$1" >/dev/null 2>&1
}

# Prints the raw RGB pixels of a rectangle WIDTHxHEIGHT+LEFT+TOP of a window.
window_pixels() {
  import -window "$1" png:- | convert png:- -crop "$2" +repage rgb:-
}

# Waits until a window's pixel at LEFT,TOP has the colour "RED GREEN BLUE":
# the first paint may come a little after the window is mapped.
wait_for_pixel() {
  retry 100 0.1 pixel_is "$@"
}
pixel_is() {
  [ "$(window_pixels "$1" "1x1+$2+$3" | od -An -tu1 | tr -s ' ' | sed 's/^ //')" = "$4" ]
}

# Waits until a rectangle of a window no longer shows what it showed before,
# given as the checksum of window_pixels.
wait_for_change() {
  retry 100 0.1 pixels_differ "$@"
}
pixels_differ() {
  [ "$(window_pixels "$1" "$2" | cksum)" != "$3" ]
}

# Prints the checksum of window_pixels for a rectangle of a window once it
# has settled: the same in two reads a tenth of a second apart, within ten
# seconds. A busy program may send a change in more than one frame, and the
# first read that differs can be of a frame on the way.
settled_pixels() {
  settled_last=$(window_pixels "$1" "$2" | cksum)
  retry 100 0.1 pixels_settled "$@" || return 1
  echo "$settled_last"
}
pixels_settled() {
  settled_now=$(window_pixels "$1" "$2" | cksum)
  [ "$settled_now" = "$settled_last" ] && return 0
  settled_last=$settled_now
  return 1
}
