#!/usr/bin/env bash
# GUI test of Setup on its own Xvfb screen (800 x 600):
#   gui_setup.sh success|missing|failure|damaged|unlisted
# damaged: data.3 has a flipped payload byte (it still decodes); unlisted:
# SHA256SUMS lacks data.4's line. Both must install nothing.
# Needs SETUP, LZRW1, PROBE (gui_cursor_probe), MAKE_DEMO and ARTIFACTS in the
# environment. Screenshots of each state are kept in $ARTIFACTS.
set -euo pipefail
export LC_ALL=C.UTF-8
scenario=${1:?usage: gui_setup.sh success|missing|failure|damaged|unlisted}
: "${SETUP:?}" "${LZRW1:?}" "${PROBE:?}" "${MAKE_DEMO:?}" "${ARTIFACTS:?}"

mkdir -p "$ARTIFACTS"
work=$(mktemp -d "$ARTIFACTS/work-$scenario.XXXXXX")
setup_pid=""
fail() {
  echo "FAIL ($scenario): $*" >&2
  [ -f "$work/setup.log" ] && sed 's/^/  Setup: /' "$work/setup.log" >&2
  [ -s "$work/xvfb.log" ] && sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2
  exit 1
}
# shellcheck source=tests/helpers/gui_lib.sh
source "$(dirname "$0")/../helpers/gui_lib.sh"
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb 800 600

# --- a sandbox Windows folder and a data set
export WINEPREFIX="$work/prefix"
windows="$WINEPREFIX/drive_c/windows"
mkdir -p "$windows/system32"
data="$work/data"
mkdir -p "$data"
case "$scenario" in
  success) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null ;;
  # Without SHA256SUMS, as sets from elsewhere come, nothing is checked first.
  failure) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null && rm "$data/data.3" "$data/SHA256SUMS" ;;
  damaged)
    bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null
    bash "$(dirname "$0")/../helpers/flip_payload_byte.sh" "$LZRW1" "$data/data.3" >/dev/null || fail "no byte of data.3 flips and still decodes"
    ;;
  unlisted) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null && sed -i '/ data\.4$/d' "$data/SHA256SUMS" ;;
  missing) ;;
  *) fail "unknown scenario" ;;
esac

shot() { import -window root "$ARTIFACTS/$scenario-$1.png"; echo "$ARTIFACTS/$scenario-$1.png"; }
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
count_colour() {  # picture, geometry, colour (#RRGGBB): pixels of exactly that colour
  convert "$1" -crop "$2" +repage txt:- | grep -c " $3 " || true
}
count_not_colour() {  # picture, geometry, colour: pixels of any other colour
  convert "$1" -crop "$2" +repage txt:- | tail -n +2 | grep -vc " $3 " || true
}
expect_pixel() {  # picture, x, y, RRGGBB, what
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel ($2,$3) is $got, not $4"
}
# Takes screenshot $1 until the check after it passes on it (the window may
# still be repainting), for up to 10 seconds; the last failure is reported.
checked_shot() {
  local name=$1 picture end=$((SECONDS + 10))
  shift
  while :; do
    picture=$(shot "$name")
    if ("$@" "$picture") 2>/dev/null; then return 0; fi
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.2
  done
  "$@" "$picture"
}
alive() { kill -0 "$setup_pid" 2>/dev/null; }
# 0 only after a complete installation, 1 after every other ending.
expected_status=1
[ "$scenario" = success ] && expected_status=0
ends_within() {  # seconds: Setup has exited with the scenario's status
  wait_for "$1" bash -c "! kill -0 $setup_pid 2>/dev/null" || return 1
  local status=0
  wait "$setup_pid" || status=$?
  setup_pid=""
  [ "$status" -eq "$expected_status" ] || fail "Setup exited with status $status, not $expected_status"
}

title="KORVEX Soft MIDI Setup"
(cd "$data" && exec "$SETUP") >"$work/setup.log" 2>&1 &
setup_pid=$!
wait_for 30 has_window "$title" || fail "the main window did not appear"
main=$(window_id "$title")

# The window covers the screen without a border and holds the input focus.
geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x "," y "," w "," h}')
[ "$geometry" = "0,0,800,600" ] || fail "window geometry $geometry"
xprop -id "$main" _NET_WM_ICON | grep -q '=' || fail "no window icon"

