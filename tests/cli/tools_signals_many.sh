#!/usr/bin/env bash
# Signals among many files coded at once: TERM, twice, at a random moment
# while 120 small files run at -T 8 (outputs made and named all the time),
# and a file-size limit met by several writers at once (SIGXFSZ from more
# than one thread). No run may leave a temporary output or spool behind, and
# each ends by its signal or succeeds.
#   tools_signals_many.sh LZRW1_TOOL [RUNS]
set -uo pipefail
tool=$1
runs=${2:-12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir spool
export TMPDIR=$work/spool

failures=0
interrupted=0
leaky=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# What may stay: the inputs, and outputs that were committed whole.
leftovers() { ls -A "$1" | grep -v -E '^f[0-9]+(\.lzh|\.lzrw)?$'; }

awk 'BEGIN { srand(3); for (i = 0; i < 70; i++) printf "%d %s\n", int(rand() * 1e9), "T-KM50 wave table" }' >small
awk 'BEGIN { srand(5); for (i = 0; i < 60000; i++) printf "%d %s\n", int(rand() * 1e9), "T-KM50 wave table" }' >large

defaults=(env --default-signal=INT,TERM,HUP,XFSZ)

for run in $(seq "$runs"); do
  rm -rf set && mkdir set
  for i in $(seq 120); do cp small "set/f$i"; done
  # Every other run replaces outputs that exist (a temporary name, then a
  # rename) rather than making new ones.
  force=()
  if [ $((run % 2)) -eq 0 ]; then
    force=(-f)
    for i in $(seq 120); do echo old >"set/f$i.lzh"; done
  fi
  "${defaults[@]}" "$tool" compress -q -T 8 -m good "${force[@]}" set/f? set/f?? set/f??? &
  pid=$!
  sleep "0.0$((RANDOM % 60))"
  kill -s TERM "$pid" 2>/dev/null
  sleep 0.00$((RANDOM % 9))
  kill -s TERM "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  [ "$status" -eq 143 ] && interrupted=$((interrupted + 1))
  [ "$status" -eq 143 ] || [ "$status" -eq 0 ] || fail "120 files, run $run: status $status"
  left=$(leftovers set)
  if [ -n "$left" ] || [ -n "$(ls -A spool)" ]; then
    leaky=$((leaky + 1))
    fail "120 files, run $run: left $(echo $left) $(ls -A spool)"
  fi
done

for threads in 2 8; do
  for run in $(seq $((runs / 2 + 1))); do
    rm -rf set && mkdir set
    for i in $(seq 6); do cp large "set/f$i"; done
    # The shell's word on the signal goes to the subshell's standard error.
    (
      (
        ulimit -f $((300 + RANDOM % 400))
        exec "${defaults[@]}" "$tool" compress -q -T "$threads" -m fast set/f*
      )
      echo $? >status
    ) 2>/dev/null
    status=$(cat status)
    [ "$status" -eq 153 ] && interrupted=$((interrupted + 1))
    [ "$status" -eq 153 ] || [ "$status" -eq 0 ] || fail "file-size limit, -T $threads, run $run: status $status"
    left=$(leftovers set)
    if [ -n "$left" ] || [ -n "$(ls -A spool)" ]; then
      leaky=$((leaky + 1))
      fail "file-size limit, -T $threads, run $run: left $(echo $left) $(ls -A spool)"
    fi
  done
done

echo "$interrupted interrupted runs, $leaky left something"
[ "$failures" -eq 0 ] || exit 1
echo "all signal checks among many files passed"
