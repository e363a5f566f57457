#!/usr/bin/env bash
# lzrw1 -T with several files: files coded side by side say the same, in the
# same order, leave the same files and exit with the same status as on one
# thread, failures in the middle included; files that share a name, a hard
# link or standard output still take turns.
set -uo pipefail
tool=$1
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"
export LC_ALL=C

# A large file first, so that the small ones after it end first when they
# run beside it; text and noise, so both methods have work.
text_lines 6000 >a
noise_bytes 7 30000 >b
head -c 5000 a >c
: >d
cat b c >e

# One listing of a folder: every name with its content, so that any output
# made, missed, left behind or differing shows.
listing() { find "$1" -type f -printf '%P ' -exec sha256sum {} \; | awk '{ print $1, $2 }' | sort; }

# same CASE SETUP -- ARGS...: runs SETUP then lzrw1 ARGS in a fresh copy of
# the inputs, at -T 1, 2 and 3; everything must match the -T 1 run.
same() {
  local name=$1 setup=$2 threads
  shift 3
  for threads in 1 2 3; do
    rm -rf "t$threads" && mkdir "t$threads" && cp a b c d e "t$threads/"
    (cd "t$threads" && eval "$setup" && "$tool" "$@" -T "$threads" >../stdout 2>../stderr)
    status=$?
    printf '%s\n' "$status" >"t$threads.status"
    cp stdout "t$threads.stdout"
    cp stderr "t$threads.stderr"
    listing "t$threads" >"t$threads.files"
    [ "$threads" == 1 ] && continue
    for part in status stdout stderr files; do
      cmp -s "t1.$part" "t$threads.$part" ||
        fail "$name -T $threads: $part differs from -T 1: $(diff "t1.$part" "t$threads.$part" | head -5)"
    done
  done
}

# Compress: a missing file and a refused output in the middle.
same "compress -v" "echo old >c.lzh" -- compress -v -q a b missing c d e
grep -q -x 'lzrw1: c: c.lzh already exists; use -f to overwrite' t1.stderr &&
  [ "$(grep -c -e '-> [a-e].lzh$' t1.stderr)" -eq 4 ] && [ "$(cat t1.status)" == 1 ] ||
  fail "compress -v -T 1 did not meet the case: $(cat t1.stderr)"
same "compress -v -m fast --rm" ":" -- compress -v -q -m fast --rm a b c d e
same "compress -v -m auto -f" "echo old >b.lzh" -- compress -v -q -m auto -f a b c d e

# Decompress: an unknown suffix, a cut file and a foreign file in the middle.
for f in a b c d e; do "$tool" compress -q -m good "$f"; done
"$tool" compress -q -m fast -o b.lzrw b
head -c 5000 a.lzh >cut.lzh
echo "not a container" >foreign.lzh
inputs=(a.lzh b.lzrw c.lzh notes cut.lzh d.lzh foreign.lzh e.lzh)
setup="rm -f a b c d e && cp ../a.lzh ../b.lzrw ../c.lzh ../d.lzh ../e.lzh ../cut.lzh ../foreign.lzh ."
same "decompress -v" "$setup" -- decompress -v --no-progress "${inputs[@]}"
[ "$(cat t1.status)" == 1 ] && grep -q '^lzrw1: notes: unknown suffix' t1.stderr &&
  [ "$(grep -c -e '-> [a-e]$' t1.stderr)" -eq 5 ] || fail "decompress -v -T 1 did not meet the case: $(cat t1.stderr)"
for f in a b c d e; do cmp -s "$f" "t2/$f" || fail "decompress -T 2: $f is not restored"; done
same "test -v" "$setup" -- test -v -q "${inputs[@]}"
same "decompress -c" "$setup" -- decompress -c -q a.lzh cut.lzh b.lzrw c.lzh
cmp -s t2.stdout <(cat a b c) || fail "decompress -c -T 2: standard output is not the files in order"

# Two names of one file: as given twice, through ./, a hard link and a
# symbolic link. Files are opened one holder at a time, so beside each other
# the second would fail.
same "test of one file under several names" "cp ../a.lzh . && ln a.lzh hard.lzh && ln -s a.lzh soft.lzh" -- \
  test -v -q a.lzh ./a.lzh hard.lzh soft.lzh a.lzh
[ "$(cat t1.status)" == 0 ] || fail "test of one file under several names: $(cat t1.stderr)"
same "compress of one file twice" ":" -- compress -v -q a ./a b a
# A symbolic link to an output another job has yet to make: it dangles when
# the jobs are planned, and the jobs still take turns. (-f: links given as
# inputs are otherwise skipped.)
same "compress through a link to a later output" "ln -s a.lzh s && mkdir sub && ln -s ../b.lzh sub/t" -- \
  compress -f -v -q a s b sub/t c
[ "$(cat t1.status)" == 0 ] || fail "compress through a dangling link, -T 1: $(cat t1.stderr)"
same "one output from two inputs" "rm a b && cp ../a.lzh . && cp ../b.lzrw b.lzh && cp ../b.lzrw a.lzrw" -- \
  decompress -v -q --rm a.lzh a.lzrw b.lzh

# Data sets: make stops at its first failure, and a set is made whole or not
# at all, so a payload that cannot be read leaves no new data file, even
# those that were ready first; extract and check say the same on every count.
same "dataset make" ":" -- dataset make -v -q set a b c d e
same "dataset make, third payload missing" ":" -- dataset make -v -q set a b missing d e
[ "$(cat t1.status)" == 1 ] && [ ! -e t1/set/data.2 ] && [ ! -e t1/set/data.4 ] ||
  fail "dataset make -T 1 with a missing payload: $(cat t1.stderr)"
same "dataset make -f over a set, third payload missing" \
  "$tool dataset make -q -T 1 set e d c b a" -- dataset make -f -v -q set a b missing d e
for n in 4 5; do
  cmp -s "t1/set/data.$n" "t3/set/data.$n" || fail "dataset make -f -T 3: data.$n replaced after a failure"
done
"$tool" dataset make -q set a b c d e
setup="cp -r ../set ."
same "dataset check" "$setup" -- dataset check set
same "dataset extract" "$setup" -- dataset extract -v set out
same "dataset extract, an output in the way" "$setup && mkdir out && echo old >out/Vqdmod00.dll" -- \
  dataset extract -v set out

exit $((failures > 0))
