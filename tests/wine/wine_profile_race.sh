#!/usr/bin/env bash
# Two writers of one INI file under Wine, each spelling its path its own way
# (C:\... and the same folder through Z:\, Wine's drive for /), each setting
# a key of its own in each of 40 rounds, the rounds as close together as the
# INI writer goes: no key may be lost.
#   wine_profile_race.sh RACE_WRITER_EXE WINE_RUN PREFIX
set -uo pipefail
exe=${1:?} wine_run=${2:?} prefix=${3:?}
rounds=40

bash "$wine_run" --start "$prefix"
export WINE_KEEP_SERVER=1
folder=lzrw1-race-$$
dir=$prefix/drive_c/$folder
trap 'bash "$wine_run" --end "$prefix"; rm -rf "$dir"' EXIT
mkdir -p "$dir"
unix_dir=$(cd "$dir" && pwd -P)
c_ini="C:\\$folder\\race.ini"
z_ini="Z:${unix_dir//\//\\}\\race.ini"
failed=0
bash "$wine_run" "$prefix" "$exe" "$c_ini" c "$rounds" "C:\\$folder\\c.ready" "C:\\$folder\\go" &
first=$!
bash "$wine_run" "$prefix" "$exe" "$z_ini" z "$rounds" "C:\\$folder\\z.ready" "C:\\$folder\\go" &
second=$!
for _ in $(seq 1 600); do
  [ -e "$dir/c.ready" ] && [ -e "$dir/z.ready" ] && break
  sleep 0.1
done
: >"$dir/go"
wait "$first" || failed=1
wait "$second" || failed=1
[ $failed = 0 ] || echo "FAIL: a writer failed"

lost=()
for side in c z; do
  for i in $(seq 1 "$rounds"); do
    grep -q "^$side$i=$i"$'\r'"\?$" "$dir/race.ini" || lost+=("$side$i")
  done
done
if [ ${#lost[@]} -gt 0 ]; then
  echo "FAIL: ${#lost[@]} keys lost: ${lost[*]}"
  exit 1
fi
[ $failed = 0 ] || exit 1
echo "two writers, two spellings, $rounds rounds: every key kept"
