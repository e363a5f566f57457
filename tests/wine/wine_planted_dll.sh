#!/usr/bin/env bash
# A DLL planted beside a program must never load. Each program runs in a
# folder of its own beside our DLL under the names of system DLLs that are no
# KnownDLLs; Wine is told to prefer a native copy of each, so a program (or a
# system DLL on its behalf) that looks in its own folder loads ours, which
# leaves a marker file.
# Needs LZRW1, PROFILE_WRITE and SETUP (the .exe files), PLANT (the DLL),
# WINE_RUN, PREFIX (a Wine folder) and ARTIFACTS in the environment.
set -euo pipefail
export LC_ALL=C.UTF-8
: "${LZRW1:?}" "${PROFILE_WRITE:?}" "${SETUP:?}" "${PLANT:?}" "${WINE_RUN:?}" "${PREFIX:?}" "${ARTIFACTS:?}"
planted="bcrypt version uxtheme dwmapi cryptbase"
# No debugger: a program that loaded one of ours and then misses an export
# ends at once instead of waiting in a crash dialog.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=;${planted// /,}=n,b"

# shellcheck source=tests/helpers/xvfb_screen.sh
source "$(dirname "$0")/../helpers/xvfb_screen.sh"
# Wine's desktop, started with the first program, needs the screen already.
wine_screen_test planted-dll

folder_for() {  # program, name: a folder with the program and the planted DLLs
  local dir=$work/$2
  mkdir -p "$dir"
  cp "$1" "$dir/"
  for dll in $planted; do cp "$PLANT" "$dir/$dll.dll"; done
  echo "$dir"
}
nothing_loaded() {  # folder, what ran
  local markers
  markers=$(cd "$1" && ls -- *.loaded 2>/dev/null || true)
  [ -z "$markers" ] || fail "$2 loaded the planted $(echo "$markers" | sed 's/\.loaded$//' | tr '\n' ' ')"
}
win() { WINE_KEEP_SERVER=1 timeout 120 bash "$WINE_RUN" "$PREFIX" "$@"; }

# The marker proves the DLL works: loaded by name, it leaves one.
probe=$work/probe
mkdir -p "$probe"
cp "$PLANT" "$probe/probe.dll"
(cd "$probe" && win regsvr32 /s probe.dll) >/dev/null 2>&1 || true
[ -e "$probe/probe.dll.loaded" ] || fail "the planted DLL leaves no marker when loaded"
rm -rf "$probe"

# lzrw1.exe: a data set made and checked (SHA-256 through bcrypt.dll).
tool=$(folder_for "$LZRW1" lzrw1)
mkdir -p "$tool/payload"
for n in 1 2 3 4 5; do head -c $((n * 20000)) /dev/urandom >"$tool/payload/$n"; done
status=0
(cd "$tool" && win lzrw1.exe dataset make -q set payload/1 payload/2 payload/3 payload/4 payload/5 &&
  win lzrw1.exe dataset check set) >"$work/lzrw1.log" 2>&1 || status=$?
nothing_loaded "$tool" lzrw1.exe
[ $status -eq 0 ] || fail "lzrw1.exe: $(cat "$work/lzrw1.log")"

writer=$(folder_for "$PROFILE_WRITE" profile-write)
(cd "$writer" && win profile-write.exe test.ini drivers midi1 vqddrv00.dll) || status=$?
nothing_loaded "$writer" profile-write.exe
[ $status -eq 0 ] || fail "profile-write.exe failed"
grep -q '^midi1=vqddrv00.dll' "$writer/test.ini" || fail "profile-write.exe wrote nothing"

# Setup.exe on a screen: once with the data set beside it (the installation),
# once without (the error box).
ini="$PREFIX/drive_c/windows/system.ini"
sed -i '/^midi1=\|^wave1=/d' "$ini" 2>/dev/null || true
installer=$(folder_for "$SETUP" setup)
# With SHA256SUMS, Setup checks the set first: bcrypt.dll is loaded too.
cp "$tool"/set/data.* "$tool/set/SHA256SUMS" "$installer/"
empty=$(folder_for "$SETUP" setup-without-data)
for dir in "$installer" "$empty"; do
  (cd "$dir" && exec timeout 120 bash "$WINE_RUN" "$PREFIX" Setup.exe) >"$work/setup.log" 2>&1 &
  setup_pid=$!
  if [ "$dir" = "$installer" ]; then
    done_when="grep -qi 'wave1=vqddrv00.dll' '$ini'"
  else
    done_when="xwininfo -root -tree | grep -qF '\"설치 오류\":'"
  fi
  # A planted DLL that loaded may keep Setup from getting that far.
  wait_for 60 bash -c "$done_when || ls '$dir'/*.loaded >/dev/null 2>&1" || true
  nothing_loaded "$dir" Setup.exe
  bash -c "$done_when" || fail "Setup.exe in $(basename "$dir") did not get to its end"
  [ "$dir" = "$empty" ] && xdotool key Return
  # Setup ends at a mouse move once it has finished, which may come a moment
  # after System.ini is written or the box is closed.
  x=700
  ended() {
    x=$((x == 700 ? 705 : 700))
    xdotool mousemove $x 500
    sleep 0.5
    ! kill -0 "$setup_pid" 2>/dev/null
  }
  wait_for 30 ended || fail "mouse moves did not end Setup"
  setup_pid=""
  nothing_loaded "$dir" Setup.exe
done
echo "ok: no planted DLL loaded"
