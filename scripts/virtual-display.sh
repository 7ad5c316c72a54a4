# Shell functions for running the program under a virtual X server, and for
# waiting on a display server such as a Wayland compositor to start; sourced
# by the window tests and by scripts/screenshot, not run on its own.

# wait_for_server NAME PID LOG COMMAND...: waits, ten seconds at the most,
# until COMMAND succeeds, as it does once the server started as PID accepts
# clients. A server that ends first or is slower is reported as NAME, with its
# LOG, and the function returns 1.
wait_for_server() {
  server_name=$1
  server_pid=$2
  server_log=$3
  shift 3
  attempts=0
  until "$@"; do
    if ! kill -0 "$server_pid" 2>/dev/null || [ "$attempts" -ge 100 ]; then
      echo "$server_name did not start:" >&2
      cat "$server_log" >&2
      return 1
    fi
    attempts=$((attempts + 1))
    sleep 0.1
  done
}

# Starts Xvfb on the first free display number, which the server picks and
# reports itself, so that parallel runs never race for one. Exports DISPLAY
# and sets virtual_display_pid; the caller stops it with stop_virtual_display.
# -noreset keeps the server as it is when its last client leaves: a reset
# takes a while and refuses the connections that arrive during it.
start_virtual_display() {
  virtual_display_dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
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

# Waits for a mapped window with exactly this title and prints its id.
wait_for_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Prints the raw RGB pixels of a rectangle WIDTHxHEIGHT+LEFT+TOP of a window.
window_pixels() {
  import -window "$1" png:- | convert png:- -crop "$2" +repage rgb:-
}

# Waits until a window's pixel at LEFT,TOP has the colour "RED GREEN BLUE":
# the first paint may come a little after the window is mapped.
wait_for_pixel() {
  attempts=0
  until [ "$(window_pixels "$1" "1x1+$2+$3" | od -An -tu1 | tr -s ' ' | sed 's/^ //')" = "$4" ]; do
    [ "$attempts" -lt 100 ] || return 1
    attempts=$((attempts + 1))
    sleep 0.1
  done
}

# Waits until a rectangle of a window no longer shows what it showed before,
# given as the checksum of window_pixels.
wait_for_change() {
  attempts=0
  until [ "$(window_pixels "$1" "$2" | cksum)" != "$3" ]; do
    [ "$attempts" -lt 100 ] || return 1
    attempts=$((attempts + 1))
    sleep 0.1
  done
}