check_screen() {  # picture: navy background and the shadowed white title
  for point in "2 2" "799 0" "0 599" "799 599" "700 500"; do
    # shellcheck disable=SC2086
    expect_pixel "$1" $point 000080 "background"
  done
  local white black
  white=$(count_colour "$1" 380x50+0+5 '#FFFFFF')
  black=$(count_colour "$1" 380x50+0+5 '#000000')
  [ "$white" -gt 500 ] || fail "title: only $white white pixels"
  [ "$black" -gt 300 ] || fail "title: only $black shadow pixels"
  # The shadow lies 4 pixels right of and below the title.
  local first_white first_black
  first_white=$(convert "$1" -crop 380x60+0+0 +repage txt:- | awk -F'[,:]' '/ #FFFFFF / && !r {r = $2} END {print r}')
  first_black=$(convert "$1" -crop 380x60+0+0 +repage txt:- | awk -F'[,:]' '/ #000000 / && !r {r = $2} END {print r}')
  [ $((first_black - first_white)) -ge 3 ] || fail "shadow rows: white from $first_white, black from $first_black"
}

# The panel sits at ((800 - 249) div 2, (600 - 41) div 2) = (275, 279).
check_panel() {  # picture
  expect_pixel "$1" 275 290 FFFFFF "panel's raised left edge"
  expect_pixel "$1" 300 279 FFFFFF "panel's raised top edge"
  expect_pixel "$1" 523 290 808080 "panel's right edge"
  expect_pixel "$1" 300 319 808080 "panel's bottom edge"
  expect_pixel "$1" 274 290 000080 "left of the panel"
  expect_pixel "$1" 524 290 000080 "right of the panel"
  expect_pixel "$1" 300 278 000080 "above the panel"
  expect_pixel "$1" 300 320 000080 "below the panel"
  expect_pixel "$1" 278 282 C0C0C0 "panel face"
  local text
  text=$(count_not_colour "$1" 220x20+290+290 '#C0C0C0')
  [ "$text" -gt 100 ] || fail "panel shows no text ($text pixels)"
}

case "$scenario" in
  success)
    # Without a window manager the window has taken the focus itself.
    has_focus() { [ "$(xdotool getwindowfocus)" = "$((main))" ]; }
    wait_for 5 has_focus || fail "the window has no input focus"
    wait_for 30 grep -q 'wave1=vqddrv00.dll' "$windows/System.ini" || fail "System.ini not written"
    panel_gone() { [ "$(pixel "$(shot finished)" 400 290)" = 000080 ]; }
    wait_for 10 panel_gone || fail "the panel is still shown after the installation"
    checked_shot finished check_screen
    alive || fail "Setup ended before any mouse move"
    for n in 1 2 3 4 5; do
      case $n in 1) f=Vqdctl.exe ;; 2) f=Vqddrv00.dll ;; 3) f=Vqdmod00.dll ;; 4) f=Vqdswp00.dll ;;
        5) f=Vqdwav00.tbl ;; esac
      cmp "$data/payload/$n" "$windows/system32/$f" || fail "$f differs from its payload"
    done
    xdotool mousemove 700 500 mousemove 705 505
    ends_within 10 || fail "a mouse move after the installation did not end Setup"
    ;;

  missing | failure | damaged | unlisted)
    if [ "$scenario" = failure ]; then caption="Setup"; else caption="설치 오류"; fi
    wait_for 30 has_window "$caption" || fail "no error box \"$caption\""
    box=$(window_id "$caption")
    # The box is modal and has the focus; the window behind it stays.
    wait_for 5 bash -c "[ \"\$(xdotool getwindowfocus)\" = \"$((box))\" ]" || fail "box has no focus"
    checked_shot box check_screen
    # Move the box aside to see the panel behind it.
    xdotool windowmove "$box" 0 440
    check_panel_empty() {
      expect_pixel "$1" 275 290 FFFFFF "panel's raised left edge"
      [ "$(count_not_colour "$1" 220x20+290+290 '#C0C0C0')" -eq 0 ] || fail "the panel is not empty"
    }
    if [ "$scenario" = failure ]; then
      checked_shot panel check_panel
    else
      checked_shot panel check_panel_empty
    fi
    # Hourglass over the window and over the panel, not over the box; the
    # moves do not end the program while the box is open.
    cursor=$("$PROBE" 700 300) || fail "cursor over the window is $cursor"
    cursor=$("$PROBE" 400 300) || fail "cursor over the panel is $cursor"
    cursor=$("$PROBE" 20 520) && fail "cursor over the box is $cursor"
    sleep 0.5
    alive || fail "a mouse move while the box is open ended Setup"
    xdotool windowfocus --sync "$box" key Return
    wait_for 5 bash -c "! xwininfo -root -tree | grep -qF '\"$caption\":'" || fail "OK did not close the box"
    shot closed >/dev/null
    alive || fail "Setup ended when the box was closed"
    [ -e "$windows/System.ini" ] && fail "System.ini written"
    if [ "$scenario" != failure ]; then
      [ -z "$(ls -A "$windows/system32")" ] || fail "installed: $(ls "$windows/system32")"
    fi
    xdotool mousemove 650 500 mousemove 655 505
    ends_within 10 || fail "the first mouse move after the box did not end Setup"
    ;;
esac
echo "PASS ($scenario)"
