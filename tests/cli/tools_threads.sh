#!/usr/bin/env bash
# lzrw1 -T: every thread count writes the same bytes, those the tool wrote
# on one thread before it had threads, and restores the same data, through
# files and through pipes.
set -uo pipefail
tool=$1
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"
export LC_ALL=C

# Many blocks, some that shrink and some that do not, made the same way on
# every machine.
text_lines 20000 >text
noise_bytes 12345 200000 >noise
cat text noise text >mixed

# SHA-256 of the containers of mixed, from the tool on one thread.
declare -A before=(
  [fast]=b145734005ae46590f2ab44dbfebbe3d77e7f78f60b52b770b9feba55fcbdfea
  [good]=8b0f7f2172fe65c0ee723985d7e6e3dbc72b295ff5a800565389e289c13c0229
)

for mode in fast good; do
  for threads in 1 2 3 8 0 default; do
    option=(-T "$threads")
    [ "$threads" == default ] && option=()
    case=" -m $mode -T $threads"
    run compress -q "${option[@]}" -m "$mode" -o "out.$threads" mixed
    [ "$status" -eq 0 ] && [ ! -s stderr ] || fail "compress$case: status $status, $(cat stderr)"
    [ "$(sha256sum <"out.$threads" | cut -d' ' -f1)" == "${before[$mode]}" ] ||
      fail "compress$case: other bytes than before"
    run decompress -q "${option[@]}" -o "back.$threads" "out.$threads"
    cmp -s mixed "back.$threads" || fail "decompress$case: other data"
    run test "${option[@]}" "out.$threads"
    [ "$status" -eq 0 ] || fail "test$case: status $status, $(cat stderr)"
    rm -f "out.$threads" "back.$threads"
  done
  # Pipes both ways.
  "$tool" compress -T 3 -m "$mode" -c - <mixed | "$tool" decompress -T 2 -c - >piped ||
    fail "pipe -m $mode: status $?"
  cmp -s mixed piped || fail "pipe -m $mode: other data"
  "$tool" compress -T 2 -m "$mode" -c - <mixed >spooled
  [ "$(sha256sum <spooled | cut -d' ' -f1)" == "${before[$mode]}" ] ||
    fail "compress -T 2 -m $mode to a file on standard output: other bytes than before"
done

# The good method finds its matches on as many threads as -T asks once the
# input is longer than a segment (4 MiB at -T 2, 2 MiB at -T 8, 1 MiB at
# -T 15): each segment's finder takes over wherever its state has met the one
# before. The same bytes as on one thread at every count, also where the
# count exceeds the cores, and they decode. (A few segments: the thread
# sanitizer runs this too.)
for i in 1 2 3; do cat mixed; done | head -c 4500000 >long
run compress -q -T 1 -m good -o long.1 long
for threads in 2 8 15; do
  run compress -q -T "$threads" -m good -o "long.$threads" long
  [ "$status" -eq 0 ] && [ ! -s stderr ] && cmp -s long.1 "long.$threads" ||
    fail "compress -m good -T $threads of $(stat -c %s long) bytes: other bytes than on one thread"
done
run decompress -q -o long.back long.15
cmp -s long long.back || fail "decompress of the long good file: other data"
rm -f long long.1 long.2 long.8 long.15 long.back

# A damaged file fails alike on every count, with the same message.
"$tool" compress -q -m fast -o cut.full mixed
head -c 300000 cut.full >cut.lzrw
for threads in 1 2 8; do
  run test -T "$threads" cut.lzrw
  [ "$status" -eq 1 ] && grep -q '^lzrw1: ' stderr || fail "test -T $threads of a cut file: status $status"
  [ "$threads" == 1 ] && first=$(cat stderr)
  [ "$(cat stderr)" == "$first" ] || fail "test -T $threads of a cut file: '$(cat stderr)', wanted '$first'"
done

# Containers one after another decode one after another, on every thread
# count, from a pipe and from a file that a shell read a line of first.
# LZH reads ahead, which is given back: good containers, an empty one among
# them, follow one another too.
head -c 100000 text >first
tail -c 150000 noise >second
: >empty
"$tool" compress -q -m fast -o first.lzrw first
"$tool" compress -q -m fast -o second.lzrw second
"$tool" compress -q -m good -o first.lzh first
"$tool" compress -q -m good -o empty.lzh empty
cat first.lzh empty.lzh second.lzrw first.lzrw first.lzh >stream.body
{ echo "a line the shell reads"; cat stream.body; } >stream
cat first empty second first first >wanted
for threads in 1 2 3 8; do
  rm -f A
  { read -r _ && "$tool" decompress -T "$threads" -c - >A; } <stream
  cmp -s A wanted || fail "five containers from a file on standard input, -T $threads"
  rm -f A
  cat stream.body | "$tool" decompress -T "$threads" -c - >A
  cmp -s A wanted || fail "five containers from a pipe, -T $threads"
done
run decompress -T 2 -c - <text
[ "$status" -eq 1 ] && [ "$(cat stderr)" == "lzrw1: (stdin): Lzrw1 : (stdin) : NOT A COMPRESSED FILE !" ] ||
  fail "a foreign standard input: status $status, '$(cat stderr)'"

# A container on a stream that stays open is written once it has come: the
# decoder does not wait for the end of the stream to write it out, and ends
# when the stream does.
mkfifo feed
for threads in 1 2 8; do
  "$tool" decompress -T "$threads" -c - <feed | cat >fed &
  pid=$!
  exec 3>feed
  cat first.lzrw >&3
  end=$((SECONDS + 20))
  while ! cmp -s fed first && [ "$SECONDS" -lt "$end" ]; do sleep 0.05; done
  cmp -s fed first || fail "decompress -T $threads of an open stream held its output back"
  kill -0 "$pid" 2>/dev/null || fail "decompress -T $threads ended before its stream did"
  exec 3>&-
  wait "$pid" || fail "decompress -T $threads of an open stream: status $?"
  cmp -s fed first || fail "decompress -T $threads of an open stream: other data"
done
rm -f feed fed

for bad in -1 x ""; do
  run compress -T "$bad" -o never mixed
  [ "$status" -eq 2 ] && [ ! -e never ] || fail "compress -T '$bad': status $status"
done

exit $((failures > 0))
