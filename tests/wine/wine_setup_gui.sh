#!/usr/bin/env bash
# Setup.exe under Wine on a private Xvfb screen (800 x 600):
#   wine_setup_gui.sh success|missing|failure|damaged|unlisted|endsession|dpi|silent|verysilent
# damaged: data.3 has a flipped payload byte (it still decodes); unlisted:
# SHA256SUMS lacks data.4's line. Both must install nothing. endsession: the
# session ends while Vqdctl.exe is written over an old one. dpi: no data set,
# the screen at 144 DPI; its Wine folder must be its own. replaced: data.5 is
# written over with another good container while data.1 is installed: the
# damaged-file box, data.5 not installed. fixed-c and fixed-cdrom: Setup.exe
# with a set beside it in C:\media\cd, another set in \Pallix\Tkm50 that
# any user could have filled, started from C:\windows\system32 (fixed-c) or
# from D:\, a drive of type cdrom (fixed-cdrom): an administrator's run
# (Wine's) takes the set beside the program in the first case, the one on
# the CD in the second. fixed-locked: as fixed-c, but only the user running
# Setup may write \Pallix\Tkm50 and its files: that set is taken. silent:
# the failure's box over the window, Setup ending by itself once it is closed;
# verysilent: no data set, no window, only the box, which the log records.
# Needs SETUP (Setup.exe), LZRW1 (the Linux tool, for the data set),
# MAKE_DEMO, WINE_RUN, PREFIX (a Wine folder of these tests' own) and
# ARTIFACTS (screenshots are kept there) in the environment.
set -euo pipefail
export LC_ALL=C.UTF-8
usage="usage: wine_setup_gui.sh success|missing|failure|damaged|unlisted|endsession|dpi|replaced|fixed-c|fixed-cdrom|fixed-locked|silent|verysilent"
scenario=${1:?$usage}
: "${SETUP:?}" "${LZRW1:?}" "${MAKE_DEMO:?}" "${WINE_RUN:?}" "${PREFIX:?}" "${ARTIFACTS:?}"
# The data sets are made with the Linux tool.
case "$scenario" in
  success | failure | damaged | unlisted | endsession | replaced | fixed-c | fixed-cdrom | fixed-locked)
    [ -x "$LZRW1" ] || { echo "skipped: no Linux lzrw1 at $LZRW1 (build the release preset)"; exit 77; } ;;
esac

# shellcheck source=tests/helpers/xvfb_screen.sh
source "$(dirname "$0")/../helpers/xvfb_screen.sh"
wine_screen_test "$scenario"

# The Wine folder of these tests, with nothing of an earlier run installed.
bash "$WINE_RUN" "$PREFIX" cmd /c exit 0
if [ "$scenario" = dpi ]; then
  for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    bash "$WINE_RUN" "$PREFIX" reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  done
fi
# Where the files must land: the system directory, which for a 32-bit
# program on 64-bit Windows is SysWOW64 (Windows sends its system32 there);
# none of ours may then land in the 64-bit system32. System.ini stays in the
# Windows folder either way.
system32=$(bash "$WINE_RUN" --system-folder "$PREFIX" "$SETUP")
native32=""
[ "$system32" = "$PREFIX/drive_c/windows/system32" ] || native32="$PREFIX/drive_c/windows/system32"
ini="$PREFIX/drive_c/windows/system.ini"
rm -f "$system32"/vqd* "$system32"/Vqd* "$system32"/~[Vv]qd*
[ -z "$native32" ] || rm -f "$native32"/vqd* "$native32"/Vqd* "$native32"/~[Vv]qd*
sed -i '/^midi1=\|^wave1=/d' "$ini" 2>/dev/null || true
# The places the fixed-folder scenarios fill, and drive d:, are gone before
# and after every scenario, so that no other test of this Wine folder finds
# them.
forget_places() {
  rm -rf "$PREFIX/drive_c/Pallix" "$PREFIX/drive_c/media" "$PREFIX/drive_c/tkm50-test"
  if [ -L "$PREFIX/dosdevices/d:" ]; then
    rm -f "$PREFIX/dosdevices/d:"
    WINE_KEEP_SERVER=1 bash "$WINE_RUN" "$PREFIX" reg delete 'HKLM\Software\Wine\Drives' /v d: /f \
      >/dev/null 2>&1 || true
  fi
}
forget_places
trap 'forget_places; wine_screen_cleanup' EXIT

