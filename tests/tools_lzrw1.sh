#!/usr/bin/env bash
# The lzrw1 tool as a user meets it: exit codes, the component's messages on
# standard error, nothing on standard output for compress and decompress, and
# no file changed by a refusal or a failure.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the tool; keeps its status, standard output and standard error.
run() {
  "$tool" "$@" >stdout 2>stderr
  status=$?
}

expect() {  # expect STATUS STDOUT STDERR DESCRIPTION
  [ "$status" -eq "$1" ] || fail "$4: status $status, wanted $1"
  [ "$(cat stdout)" == "$2" ] || fail "$4: stdout '$(cat stdout)', wanted '$2'"
  [ "$(cat stderr)" == "$3" ] || fail "$4: stderr '$(cat stderr)', wanted '$3'"
}

listing() { ls -A | grep -v -x -e stdout -e stderr; }

# A text-like file of a few hundred KiB and a few blocks of noise.
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "line %d of the T-KM50 driver set %d\n", i, i * 7919 % 1000 }' >text
head -c 100000 /dev/urandom >noise

for mode in good fast auto; do
  run compress -m "$mode" text "text.$mode"
  expect 0 "" "" "compress -m $mode"
  run test "text.$mode"
  expect 0 "" "" "test $mode"
  run decompress "text.$mode" "back.$mode"
  expect 0 "" "" "decompress $mode"
  cmp -s text "back.$mode" || fail "round trip $mode"
done
run compress noise noise.lzh
expect 0 "" "" "compress noise with the default mode"
head -c 4 noise.lzh | grep -q '!HZL' || fail "the default mode is good"
run decompress noise.lzh noise.back
cmp -s noise noise.back || fail "round trip noise"

run info text.fast
expect 0 "method: Fast (LZRW1/KH)
stored size: $(stat -c %s text)
compressed size: $(stat -c %s text.fast)
ratio: $(awk -v c="$(stat -c %s text.fast)" -v s="$(stat -c %s text)" 'BEGIN { printf "%.1f%%", c * 100 / s }')" "" "info"

run advise text
expect 0 "Fast
My guess : Fast (23%)" "" "advise a text file"
head -c 1000 text >small
run advise small
expect 0 "Good
Guessing best compression for : small" "" "advise a small file"

# An existing output is refused without -f and left alone.
cp text.good keep
before=$(listing)
run compress -m fast text text.good
expect 1 "" "lzrw1: text.good already exists; use -f to overwrite" "refusal"
cmp -s keep text.good || fail "refusal changed the file"
[ "$(listing)" == "$before" ] || fail "refusal left files"
run decompress text.fast back.good
expect 1 "" "lzrw1: back.good already exists; use -f to overwrite" "refusal to decompress"
run compress -f -m fast text text.good
expect 0 "" "" "compress -f"
cmp -s text.fast text.good || fail "-f did not replace the file"

# Failures: the component's message, exactly; the output as it was.
before=$(listing)
run decompress text back.text
expect 1 "" "Lzrw1 : text : NOT A COMPRESSED FILE !" "foreign input"
run decompress missing back.text
expect 1 "" "Lzrw1 : Inputfile missing not found !
reason: No such file or directory" "missing input"
run compress missing out
expect 1 "" "Lzrw1 : Cannot obtain size of missing
reason: No such file or directory" "missing input to compress"
head -c 5000 noise.lzh >cut.lzh
cp keep keep.copy
before=$(listing)
run test cut.lzh
expect 1 "" "Lzrw1/LZH : Sizes do not match !! Corruption" "test of a cut file"
run decompress -f cut.lzh keep
expect 1 "" "Lzrw1/LZH : Sizes do not match !! Corruption" "decompress of a cut file"
cmp -s keep keep.copy || fail "a failed decompress damaged the old output"
[ "$(listing)" == "$before" ] || fail "a failure left files"
run compress -f text text
expect 1 "" "Lzrw1 : Outputfile text can not be opened !" "input as its own output"
run compress -f text ./text
expect 1 "" "Lzrw1 : Outputfile ./text can not be opened !" "input as its own output, other spelling"
cmp -s text back.fast || fail "the input was damaged"
[ "$(listing)" == "$before" ] || fail "a failure left files"

# Misuse.
for args in "" "compress" "compress text" "compress -m best text x" "decompress -z a b" \
  "frobnicate a" "advise"; do
  # shellcheck disable=SC2086
  run $args
  [ "$status" -eq 2 ] || fail "'$args': status $status, wanted 2"
  [ -s stderr ] || fail "'$args': no message"
done
run --help
[ "$status" -eq 0 ] && grep -q compress stdout || fail "--help"
run --version
expect 0 "lzrw1 1.0.0" "" "--version"

[ "$failures" -eq 0 ] || exit 1
echo "all lzrw1 tool checks passed"
