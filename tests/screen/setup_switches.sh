#!/usr/bin/env bash
# Setup as an administrator's deployment starts it: the switches of unattended
# runs, their exit status and the log. The runs without a window need no
# display; /SILENT and a box of /VERYSILENT are watched on a private Xvfb
# screen.
#   setup_switches.sh   (SETUP, LZRW1, MAKE_DEMO and ARTIFACTS in the environment)
set -euo pipefail
export LC_ALL=C.UTF-8
: "${SETUP:?}" "${LZRW1:?}" "${MAKE_DEMO:?}" "${ARTIFACTS:?}"
mkdir -p "$ARTIFACTS"
work=$(mktemp -d "$ARTIFACTS/work-switches.XXXXXX")
setup_pid=""
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# shellcheck source=tests/helpers/gui_lib.sh
source "$(dirname "$0")/../helpers/gui_lib.sh"
cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix"
system="$WINEPREFIX/drive_c/windows/system32"
ini="$WINEPREFIX/drive_c/windows/System.ini"
names=(Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl)
mkdir -p "$system"
bash "$MAKE_DEMO" "$LZRW1" "$work/set" >/dev/null 2>&1
mkdir -p "$work/empty"
fresh() {  # nothing installed, no log
  rm -f "$system"/* "$ini" "$work"/*.log
}
installed() {
  local n
  for n in 1 2 3 4 5; do cmp -s "$work/set/payload/$n" "$system/${names[n - 1]}" || return 1; done
  tr -d '\r' <"$ini" | grep -qx 'wave1=vqddrv00.dll' && tr -d '\r' <"$ini" | grep -qx 'midi1=vqddrv00.dll'
}
nothing_installed() { [ -z "$(ls "$system")" ] && [ ! -e "$ini" ]; }
# run DIR SWITCHES...: Setup started in DIR without a display; sets status, out, err.
run() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && env -u DISPLAY timeout 60 "$SETUP" "$@") >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# Help: the switches and the exit status, with or without a display.
for help in /? /HELP -help /Help; do
  fresh
  run "$work/set" "$help"
  [ "$status" = 0 ] || fail "$help: status $status"
  grep -q '^/VERYSILENT' <<<"$out" && grep -q '^Exit status:' <<<"$out" || fail "$help: no help on standard output"
  nothing_installed || fail "$help installed something"
done
# An unknown switch: named, the help, status 2, nothing installed. A switch
# that only looks like a known one is unknown too.
for bad in /bogus /SILENTLY -LOG= /VERYSILENT=1; do
  fresh
  run "$work/set" /VERYSILENT /SUPPRESSMSGBOXES "$bad"
  [ "$status" = 2 ] || fail "$bad: status $status, not 2"
  grep -qF "Unknown switch: $bad" <<<"$err" || fail "$bad: not named ($err)"
  nothing_installed || fail "$bad: something was installed"
done

# Very silent, boxes suppressed: no display needed; everything installed,
# one log line per step, in any case of the switches and with - as well as /.
fresh
run "$work/set" -verysilent /SuppressMsgBoxes "/LOG=$work/setup.log"
[ "$status" = 0 ] || fail "/VERYSILENT: status $status ($err)"
installed || fail "/VERYSILENT: the set was not installed"
log=$(cat "$work/setup.log" 2>/dev/null || true)
grep -q 'Data set taken from the current directory' <<<"$log" || fail "log: no data set place"
grep -q 'Data set: every file matches SHA256SUMS' <<<"$log" || fail "log: the check is not told"
for n in 1 2 3 4 5; do
  digest=$(sha256sum <"$work/set/payload/$n" | cut -d' ' -f1)
  size=$(stat -c %s "$work/set/payload/$n")
  grep -q "Installed \".*${names[n - 1]}\": $size bytes, SHA-256 $digest\$" <<<"$log" ||
    fail "log: ${names[n - 1]} not told with its size and digest"
done
for key in midi1 wave1; do
  grep -qF "Wrote [drivers] $key=vqddrv00.dll in" <<<"$log" || fail "log: $key not told"
done
grep -q 'Installation complete, exit status 0$' <<<"$log" || fail "log: no result"
[ "$(grep -c '^[0-9-]* [0-9:]*  ' <<<"$log")" = "$(wc -l <<<"$log")" ] || fail "log: a line without its time"

# No data set anywhere: status 1, the box's text in the log and on standard
# error, the places looked at named.
fresh
run "$work/empty" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$work/setup.log"
[ "$status" = 1 ] || fail "missing set: status $status, not 1"
nothing_installed || fail "missing set: something was installed"
log=$(cat "$work/setup.log" 2>/dev/null || true)
[ "$(grep -c 'Data set: no data.1 in' <<<"$log")" = 3 ] || fail "log: not every place looked at is told"
grep -qF 'Message box "설치 오류": 설치에 필요한 데이터 파일을 찾을 수 없습니다.' <<<"$log" || fail "log: no box text"
grep -qF '설치에 필요한 데이터 파일을 찾을 수 없습니다.' <<<"$err" || fail "missing set: nothing on standard error"
grep -q 'Installation not complete, exit status 1$' <<<"$log" || fail "log: no result"

# A damaged file: the box's text in the log, status 1.
fresh
cp -r "$work/set" "$work/damaged"
bash "$(dirname "$0")/../helpers/flip_payload_byte.sh" "$LZRW1" "$work/damaged/data.3" >/dev/null
run "$work/damaged" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$work/setup.log"
[ "$status" = 1 ] || fail "damaged set: status $status, not 1"
grep -qF 'data.3' "$work/setup.log" || fail "log: the damaged file is not named"

# The log replaces what stands under its name, a symbolic link included,
# and never writes through one.
fresh
printf 'precious' >"$work/target"
ln -s "$work/target" "$work/setup.log"
run "$work/set" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$work/setup.log"
[ "$status" = 0 ] || fail "log over a link: status $status"
[ "$(cat "$work/target")" = precious ] || fail "the log was written through a symbolic link"
[ -f "$work/setup.log" ] && [ ! -L "$work/setup.log" ] || fail "the link is still there"
grep -q 'Installed ' "$work/setup.log" || fail "log over a link: no lines"
# A log that cannot be made: nothing installed, status 1.
fresh
run "$work/set" /VERYSILENT /SUPPRESSMSGBOXES "/LOG=$work/no/such/folder/setup.log"
[ "$status" = 1 ] || fail "unmakeable log: status $status"
nothing_installed || fail "unmakeable log: installed without its log"
grep -qF 'The log cannot be made' <<<"$err" || fail "unmakeable log: not told"
# /LOG alone: the first free "Setup Log DATE #NNN.txt" of the temporary folder.
fresh
mkdir -p "$work/tmp"
today=$(date +%Y-%m-%d)
touch "$work/tmp/Setup Log $today #001.txt"
TMPDIR="$work/tmp" run "$work/set" /VERYSILENT /SUPPRESSMSGBOXES /LOG
[ "$status" = 0 ] || fail "/LOG: status $status"
[ ! -s "$work/tmp/Setup Log $today #001.txt" ] || fail "/LOG wrote over an earlier log"
grep -q 'Installation complete' "$work/tmp/Setup Log $today #002.txt" 2>/dev/null ||
  fail "/LOG: no log in the temporary folder ($(ls "$work/tmp"))"

# On a screen: /SILENT shows the window and ends by itself once installed;
# /VERYSILENT shows no window, only a box when one is not suppressed.
start_xvfb 800 600
fresh
(cd "$work/set" && exec "$SETUP" /SILENT) >"$work/setup.out" 2>&1 &
setup_pid=$!
status=0
wait_for 60 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "/SILENT: Setup did not end by itself"
wait "$setup_pid" || status=$?
setup_pid=""
[ "$status" = 0 ] || fail "/SILENT: status $status"
installed || fail "/SILENT: the set was not installed"
# A failure shows its box over the window; once it is closed Setup ends,
# with no mouse move.
fresh
cp -r "$work/set" "$work/broken"
rm "$work/broken/data.3" "$work/broken/SHA256SUMS"
(cd "$work/broken" && exec "$SETUP" /SILENT) >"$work/setup.out" 2>&1 &
setup_pid=$!
wait_for 30 has_window "Setup" || fail "/SILENT: no box for the missing data.3"
has_window "KORVEX Soft MIDI Setup" || fail "/SILENT: the box is not over the window"
import -window root "$ARTIFACTS/switches-silent-box.png"
sleep 1
alive() { kill -0 "$setup_pid" 2>/dev/null; }
alive || fail "/SILENT ended while its box was open"
xdotool windowfocus --sync "$(window_id "Setup")" key Return
status=0
wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "/SILENT: Setup did not end after the box"
wait "$setup_pid" || status=$?
setup_pid=""
[ "$status" = 1 ] || fail "/SILENT, missing data.3: status $status"

fresh
(cd "$work/empty" && exec "$SETUP" /VERYSILENT "/LOG=$work/setup.log") >"$work/setup.out" 2>&1 &
setup_pid=$!
wait_for 30 has_window "설치 오류" || fail "/VERYSILENT: no box for the missing set"
has_window "KORVEX Soft MIDI Setup" && fail "/VERYSILENT showed the window"
import -window root "$ARTIFACTS/switches-verysilent-box.png"
xdotool windowfocus --sync "$(window_id "설치 오류")" key Return
status=0
wait_for 15 bash -c "! kill -0 $setup_pid 2>/dev/null" || fail "/VERYSILENT: Setup did not end after the box"
wait "$setup_pid" || status=$?
setup_pid=""
[ "$status" = 1 ] || fail "/VERYSILENT, missing set: status $status"
grep -qF 'Message box "설치 오류"' "$work/setup.log" || fail "/VERYSILENT: the box is not in the log"

[ "$failures" = 0 ] || exit 1
echo "ok: Setup's switches"
