#!/usr/bin/env bash
# Runs Setup.exe (the win64 build) under Wine on the demo data set, into a
# sandbox Wine folder (build/win64/demo/wineprefix, never ~/.wine), and keeps a
# screenshot of the finished window in build/win64/demo/setup.png. Without a
# display it uses a private Xvfb screen and moves the mouse itself; with one,
# move the mouse over the window to end Setup once the panel has gone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
demo=$root/build/win64/demo
prefix=$demo/wineprefix
setup=$root/build/win64/installer/Setup.exe
lzrw1=$root/build/release/tools/lzrw1
[ -x "$setup" ] || { echo "build Setup.exe first: cmake --preset win64 && cmake --build --preset win64 --target Setup" >&2; exit 1; }
[ -x "$lzrw1" ] || { echo "build lzrw1 first: cmake --preset release && cmake --build --preset release --target lzrw1" >&2; exit 1; }

mkdir -p "$demo"
bash scripts/make_demo.sh "$lzrw1" "$demo/data"
xvfb_pid=""
setup_pid=""
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  bash "$root/scripts/wine_run.sh" --kill "$prefix" || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
# shellcheck source=tests/helpers/xvfb_screen.sh
source tests/helpers/xvfb_screen.sh
own_screen=0
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb "$demo/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }
  own_screen=1
fi

ini=$prefix/drive_c/windows/system.ini
bash scripts/wine_run.sh "$prefix" cmd /c exit 0
sed -i '/^midi1=\|^wave1=/d' "$ini" 2>/dev/null || true
(cd "$demo/data" && WINE_KEEP_SERVER=1 exec bash "$root/scripts/wine_run.sh" "$prefix" "$setup") &
setup_pid=$!
wait_for 60 grep -qi '^wave1=vqddrv00.dll' "$ini" || { echo "Setup did not finish" >&2; exit 1; }
sleep 1
import -window root "$demo/setup.png"
echo "screenshot: $demo/setup.png" >&2
if [ $own_screen = 1 ]; then
  xdotool mousemove 400 300 mousemove 410 310
fi
wait "$setup_pid"
setup_pid=""
ls -l "$prefix/drive_c/windows/system32/"Vqd*
grep -i -A3 '^\[drivers\]' "$ini"
