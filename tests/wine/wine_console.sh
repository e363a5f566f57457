#!/usr/bin/env bash
# The console cases of platform_win32_tests, on an Xvfb screen: Wine's
# console host has no screen buffer without a display.
#   wine_console.sh TESTS_EXE WINE_RUN PREFIX
set -uo pipefail
tests=${1:?} wine_run=${2:?} prefix=${3:?}
# shellcheck source=tests/helpers/xvfb_screen.sh
source "$(dirname "$0")/../helpers/xvfb_screen.sh"
log=$(mktemp "${TMPDIR:-/tmp}/wine-console-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  bash "$wine_run" --kill "$prefix"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$log"
}
trap cleanup EXIT
start_xvfb "$log" || { echo "FAIL: Xvfb did not start"; exit 1; }
# A server started before knows no display: this folder's own, started anew.
bash "$wine_run" --kill "$prefix"
out=$(bash "$wine_run" "$prefix" "$tests" --gtest_filter='Win32ConsoleTest.*' </dev/null 2>&1)
status=$?
echo "$out"
# A filter that selects nothing passes too.
grep -q '^\[  PASSED  \] 1 test' <<<"$out" && [ $status = 0 ]