# The program and its set stand on C:, whatever folder the build tree is in:
# under a folder that every user may change, as /tmp is through Z:, an
# administrator's run rightly trusts no set.
home="$PREFIX/drive_c/tkm50-test"
data="$home/data"
mkdir -p "$data"
case "$scenario" in
  success) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null ;;
  # Without SHA256SUMS, as sets from elsewhere come, nothing is checked first.
  failure | silent) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null && rm "$data/data.3" "$data/SHA256SUMS" ;;
  verysilent) ;;
  damaged)
    bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null
    bash "$(dirname "$0")/../helpers/flip_payload_byte.sh" "$LZRW1" "$data/data.3" >/dev/null ||
      fail "no byte of data.3 flips and still decodes"
    ;;
  unlisted) bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null && sed -i '/ data\.4$/d' "$data/SHA256SUMS" ;;
  endsession)
    # A data.1 big enough to catch the installation writing Vqdctl.exe, over
    # an old one; no SHA256SUMS, so nothing is checked first.
    bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null
    seq 1 5000000 | "$LZRW1" compress -q -f -m fast - -o "$data/data.1"
    rm "$data/SHA256SUMS"
    printf 'the old driver' >"$system32/Vqdctl.exe"
    ;;
  replaced)
    # A data.1 big enough to replace data.5 while it is installed.
    bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null
    seq 1 5000000 >"$data/payload/1"
    "$LZRW1" compress -q -f -m fast "$data/payload/1" -o "$data/data.1"
    (cd "$data" && sha256sum data.1 data.2 data.3 data.4 data.5 >SHA256SUMS)
    cp "$data/data.1" "$work/other"
    ;;
  fixed-c | fixed-cdrom | fixed-locked)
    # The set beside the program, and another (its data.1 restores to
    # other bytes) in \Pallix\Tkm50.
    bash "$MAKE_DEMO" "$LZRW1" "$data" 2>/dev/null
    other="$work/other-set"
    mkdir -p "$other"
    cp "$data"/data.? "$other/"
    printf 'not the driver set beside Setup.exe' >"$work/other-payload"
    "$LZRW1" compress -q -f -m fast "$work/other-payload" -o "$other/data.1"
    (cd "$other" && sha256sum data.1 data.2 data.3 data.4 data.5 >SHA256SUMS)
    if [ "$scenario" != fixed-cdrom ]; then
      drive="$PREFIX/drive_c"
      start="$PREFIX/drive_c/windows/system32"
    else
      drive="$work/cd"
      start="$drive"
      mkdir -p "$drive"
      ln -s "$drive" "$PREFIX/dosdevices/d:"
      WINE_KEEP_SERVER=1 bash "$WINE_RUN" "$PREFIX" reg add 'HKLM\Software\Wine\Drives' /v d: \
        /t REG_SZ /d cdrom /f >/dev/null 2>&1 || fail "cannot make d: a CD-ROM drive"
      # The mount manager reads the drive types when it starts.
      bash "$WINE_RUN" --end "$PREFIX"
    fi
    mkdir -p "$drive/Pallix/Tkm50"
    cp "$other"/* "$drive/Pallix/Tkm50/"
    # Any user may write there, as anyone signed in to Windows may make
    # C:\Pallix\Tkm50 (Wine gives Everyone the Unix mode's rights for
    # others).
    chmod 777 "$drive/Pallix" "$drive/Pallix/Tkm50"
    chmod 666 "$drive/Pallix/Tkm50"/*
    if [ "$scenario" = fixed-locked ]; then
      chmod 755 "$drive/Pallix" "$drive/Pallix/Tkm50"
      chmod 644 "$drive/Pallix/Tkm50"/*
    fi
    # Setup.exe in C:\media\cd, with the demo set beside it.
    media="$PREFIX/drive_c/media/cd"
    mkdir -p "$media"
    cp "$data"/data.? "$data/SHA256SUMS" "$SETUP" "$media/"
    ;;
esac
# Setup also looks beside itself: keep a copy of the program with the data.
cp "$SETUP" "$home/Setup.exe"

window_id() {
  xwininfo -root -tree | awk -v t="\"$1\":" 'index($0, " " t " ") { print $1; exit }'
}
has_window() { [ -n "$(window_id "$1")" ]; }
shot() { import -window root "$ARTIFACTS/wine-$scenario-$1.png"; echo "$ARTIFACTS/wine-$scenario-$1.png"; }
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
count_colour() { convert "$1" -crop "$2" +repage txt:- | grep -c " $3 " || true; }
expect_pixel() {
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$5: pixel ($2,$3) is $got, not $4"
}
alive() { kill -0 "$setup_pid" 2>/dev/null; }
# text_under_button PICTURE BOX-GEOMETRY: prints the button's top row, its
# left and right columns in the box, and how many dark pixels (text) lie
# beside the button from 4 rows above its top edge down (the text must keep
# clear of the button, not just end where it begins); "none" when no button
# is found. The
# button's top edge is the first row with a run of 40 or more pixels of one
# colour other than the box's own (text and the 32-pixel icon have none).
text_under_button() {
  convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -F'[,: ()#]+' '
    NR > 1 {
      x = $1; y = $2; c = $6; col[y, x] = c; sum[y, x] = $3 + $4 + $5; n[c]++
      if (x > w) w = x
      if (y > h) h = y
    }
    END {
      for (c in n) if (n[c] > best) { best = n[c]; face = c }
      top = -1
      for (y = 10; y <= h && top < 0; y++) {
        run = 1
        for (x = 1; x <= w; x++) {
          if (col[y, x] == col[y, x - 1] && col[y, x] != face) run++; else run = 1
          if (run >= 40) {
            top = y; left = x - 39; right = x
            while (right < w && col[y, right + 1] == col[y, x]) right++
            break
          }
        }
      }
      if (top < 0) { print "none"; exit }
      dark = 0
      for (y = top - 4; y <= h; y++) for (x = 0; x <= w; x++)
        if ((x < left - 3 || x > right + 3) && sum[y, x] < 300) dark++
      print top, left, right, dark
    }'
}
# painted NAME CHECK: shoots the screen until CHECK PICTURE holds, for up
# to 10 s, then checks once more for the record. A window moved or opened
# is repainted by Wine a moment later, longer on a busy machine.
painted() {
  local name=$1 _
  shift
  for _ in $(seq 20); do
    picture=$(shot "$name")
    ("$@" "$picture") 2>/dev/null && return 0
    sleep 0.5
  done
  "$@" "$picture"
}

check_screen() {  # navy background, the white title over its black shadow
  for point in "2 2" "799 0" "0 599" "799 599" "700 500"; do
    # shellcheck disable=SC2086
    expect_pixel "$1" $point 000080 "background"
  done
  local white black
  white=$(count_colour "$1" 380x50+0+5 '#FFFFFF')
  black=$(count_colour "$1" 380x50+0+5 '#000000')
  [ "$white" -gt 500 ] || fail "title: only $white white pixels"
  [ "$black" -gt 300 ] || fail "title: only $black shadow pixels"
}
# The panel sits at ((800 - 249) div 2, (600 - 41) div 2) = (275, 279).
check_panel() {
  expect_pixel "$1" 275 290 FFFFFF "panel's raised left edge"
  expect_pixel "$1" 300 279 FFFFFF "panel's raised top edge"
  expect_pixel "$1" 523 290 808080 "panel's right edge"
  expect_pixel "$1" 300 319 808080 "panel's bottom edge"
  expect_pixel "$1" 274 290 000080 "left of the panel"
  expect_pixel "$1" 524 290 000080 "right of the panel"
  expect_pixel "$1" 278 282 C0C0C0 "panel face"
}

title="KORVEX Soft MIDI Setup"
case "$scenario" in
  fixed-c | fixed-cdrom | fixed-locked)
    (cd "$start" && WINE_KEEP_SERVER=1 exec bash "$WINE_RUN" "$PREFIX" "$media/Setup.exe") \
      >"$work/setup.log" 2>&1 &
    ;;
  *)
    switches=()
    case "$scenario" in
      silent) switches=(/SILENT) ;;
      verysilent) switches=(-verysilent '/LOG=C:\tkm50-test\setup.log') ;;
    esac
    (cd "$data" && WINE_KEEP_SERVER=1 exec bash "$WINE_RUN" "$PREFIX" "$home/Setup.exe" "${switches[@]}") \
      >"$work/setup.log" 2>&1 &
    ;;
esac
setup_pid=$!
if [ "$scenario" = verysilent ]; then
  # No window at all: only the box of the missing set, which goes to the log.
  caption="설치 오류"
  wait_for 60 has_window "$caption" || fail "no box \"$caption\""
  has_window "$title" && fail "/VERYSILENT showed the window"
  box=$(window_id "$caption")
  box_text() {
    local where
    where=$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
    [ "$(count_colour "$1" "$where" '#000000')" -gt 400 ] || fail "the box shows no text"
  }
  painted box box_text
  xdotool windowfocus --sync "$(window_id "$caption")" key Return
  wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "Setup did not end after its box"
  status=0
  wait "$setup_pid" || status=$?
  setup_pid=""
  [ "$status" = 1 ] || fail "Setup.exe /VERYSILENT exited with status $status, not 1"
  tr -d '\r' <"$home/setup.log" | grep -qF "Message box \"$caption\": 설치에 필요한" ||
    fail "the box is not in the log"
  echo "ok ($scenario)"
  exit 0
fi
wait_for 60 has_window "$title" || fail "the main window did not appear"
main=$(window_id "$title")
geometry=$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x "," y "," w "," h}')
case "$scenario,$geometry" in
  # At 144 DPI the screen is 534 x 400 of the form's units: 801 x 600 pixels.
  dpi,0,0,801,600 | *,0,0,800,600) ;;
  *) fail "window geometry $geometry" ;;
esac
# Wine hands the window class's icon (the MAINICON resource) to X, a moment
# after the window is mapped.
has_icon() { xprop -id "$main" _NET_WM_ICON | grep -q '='; }
wait_for 10 has_icon || fail "no window icon"

# box_geometry BOX: the box's place on the screen, as WxH+X+Y.
box_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'
}
# move_aside BOX: moves the box to the bottom left corner, to show the panel
# behind it. Wine may still place a box just shown over its owner and undo
# the first move: move it until it stays.
box_top() { xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $NF}'; }
move_aside() {
  moved() {
    xdotool windowmove "$1" 0 440
    sleep 0.3
    [ "$(box_top "$1")" -ge 400 ]
  }
  wait_for 10 moved "$1" || fail "the box does not move aside"
}
# close_box BOX CAPTION: OK closes the box.
close_box() {
  xdotool windowfocus --sync "$1" key Return
  wait_for 10 bash -c "! xwininfo -root -tree | grep -qF '\"$2\":'" || fail "OK did not close the box"
}
# move_ends_setup X1 Y1 X2 Y2: a mouse move over the window ends Setup,
# with status 0 only after a complete installation, 1 after every other
# ending.
expected_status=1
case "$scenario" in success | fixed-c | fixed-cdrom | fixed-locked) expected_status=0 ;; esac
ended_with() {  # the status Setup.exe ended with must be $1
  local status=0
  wait "$setup_pid" || status=$?
  setup_pid=""
  [ "$status" -eq "$1" ] || fail "Setup.exe exited with status $status, not $1"
}
move_ends_setup() {
  xdotool mousemove "$1" "$2" mousemove "$3" "$4"
  wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "a mouse move did not end Setup"
  ended_with "$expected_status"
}

case "$scenario" in
  fixed-c | fixed-cdrom | fixed-locked)
    wait_for 60 grep -qi 'wave1=vqddrv00.dll' "$ini" || fail "system.ini not written"
    if [ "$scenario" = fixed-c ]; then
      # The set others could have filled is passed over for the one beside
      # the program.
      cmp "$data/payload/1" "$system32/Vqdctl.exe" || fail "Vqdctl.exe is not from the set beside Setup.exe"
    else
      cmp "$work/other-payload" "$system32/Vqdctl.exe" || fail "Vqdctl.exe is not from the CD"
    fi
    for n in 2 3 4 5; do
      f=$(sed -n "${n}p" <<<$'Vqdctl.exe\nVqddrv00.dll\nVqdmod00.dll\nVqdswp00.dll\nVqdwav00.tbl')
      cmp "$data/payload/$n" "$system32/$f" || fail "$f differs from its payload"
    done
    move_ends_setup 700 500 705 505
    ;;
  replaced)
    temporaries() { ls "$system32" | grep -i '^~vqdctl\.exe\..*\.tmp$'; }
    wait_for 60 eval "temporaries >/dev/null" || fail "no temporary output while Vqdctl.exe is written"
    # Written over in place by a Linux program, which no share mode stops.
    cp "$work/other" "$data/data.5"
    caption="설치 오류"
    wait_for 60 has_window "$caption" || fail "no damaged-file box \"$caption\""
    cmp "$data/payload/1" "$system32/Vqdctl.exe" || fail "step 1 not installed"
    [ ! -e "$system32/Vqdwav00.tbl" ] || fail "the replaced data.5 was installed"
    [ -z "$(ls "$system32" | grep -i '^~vqd')" ] || fail "a temporary output was left"
    ! grep -qi 'vqddrv00' "$ini" || fail "system.ini written"
    box=$(window_id "$caption")
    # The damaged-file box: one short line, not the three of data-not-found.
    short_text() {
      local dark
      dark=$(count_colour "$1" "$(box_geometry "$box")" '#000000')
      [ "$dark" -gt 100 ] && [ "$dark" -lt 400 ] || fail "not the damaged-file text ($dark pixels)"
    }
    painted box short_text
    close_box "$box" "$caption"
    move_ends_setup 600 400 610 410
    ;;
  success)
    wait_for 60 grep -qi 'wave1=vqddrv00.dll' "$ini" || fail "system.ini not written"
    grep -qi '^midi1=vqddrv00.dll' "$ini" || fail "midi1 missing from system.ini"
    panel_gone() { [ "$(pixel "$(shot finished)" 400 290)" = 000080 ]; }
    wait_for 10 panel_gone || fail "the panel is still shown after the installation"
    check_screen "$(shot finished)"
    alive || fail "Setup ended before any mouse move"
    n=0
    for f in Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl; do
      n=$((n + 1))
      cmp "$data/payload/$n" "$system32/$f" || fail "$f differs from its payload"
    done
    move_ends_setup 700 500 705 505
    ;;
  missing | damaged | unlisted)
    caption="설치 오류"
    wait_for 30 has_window "$caption" || fail "no error box \"$caption\""
    box=$(window_id "$caption")
    # The box shows its text: many dark pixels inside it (the damaged-file
    # text is a short line, the data-not-found one three).
    least=400
    [ "$scenario" = missing ] || least=100
    check_box() {
      check_screen "$1"
      local dark box_geometry
      # Wine may still be placing the box: where it is now, not where it was.
      box_geometry=$(box_geometry "$box")
      dark=$(count_colour "$1" "$box_geometry" '#000000')
      [ "$dark" -gt "$least" ] || fail "the box shows no text"
      # and not the three lines of the data-not-found text
      [ "$scenario" = missing ] || [ "$dark" -lt 400 ] || fail "the box shows a longer text ($dark pixels)"
      # The OK button lies below the wrapped text, covering none of it.
      local button
      button=$(text_under_button "$1" "$box_geometry")
      [ "$button" != none ] || fail "no OK button found in the box"
      [ "${button##* }" -eq 0 ] || fail "text under the OK button's top edge (top, left, right, pixels: $button)"
    }
    painted box check_box
    # Moves while the box is open do nothing.
    xdotool mousemove 700 100 mousemove 710 110
    sleep 1
    alive || fail "a mouse move while the box was open ended Setup"
    # Moved aside, the box shows the panel behind it: centred and empty.
    move_aside "$box"
    empty_panel() {
      check_panel "$1"
      [ "$(count_colour "$1" 240x34+279+282 '#C0C0C0')" -eq $((240 * 34)) ] ||
        fail "the panel is not empty"
    }
    painted panel empty_panel
    close_box "$box" "$caption"
    sleep 1
    alive || fail "closing the box ended Setup"
    # Moves over the panel and over the title are theirs, not the window's.
    xdotool mousemove 400 299 mousemove 402 301
    sleep 0.5
    alive || fail "a move over the panel ended Setup"
    xdotool mousemove 100 30 mousemove 102 32
    sleep 0.5
    alive || fail "a move over the title ended Setup"
    move_ends_setup 600 400 610 410
    for f in Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl; do
      [ ! -e "$system32/$f" ] || fail "$f was installed"
    done
    ! grep -qi 'vqddrv00' "$ini" || fail "system.ini written"
    ;;
  silent)
    # The same failure's box; closing it ends Setup, with no mouse move.
    wait_for 30 has_window "Setup" || fail "no error box"
    shot box >/dev/null
    sleep 1
    alive || fail "Setup ended while its box was open"
    close_box "$(window_id "Setup")" "Setup"
    wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "/SILENT: Setup did not end by itself"
    ended_with 1
    cmp "$data/payload/2" "$system32/Vqddrv00.dll" || fail "step 2 not installed"
    ;;
  failure)
    # data.3 is missing: the first two files are installed, then the
    # component's message shows in the default error box over the panel that
    # names the third file.
    wait_for 30 has_window "Setup" || fail "no error box"
    box=$(window_id "Setup")
    move_aside "$box"
    named_panel() {
      check_screen "$1"
      check_panel "$1"
      local text
      text=$(convert "$1" -crop 240x34+279+282 +repage txt:- | tail -n +2 | grep -vc ' #C0C0C0 ' || true)
      [ "$text" -gt 150 ] || fail "the panel shows no text ($text pixels)"
    }
    painted panel named_panel
    cmp "$data/payload/1" "$system32/Vqdctl.exe" || fail "step 1 not installed"
    cmp "$data/payload/2" "$system32/Vqddrv00.dll" || fail "step 2 not installed"
    [ ! -e "$system32/Vqdmod00.dll" ] || fail "step 3 left an output"
    ! grep -qi 'vqddrv00' "$ini" || fail "system.ini written after a failure"
    close_box "$box" "Setup"
    move_ends_setup 600 400 610 410
    ;;
  dpi)
    # The form is laid out at 96 DPI and drawn at 144: the panel, 249 x 41
    # at ((534 - 249) div 2, (400 - 41) div 2) = (142, 179) of the form's
    # units, covers pixels 213 to 586 and 269 to 329; the title is half as
    # large again, its white text reaching below row 49, where it ends at
    # 96 DPI.
    caption="설치 오류"
    wait_for 30 has_window "$caption" || fail "no error box \"$caption\""
    box=$(window_id "$caption")
    move_aside "$box"
    scaled_screen() {
      local point low
      for point in "2 2" "799 0" "0 599" "212 300" "587 300" "400 268" "400 330"; do
        # shellcheck disable=SC2086
        expect_pixel "$1" $point 000080 "background"
      done
      expect_pixel "$1" 213 300 FFFFFF "panel's raised left edge"
      expect_pixel "$1" 400 269 FFFFFF "panel's raised top edge"
      expect_pixel "$1" 586 300 808080 "panel's right edge"
      expect_pixel "$1" 400 329 808080 "panel's bottom edge"
      expect_pixel "$1" 400 300 C0C0C0 "panel face"
      low=$(count_colour "$1" 600x24+0+50 '#FFFFFF')
      [ "$low" -gt 300 ] || fail "the title is not scaled: $low white pixels below row 49"
    }
    painted panel scaled_screen
    close_box "$box" "$caption"
    move_ends_setup 600 500 610 510
    ;;
  endsession)
    temporaries() { ls "$system32" | grep -i '^~vqdctl\.exe\..*\.tmp$'; }
    wait_for 60 eval "temporaries >/dev/null" || fail "no temporary output while Vqdctl.exe is written"
    # Log-off: every window is asked, then told, that the session ends, and
    # a program still there afterwards is ended. Setup is held still while
    # the messages are queued, so that they come in the middle of the file.
    program=$(pgrep -P "$setup_pid" | head -1)
    [ -n "$program" ] || fail "no Setup.exe process"
    kill -STOP "$program"
    WINE_KEEP_SERVER=1 timeout 60 bash "$WINE_RUN" "$PREFIX" wineboot --end-session >/dev/null 2>&1 &
    ender=$!
    sleep 2
    kill -CONT "$program"
    wait "$ender" || true
    wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "Setup did not end with the session"
    ended_with 1
    [ -z "$(temporaries)" ] || fail "the temporary output was left: $(temporaries)"
    [ "$(cat "$system32/Vqdctl.exe")" = "the old driver" ] || fail "the old Vqdctl.exe was not kept"
    [ ! -e "$system32/Vqddrv00.dll" ] || fail "the installation went on"
    ! grep -qi 'vqddrv00' "$ini" || fail "system.ini written"
    ;;
esac
if [ -n "$native32" ]; then
  stray=$(ls "$native32" | grep -i '^~\?vqd' || true)
  [ -z "$stray" ] || fail "the 32-bit Setup wrote into the 64-bit system32: $stray"
fi
echo "ok ($scenario); screenshots in $ARTIFACTS"
