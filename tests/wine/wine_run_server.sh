#!/usr/bin/env bash
# scripts/wine_run.sh keeps one server per Wine folder for as long as its
# runs need it: whatever TMPDIR each caller has, and across idle gaps longer
# than Wine's own idle timeout, also after another run has ended the server.
# A server Wine starts by itself ends itself a few seconds after its last
# program, and kills a program that starts just then: exit status 1, no
# output.
#   wine_run_server.sh WINE_RUN PREFIX
set -uo pipefail
wine_run=${1:?} prefix=${2:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-server.XXXXXX")
trap 'bash "$wine_run" --end "$prefix"; rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Wine names a folder's server after the folder's device and inode, and the
# server works in a folder of that name (known once the folder exists).
name=""
servers() {
  local pid count=0
  for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
    [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$name" ] && count=$((count + 1))
  done
  echo $count
}
# Callers with different TMPDIR meet one server.
TMPDIR=$work/a bash "$wine_run" --start "$prefix" || fail "--start"
name=$(printf 'server-%x-%x' "0x$(stat -c %D "$prefix")" "$(stat -c %i "$prefix")")
[ "$(servers)" = 1 ] || fail "--start: $(servers) servers for the folder"
TMPDIR=$work/b WINE_KEEP_SERVER=1 bash "$wine_run" "$prefix" cmd /c exit 0 || fail "a run with TMPDIR b"
[ "$(servers)" = 1 ] || fail "two callers' TMPDIR gave $(servers) servers for one folder"

# Another test's last run ends the server.
bash "$wine_run" "$prefix" cmd /c exit 0 || fail "a run that ends the server"
[ "$(servers)" = 0 ] || fail "the last run left $(servers) servers"

# A run that keeps the server starts it anew.
export WINE_KEEP_SERVER=1
bash "$wine_run" "$prefix" cmd /c exit 0 || fail "a run that keeps the server"
[ "$(servers)" = 1 ] || fail "a run that keeps the server left $(servers) servers"

# Beyond Wine's idle timeout and its shutdown stages, the server is still up.
sleep 8
[ "$(servers)" = 1 ] || fail "the server ended by itself between runs"
out=$(bash "$wine_run" "$prefix" cmd /c echo still here 2>&1 | tr -d '\r')
[ "$out" = "still here" ] || fail "a run after the idle gap: '$out'"

bash "$wine_run" --end "$prefix"
[ "$(servers)" = 0 ] || fail "--end left $(servers) servers"
[ $failures = 0 ]
