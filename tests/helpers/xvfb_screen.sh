# Sourced by the GUI tests: an Xvfb screen of the test's own.
#   wait_for SECONDS COMMAND...   until the command succeeds, or fail (1)
#   start_xvfb LOG                800 x 600 on a free display number; sets
#                                 xvfb_pid and DISPLAY, fails (1) if none starts

wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# -noreset, since a server that resets when its last client leaves (the
# readiness probe) can refuse the next connection for a moment.
start_xvfb() {
  local log=$1 n attempt
  for attempt in $(seq 1 20); do
    n=$((RANDOM % 800 + 100))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    if wait_for 10 xdpyinfo -display ":$n" >/dev/null 2>&1; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  return 1
}

# The frame of a Wine test on its own screen:
#   wine_screen_test NAME   a work folder ($work, under $ARTIFACTS, removed at
#                           the end), fail MESSAGE (shows Setup's log, if
#                           any), a clean-up at exit that ends $setup_pid,
#                           the Wine folder $PREFIX's processes and the
#                           screen, and the screen itself
wine_screen_test() {
  test_name=$1
  mkdir -p "$ARTIFACTS"
  work=$(mktemp -d "$ARTIFACTS/work-$test_name.XXXXXX")
  xvfb_pid=""
  setup_pid=""
  trap wine_screen_cleanup EXIT
  start_xvfb "$work/xvfb.log" || fail "Xvfb did not start"
}
wine_screen_cleanup() {
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null || true
  # Ends this folder's Wine processes, Setup.exe's among them.
  bash "$WINE_RUN" --kill "$PREFIX" || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
fail() {
  echo "FAIL ($test_name): $*" >&2
  [ -s "$work/setup.log" ] && sed 's/^/  Setup: /' "$work/setup.log" >&2
  exit 1
}
