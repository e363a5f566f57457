# shellcheck shell=bash
# shellcheck disable=SC2154  # $work comes from the sourcing script
# Shared parts of the GUI tests, sourced by them: a private Xvfb screen, an
# optional window manager, waiting, and finding windows. Each script sets
# $work (a scratch folder) and defines fail() before sourcing this file; the
# processes started here are ended by stop_display, by PID only.

xvfb_pid=""
wm_pid=""

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# An X server of our own, on a free display number, $1 pixels wide and $2
# high; -noreset, since a server that resets when its last client leaves (the
# readiness probe) can refuse the next connection for a moment.
display_up() { xdpyinfo -display "$1" >/dev/null 2>&1; }
start_xvfb() {
  local n _
  for _ in $(seq 1 20); do
    n=$((RANDOM % 800 + 100))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${1}x${2}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if wait_for 10 display_up ":$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  fail "Xvfb did not start"
}

# Starts the named window manager ("none" for none) and waits until it has
# taken the screen. Its settings and caches stay in $work.
start_wm() {
  case "$1" in
    none) return 0 ;;
    openbox)
      HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        openbox --sm-disable >"$work/wm.log" 2>&1 &
      wm_pid=$!
      wait_for 10 wm_ready || fail "openbox did not take the screen"
      ;;
    *) fail "unknown window manager $1" ;;
  esac
}

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

stop_display() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  wm_pid=""
  xvfb_pid=""
}

window_id() {  # the id of the first window with that exact title
  # awk reads to the end: leaving early would fail the pipe (SIGPIPE).
  xwininfo -root -tree | awk -v t="\"$1\":" '!found && ($2 == t || index($0, " " t " ")) { print $1; found = 1 }'
}
has_window() { [ -n "$(window_id "$1")" ]; }
