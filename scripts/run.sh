#!/usr/bin/env bash
# The main job: builds the release tree, makes a demo data set with the lzrw1
# tool (both methods, each file restored and compared), runs Setup from that
# folder into a sandbox Windows folder inside the build tree, shows what it
# installed, and names the codec benchmark's command.
#
# Setup opens its window on $DISPLAY when there is one; otherwise it runs on a
# private Xvfb screen, where this script saves a screenshot and moves the
# mouse to end it. Works without a terminal; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

build="$root/build/release"
demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/data"
echo "== demo data set (each file's method chosen by the advisor)" >&2
bash scripts/make_demo.sh "$build/tools/lzrw1" "$demo/data"

# Never the user's own ~/.wine: a fresh prefix inside the build tree.
export WINEPREFIX="$demo/wineprefix"
windows="$WINEPREFIX/drive_c/windows"
mkdir -p "$windows/system32"
printf '[boot]\r\nshell=progman.exe\r\n\r\n[drivers]\r\nmidi=mmsystem.dll\r\n' >"$windows/system.ini"

xvfb_pid=""
setup_pid=""
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  headless=1
  for attempt in $(seq 1 20); do
    n=$((RANDOM % 800 + 100))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$demo/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      xdpyinfo -display ":$n" >/dev/null 2>&1 && break
      sleep 0.1
    done
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  [ -n "$xvfb_pid" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$n"
  echo "== no display: Setup runs on Xvfb $DISPLAY" >&2
else
  echo "== Setup runs on $DISPLAY: move the mouse over its window once it is done" >&2
fi

(cd "$demo/data" && exec "$build/installer/Setup") &
setup_pid=$!

if [ "$headless" -eq 1 ]; then
  # Wait for the installation to end (both keys written), let the window
  # repaint, keep a picture, then move the mouse to end the program.
  for _ in $(seq 1 300); do
    grep -q 'wave1=vqddrv00.dll' "$windows/system.ini" 2>/dev/null && break
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$demo/setup.png"
  echo "screenshot: $demo/setup.png" >&2
  xdotool mousemove 600 700 mousemove 610 710
  for _ in $(seq 1 100); do
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.1
  done
fi
status=0
wait "$setup_pid" || status=$?
setup_pid=""
[ "$status" -eq 0 ] || { echo "Setup failed with status $status" >&2; exit 1; }

echo "== installed into $windows/system32" >&2
ls -l "$windows/system32"
echo "== [drivers] of $windows/system.ini" >&2
awk 'BEGIN { IGNORECASE = 1 } /^\[/ { on = tolower($0) ~ /^\[drivers\]/ } on' "$windows/system.ini" | tr -d '\r'
grep -q 'wave1=vqddrv00.dll' "$windows/system.ini" || { echo "driver not registered" >&2; exit 1; }
n=0
for f in Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl; do
  n=$((n + 1))
  cmp "$demo/data/payload/$n" "$windows/system32/$f"
done
echo "== all five files match their payloads" >&2

# The benchmark is a command of its own (about two minutes), named here and
# in the README rather than run by the main job.
echo "== codec benchmark against LZ4 and zlib: $build/bench/codec_bench" >&2
