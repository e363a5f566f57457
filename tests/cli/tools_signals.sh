#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP in the middle of writing: the temporary output
# and any spool of standard input are gone, the old output is as it was, and
# the exit status is 128 + the signal's number.
#   tools_signals.sh LZRW1_TOOL SIGNAL_VICTIM
set -uo pipefail
tool=$1
victim=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir spool
export TMPDIR=$work/spool

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits up to ten seconds for a command to succeed.
wait_for() {
  local end=$((SECONDS + 10))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.02
  done
}
# The outputs a process (or its child, under strace) is writing in FOLDER:
# named temporaries where the file system cannot make unnamed ones, and
# unnamed ones (O_TMPFILE, shown as "#inode (deleted)") where it can.
outputs_in() {  # outputs_in FOLDER PREFIX
  {
    ls -A "$1" | grep "^\.$2"
    for p in "$pid" $(pgrep -P "$pid"); do
      ls -l "/proc/$p/fd" 2>/dev/null | grep -F -- "$(cd "$1" && pwd)/#"
    done
  } | wc -l
}
has_temporary() { [ "$(outputs_in . old)" -gt 0 ]; }
has_spool() { [ -n "$(ls -A spool)" ]; }
said_writing() { grep -q writing victim.out; }

# A shell starts background jobs with SIGINT ignored, and an ignored signal
# stays ignored; env gives the programs the default back.
defaults=(env --default-signal=INT,TERM,HUP)

# After the kill: status, no temporary anywhere, the old output untouched.
verdict() {  # verdict CASE PID SIGNAL
  local status
  wait "$2"
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$3"))) ] || fail "$1, $3: status $status"
  [ "$(cat old)" == "the old output" ] || fail "$1, $3: the old output changed"
  local left
  left=$(ls -A | grep -v -x -e old -e spool -e big -e big.lzh -e victim.out -e slow.lzh -e feed)
  [ -z "$left" ] || fail "$1, $3: left $left"
  [ -z "$(ls -A spool)" ] || fail "$1, $3: left in TMPDIR: $(ls -A spool)"
}

# Text-like data that the good method takes seconds to code.
awk 'BEGIN { srand(7); for (i = 0; i < 120000; i++) printf "%d %s\n", int(rand() * 1e9), "T-KM50 wave table" }' >big
"$tool" compress -q -m fast big -o big.lzh
head -c 300000 big.lzh >slow.lzh

# A FIFO held open by this shell: a stream that has not ended.
mkfifo feed

for signal in INT TERM HUP; do
  # Mid-compress of a large file.
  echo "the old output" >old
  "${defaults[@]}" "$tool" compress -q -f -m good big -o old &
  pid=$!
  pids+=("$pid")
  wait_for has_temporary || fail "compress, $signal: no temporary output appeared"
  kill -s "$signal" "$pid"
  verdict compress "$pid" "$signal"

  # Mid-spool of standard input.
  "${defaults[@]}" "$tool" compress -q -f - -o old <feed &
  pid=$!
  pids+=("$pid")
  exec 3>feed
  cat big >&3
  wait_for has_spool || fail "spool, $signal: no spool appeared"
  kill -s "$signal" "$pid"
  verdict "compress -" "$pid" "$signal"
  exec 3>&-

  # Mid-decompress of a stream.
  "${defaults[@]}" "$tool" decompress -q -f - -o old <feed &
  pid=$!
  pids+=("$pid")
  exec 3>feed
  cat slow.lzh >&3
  wait_for has_temporary || fail "decompress -, $signal: no temporary output appeared"
  kill -s "$signal" "$pid"
  verdict "decompress -" "$pid" "$signal"
  exec 3>&-

  # The installation's way of writing, stopped after its first block.
  "${defaults[@]}" "$victim" big.lzh old <feed >victim.out &
  pid=$!
  pids+=("$pid")
  exec 3>feed
  wait_for said_writing || fail "installation, $signal: did not start writing"
  has_temporary || fail "installation, $signal: no temporary output"
  kill -s "$signal" "$pid"
  verdict installation "$pid" "$signal"
  exec 3>&-
  rm -f victim.out
done

# A reader that goes away (SIGPIPE) while a spool of standard input exists,
# and a file-size limit met while writing (SIGXFSZ): the same cleaning up,
# and the same end by the signal.
echo "the old output" >old
cat big | env --default-signal=PIPE "$tool" compress -q -m fast -c - | head -c 10 >/dev/null
status=${PIPESTATUS[1]}
[ "$status" -eq 141 ] || fail "compress - into a closed pipe: status $status"
[ -z "$(ls -A spool)" ] || fail "SIGPIPE left in TMPDIR: $(ls -A spool)"
(
  ulimit -f 64
  exec env --default-signal=XFSZ "$tool" compress -q -f -m fast big -o old
) &
verdict "compress past a file-size limit" $! XFSZ

# A signal while a replacing output is being set up, held up in its fchown
# (between the creation of the temporary file and the copy of the old
# file's mode): the temporary file is gone all the same.
echo "the old output" >old
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -qq -o /dev/null -e trace=fchown -e inject=fchown:delay_enter=1000000 \
  "${defaults[@]}" "$tool" compress -q -f -m fast big -o old &
tracer=$!
pid=$tracer
pids+=("$tracer")
wait_for has_temporary || fail "set-up of the output: no temporary output appeared"
kill -s TERM "$(pgrep -P "$tracer")"
verdict "set-up of the output" "$tracer" TERM

# Twenty files coded at once, each with its temporary output: a signal
# takes every one of them away.
mkdir many
for i in $(seq 20); do cp big "many/f$i"; done
all_temporaries() { [ "$(outputs_in many f)" -ge 20 ]; }
"${defaults[@]}" "$tool" compress -q -m good -T 20 many/f* &
pid=$!
pids+=("$pid")
wait_for all_temporaries || fail "twenty files, TERM: only $(outputs_in many f) temporary outputs appeared"
kill -s TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "twenty files, TERM: status $status"
left=$(ls -A many | grep -v '^f[0-9]*$')
[ -z "$left" ] || fail "twenty files, TERM: left $(echo $left)"

[ "$failures" -eq 0 ] || exit 1
echo "all signal checks passed"
