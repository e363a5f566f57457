#!/usr/bin/env bash
# Races between Setup and its user, on a private Xvfb screen (800 x 600), run
# $REPEAT times (10 by default) in a row so that a race shows:
#   gui_races.sh none|openbox early-key|box-close|focus
#   early-key  Enter is pressed again and again from the start, so that it can
#              close the error box before the box has been drawn; Setup must
#              still end at the first mouse move after the box is gone.
#   box-close  the error box is closed with Enter while the pointer rests over
#              the window: only a real mouse move may end Setup.
#   focus      after the installation another window takes the focus and gives
#              it back: Setup stays, the window's new activation installs
#              again, and a mouse move ends it.
# The first argument names the window manager (none, or openbox). Needs
# SETUP, LZRW1, MAKE_DEMO and ARTIFACTS in the environment.
set -euo pipefail
export LC_ALL=C.UTF-8
wm=${1:?usage: gui_races.sh none|openbox early-key|box-close|focus}
case_name=${2:?usage: gui_races.sh none|openbox early-key|box-close|focus}
: "${SETUP:?}" "${LZRW1:?}" "${MAKE_DEMO:?}" "${ARTIFACTS:?}"
repeat=${REPEAT:-10}

mkdir -p "$ARTIFACTS"
work=$(mktemp -d "$ARTIFACTS/work-$wm-$case_name.XXXXXX")
setup_pid=""
other_pid=""
round=0
fail() {
  echo "FAIL ($wm, $case_name, round $round): $*" >&2
  [ -f "$work/setup.log" ] && sed 's/^/  Setup: /' "$work/setup.log" >&2
  [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
  [ -n "$xvfb_pid" ] && import -window root "$ARTIFACTS/$wm-$case_name-failed.png" 2>/dev/null
  exit 1
}
# shellcheck source=tests/helpers/gui_lib.sh
source "$(dirname "$0")/../helpers/gui_lib.sh"
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 800 600
start_wm "$wm"

bash "$MAKE_DEMO" "$LZRW1" "$work/demo" 2>/dev/null
title="KORVEX Soft MIDI Setup"
targets=(Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl)

# A fresh sandbox Windows folder and data folder for each round: the whole
# data set (success), one without data.3 (failure) or none (missing).
prepare() {
  # 0 only after a complete installation.
  if [ "$1" = success ]; then expected_status=0; else expected_status=1; fi
  rm -rf "$work/round"
  export WINEPREFIX="$work/round/prefix"
  windows="$WINEPREFIX/drive_c/windows"
  mkdir -p "$windows/system32" "$work/round/data"
  data="$work/round/data"
  case "$1" in
    success) cp "$work/demo"/data.? "$data/" ;;
    failure) cp "$work/demo"/data.? "$data/" && rm "$data/data.3" ;;
    missing) ;;
  esac
}

start_setup() {
  (cd "$data" && exec "$SETUP") >"$work/setup.log" 2>&1 &
  setup_pid=$!
}
alive() { kill -0 "$setup_pid" 2>/dev/null; }
ended_well() {  # Setup has exited, with the status of its round
  alive && return 1
  local status=0
  wait "$setup_pid" || status=$?
  setup_pid=""
  [ "$status" -eq "$expected_status" ] ||
    fail "Setup exited with status $status, not $expected_status"
}
# Real pointer motion over the window's own area (clear of the title, the
# panel and the error box), until Setup ends or $1 seconds have passed.
move_until_ended() {
  local end=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$end" ]; do
    xdotool mousemove 700 500 mousemove 710 510
    wait_for 1 ended_well && return 0
  done
  return 1
}
stays_alive() {  # for $1 seconds
  sleep "$1"
  alive || fail "Setup ended without a mouse move ($2)"
}
box_caption() { if [ "$1" = missing ]; then echo "설치 오류"; else echo "Setup"; fi; }
close_box() {  # caption: Enter on the box, then wait for it to go
  local box
  box=$(window_id "$1")
  [ -n "$box" ] || return 0
  xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  wait_for 5 bash -c "! xwininfo -root -tree | grep -qF '\"$1\":'" || fail "Enter did not close the box"
}
installed_again() {
  local n=0 f
  for f in "${targets[@]}"; do
    n=$((n + 1))
    cmp -s "$work/demo/payload/$n" "$windows/system32/$f" || return 1
  done
  grep -q 'wave1=vqddrv00.dll' "$windows/System.ini"
}

for round in $(seq 1 "$repeat"); do
  # The pointer rests over the window's own area before the window appears.
  xdotool mousemove 700 500
  case "$case_name" in
    early-key)
      if ((round % 2)); then scenario=missing; else scenario=failure; fi
      prepare "$scenario"
      start_setup
      # Enter 40 times, 10 ms apart, from the moment Setup starts.
      xdotool key --repeat 40 --delay 10 Return 2>/dev/null || true
      # Whatever the keys met, Setup must come to rest: either its box is
      # up, or the box is gone and the first mouse move ends it.
      end=$((SECONDS + 10))
      while [ -n "$setup_pid" ] && [ "$SECONDS" -lt "$end" ]; do
        close_box "$(box_caption "$scenario")"
        xdotool mousemove 700 500 mousemove 710 510
        wait_for 1 ended_well && break
      done
      [ -z "$setup_pid" ] || fail "Setup hangs after an early Enter ($scenario)"
      ;;

    box-close)
      if ((round % 2)); then scenario=failure; else scenario=missing; fi
      prepare "$scenario"
      start_setup
      caption=$(box_caption "$scenario")
      wait_for 15 has_window "$caption" || fail "no error box \"$caption\""
      close_box "$caption"
      stays_alive 0.5 "the box was closed"
      [ "$scenario" = missing ] || [ ! -e "$windows/System.ini" ] || fail "System.ini written"
      move_until_ended 5 || fail "a mouse move after the box did not end Setup"
      ;;

    focus)
      prepare success
      start_setup
      wait_for 15 has_window "$title" || fail "the main window did not appear"
      main=$(window_id "$title")
      wait_for 15 installed_again || fail "the installation did not end"
      # Undo part of it, so that a new installation shows.
      echo tampered >"$windows/system32/Vqdmod00.dll"
      printf '[drivers]\r\nmidi1=other.dll\r\n' >"$windows/System.ini"
      xmessage -geometry +10+520 -title other "another program" &
      other_pid=$!
      wait_for 10 has_window other || fail "the other window did not appear"
      other=$(window_id other)
      xdotool windowfocus --sync "$other"
      stays_alive 0.5 "another window took the focus"
      [ "$(cat "$windows/system32/Vqdmod00.dll")" = tampered ] ||
        fail "installed again while another window had the focus"
      kill "$other_pid"
      wait "$other_pid" 2>/dev/null || true
      other_pid=""
      wait_for 5 bash -c "! xwininfo -root -tree | grep -qF '\"other\":'" || fail "the other window stays"
      xdotool windowfocus --sync "$main" 2>/dev/null || true
      wait_for 10 installed_again || fail "the window's new activation did not install again"
      stays_alive 0.5 "the focus came back"
      move_until_ended 5 || fail "a mouse move after the new installation did not end Setup"
      ;;

    *) fail "unknown case" ;;
  esac
done
echo "PASS ($wm, $case_name, $repeat rounds)"
