#!/usr/bin/env bash
# The lzrw1 tool as a user meets it: exit codes, the component's messages on
# standard error, nothing on standard output for compress and decompress, and
# no file changed by a refusal or a failure.
set -uo pipefail
tool=$1
completion=$(cd "$(dirname "$0")/../.." && pwd)/tools/completion/lzrw1
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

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
  run compress -m "$mode" text -o "text.$mode"
  expect 0 "" "" "compress -m $mode"
  run test "text.$mode"
  expect 0 "" "" "test $mode"
  run decompress "text.$mode" -o "back.$mode"
  expect 0 "" "" "decompress $mode"
  cmp -s text "back.$mode" || fail "round trip $mode"
done
run compress noise
expect 0 "" "" "compress noise with the default mode"
head -c 4 noise.lzh | grep -q '!HZL' || fail "the default mode is good"
run decompress noise.lzh -o noise.back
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
run compress -m fast text -o text.good
expect 1 "" "lzrw1: text: text.good already exists; use -f to overwrite" "refusal"
cmp -s keep text.good || fail "refusal changed the file"
[ "$(listing)" == "$before" ] || fail "refusal left files"
run decompress text.fast -o back.good
expect 1 "" "lzrw1: text.fast: back.good already exists; use -f to overwrite" "refusal to decompress"
run compress -f -m fast text -o text.good
expect 0 "" "" "compress -f"
cmp -s text.fast text.good || fail "-f did not replace the file"

# Failures: the component's message, exactly; the output as it was.
before=$(listing)
run decompress text -o back.text
expect 1 "" "lzrw1: text: Lzrw1 : text : NOT A COMPRESSED FILE !" "foreign input"
run decompress missing -o back.text
expect 1 "" "lzrw1: missing: Lzrw1 : Inputfile missing not found !: No such file or directory" "missing input"
run compress missing -o out
expect 1 "" "lzrw1: missing: Lzrw1 : Cannot obtain size of missing: No such file or directory" "missing input to compress"
head -c 5000 noise.lzh >cut.lzh
cp keep keep.copy
before=$(listing)
run test cut.lzh
expect 1 "" "lzrw1: cut.lzh: Lzrw1/LZH : Sizes do not match !! Corruption" "test of a cut file"
run decompress -f cut.lzh -o keep
expect 1 "" "lzrw1: cut.lzh: Lzrw1/LZH : Sizes do not match !! Corruption" "decompress of a cut file"
cmp -s keep keep.copy || fail "a failed decompress damaged the old output"
[ "$(listing)" == "$before" ] || fail "a failure left files"
run compress -f -o text text
expect 1 "" "lzrw1: text: Lzrw1 : Outputfile text can not be opened !" "input as its own output"
run compress -f text -o ./text
expect 1 "" "lzrw1: text: Lzrw1 : Outputfile ./text can not be opened !" "input as its own output, other spelling"
cmp -s text back.fast || fail "the input was damaged"
[ "$(listing)" == "$before" ] || fail "a failure left files"

# Misuse.
for args in "compress -m best text x" "decompress -z a b" \
  "advise" "compress -o x text noise" \
  "compress -o x -c text" "compress -k --rm text" "dataset" "dataset make d text" \
  "dataset check" "dataset extract d"; do
  # shellcheck disable=SC2086
  run $args
  [ "$status" -eq 2 ] || fail "'$args': status $status, wanted 2"
  [ -s stderr ] || fail "'$args': no message"
done
run --help
[ "$status" -eq 0 ] && grep -q compress stdout || fail "--help"
run --version
expect 0 "lzrw1 1.0.0" "" "--version"

run compress --help
grep -q "replaces the name, not the inode" stdout ||
  fail "compress --help does not say what -f replaces"

# ---- several files per call, suffixes, standard input and output

mkdir multi && cp text multi/a && cp noise multi/b && cp text multi/c
run compress -m fast multi/a multi/b
expect 0 "" "" "compress two files"
[ -f multi/a.lzrw ] && [ -f multi/b.lzrw ] && [ -f multi/a ] && [ -f multi/b ] ||
  fail "compress FILE... writes FILE.lzrw beside each and keeps the inputs"
run compress -v -m auto multi/c
[ "$status" -eq 0 ] && [ -f multi/c.lzrw ] && [ ! -e multi/c.lzh ] ||
  fail "compress -m auto names a fast result FILE.lzrw: $(ls multi)"
grep -q "^multi/c: Fast (LZRW1/KH), $(stat -c %s text) -> $(stat -c %s multi/c.lzrw) bytes ([0-9.]*%) -> multi/c.lzrw$" stderr ||
  fail "-v does not say what auto picked: '$(cat stderr)'"
head -c 4 multi/c.lzrw | grep -q WRZL || fail "-m auto did not use the method it named"
run compress -m auto multi/b
[ "$status" -eq 0 ] && head -c 4 multi/b.lzh | grep -q '!HZL' || fail "compress -m auto of noise: FILE.lzh"
rm multi/b.lzh
rm multi/a multi/b
run decompress multi/a.lzrw multi/b.lzrw
expect 0 "" "" "decompress two files"
cmp -s multi/a text && cmp -s multi/b noise || fail "decompress FILE... strips the suffix"
# One bad file fails the call; the others are still done.
rm multi/a multi/b
printf 'junk' >multi/junk.lzh
run decompress multi/a.lzrw multi/junk.lzh multi/nosuffix multi/b.lzrw
[ "$status" -eq 1 ] || fail "a failing file: status $status, wanted 1"
cmp -s multi/a text && cmp -s multi/b noise || fail "the good files around a failure were not done"
grep -q "NOT A COMPRESSED FILE" stderr && grep -q "multi/nosuffix: unknown suffix" stderr ||
  fail "each failure has its line: '$(cat stderr)'"
[ ! -e multi/junk ] || fail "a failed file left an output"
# A second name with a compressed suffix is another input, never an output.
rm multi/a
run decompress multi/a.lzrw multi/gone.lzh
[ "$status" -eq 1 ] && cmp -s multi/a text && [ ! -e multi/gone.lzh ] && [ ! -e multi/gone ] ||
  fail "decompress A.lzrw B.lzh with B missing: status $status, $(ls multi)"
run compress --rm multi/a
[ "$status" -eq 0 ] && [ ! -e multi/a ] && [ -f multi/a.lzh ] || fail "--rm removes the input"
# A write-protected input is kept, as Windows keeps a read-only one; its
# output is complete.
cp text multi/ro && chmod a-w multi/ro
run compress --rm multi/ro
expect 1 "" "lzrw1: multi/ro: could not be removed: Permission denied" "--rm on a write-protected input"
cmp -s multi/ro text && run decompress -c multi/ro.lzh && cmp -s stdout text ||
  fail "--rm on a write-protected input: the input or its output changed"
rm -f multi/ro multi/ro.lzh
# gzip's short forms.
run -d multi/a.lzh
expect 0 "" "" "lzrw1 -d"
cmp -s multi/a text || fail "lzrw1 -d restores"
run -dc multi/a.lzh
[ "$status" -eq 0 ] && cmp -s stdout text || fail "lzrw1 -dc writes standard output"
run -t multi/a.lzh multi/b.lzrw
expect 0 "" "" "lzrw1 -t"
run -tv multi/junk.lzh
[ "$status" -eq 1 ] || fail "lzrw1 -tv of a bad file: status $status"
run -o back.o multi/c.lzrw -d
[ "$status" -eq 0 ] && cmp -s back.o text || fail "-d after the operands decompresses, as in gzip: status $status"

# "-" is standard input and output; a spool never outlives the run.
spool=$(mktemp -d)
export TMPDIR=$spool
cat text | "$tool" compress - -o piped.lzh 2>stderr
[ $? -eq 0 ] && [ ! -e ./- ] || fail "compress - -o OUT"
"$tool" test piped.lzh && [ "$("$tool" info piped.lzh | sed -n 2p)" == "stored size: $(stat -c %s text)" ] ||
  fail "a piped input is stored with its size"
cat text | "$tool" compress -m fast - >piped.stdout 2>stderr
cmp -s piped.stdout text.fast || fail "compress - to a redirected standard output"
"$tool" compress -m fast -c text | cat >piped.pipe
cmp -s piped.pipe text.fast || fail "compress -c FILE to a pipe"
"$tool" compress -c -m fast text >>piped.append
cmp -s piped.append text.fast || fail "compress -c appended to a file"
cat text.fast | "$tool" decompress - | cmp -s - text || fail "decompress - in a pipe"
"$tool" decompress -c text.fast text.good >both 2>stderr
cat text text >expected.both
cmp -s both expected.both || fail "decompress -c of two files concatenates them"
cat text.good | "$tool" test - || fail "test -"
cat cut.lzh | "$tool" test - 2>stderr && fail "test - of a cut file passed"
cat noise | "$tool" decompress - -o never 2>stderr && fail "decompress of a foreign stream passed"
grep -q "NOT A COMPRESSED FILE" stderr || fail "a foreign stream: '$(cat stderr)'"
[ ! -e never ] || fail "a failed stream left its output"
# --rm with -c: the input goes only once standard output, a file, is on
# disk. A pipe or a terminal cannot be synced, so there --rm is refused.
cp text rm.in
"$tool" compress --rm -c -m fast rm.in 2>stderr | cat >rm.piped
status=${PIPESTATUS[0]}
[ "$status" -eq 2 ] && [ -f rm.in ] && [ ! -s rm.piped ] || fail "--rm -c into a pipe: status $status"
grep -q "^lzrw1: --rm with standard output needs it to be a file" stderr ||
  fail "--rm -c into a pipe: '$(cat stderr)'"
# LeakSanitizer cannot work under ptrace; the sanitizer build's other checks still run.
traced() { ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -qq "$@"; }
syncs() { traced -e trace=fsync,fdatasync,sync_file_range -o sync.log "$tool" "$@"; }
syncs compress --rm -c -m fast rm.in >rm.file 2>stderr
[ $? -eq 0 ] && [ ! -e rm.in ] && cmp -s rm.file text.fast || fail "--rm -c into a file: $(cat stderr)"
# (Standard output, then the folder that holds its name.)
[ "$(grep -c sync sync.log)" -eq 2 ] && grep -q '^[0-9]* *fsync(1)' sync.log ||
  fail "--rm -c syncs standard output and its folder, nothing else: $(cat sync.log)"
# Without --rm the spool of standard output replaces nothing: no sync.
syncs decompress -c text.fast >rm.file
cmp -s rm.file text && [ ! -s sync.log ] || fail "decompress -c into a file synced: $(cat sync.log)"
# A sync that fails keeps the input.
cp text rm.in
traced -e trace=fsync -e inject=fsync:error=EIO -o /dev/null \
  "$tool" compress --rm -c -m fast rm.in >rm.file 2>stderr
status=$?
[ "$status" -eq 1 ] && [ -f rm.in ] || fail "--rm -c with a failing sync: status $status"
[ "$(cat stderr)" == "lzrw1: rm.in: standard output could not be synced; the input is kept" ] ||
  fail "--rm -c with a failing sync: '$(cat stderr)'"
# Standard output as a file is written in place: no temporary, no rename.
traced -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:error=EIO \
  -o /dev/null "$tool" decompress -c text.fast >rm.file 2>stderr
cmp -s rm.file text || fail "decompress -c into a file, renames failing: '$(cat stderr)'"
rm -f rm.in rm.piped rm.file sync.log
[ -z "$(ls -A "$spool")" ] || fail "spools left in TMPDIR: $(ls -A "$spool")"
unset TMPDIR
rm -rf "$spool"
rm -f ./-

# ---- info checks what it can without decoding
head -c 40000 /dev/zero >zeros
"$tool" compress -q -m fast noise zeros
printf 'WRZL\xff\xff\xff\xff\x01\x00\x80' >negative.lzrw
printf 'WRZL\x00\x00' >header.lzrw
printf 'WRZL\x10\x00\x00\x00\x00\x00' >zerolength.lzrw
printf 'WRZL\x05\x00\x00\x00\x05\x00\x80abcd' >storedshort.lzrw
printf '!HZL\x10\x00\x00\x00' >empty.lzh
head -c 50000 noise.lzrw >cut.lzrw
{ head -c 4 noise.lzrw; printf '\x00\x80\x00\x00'; tail -c +9 noise.lzrw; } >grown.lzrw
{ printf 'WRZL\x00\x80\x00\x00\x01\x80\x80'; head -c 32768 /dev/zero; } >shortchain.lzrw
while read -r file reason; do
  run info "$file"
  [ "$status" -eq 1 ] || fail "info $file: status $status, wanted 1"
  [ "$(cat stderr)" == "lzrw1: $file: damaged: $reason" ] || fail "info $file: '$(cat stderr)'"
  [ -z "$(cat stdout)" ] || fail "info $file printed a header"
done <<'CASES'
header.lzrw shorter than its header (6 bytes)
negative.lzrw negative stored size -1
zerolength.lzrw chunk 1 of 1 has the impossible length 0
storedshort.lzrw chunk 1 of 1 stores 4 bytes, not 5
empty.lzh no payload
cut.lzrw ends inside chunk 2 of 4
grown.lzrw chunk 2 of 2 stores 32768 bytes, not 0
shortchain.lzrw ends before chunk 2 of 2
CASES
run info zeros.lzrw
[ "$status" -eq 0 ] || fail "info of a sound two-chunk file: $(cat stderr)"
cat text.good | "$tool" info - >stdout 2>stderr
grep -q "stored size: $(stat -c %s text)" stdout || fail "info -"

# ---- progress: on a terminal only, with the time left
if command -v script >/dev/null; then
  head -c 3000000 /dev/urandom | od -An -tx1 | head -c 6000000 >slow
  script -qec "'$tool' compress -f -m good slow" /dev/null >tty.log
  tr '\r' '\n' <tty.log | grep -Eq '^[0-9.]+ MiB +[0-9]+%  [0-9.]+ MB/s  [0-9]+:[0-9]{2}:[0-9]{2} left' ||
    fail "no progress line on a terminal: $(tr '\r' '\n' <tty.log | head -3)"
  script -qec "'$tool' compress -q -f -m good slow" /dev/null >tty.log
  [ ! -s tty.log ] || fail "-q still draws progress"
  run compress -f -m good slow
  [ ! -s stderr ] || fail "progress drawn into a pipe"
fi

# ---- bash completion of the subcommands and options
complete_line() {  # the completions bash offers for the words given, last one being typed
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _lzrw1; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$@"
}
touch file.lzh file.lzrw file.txt
while IFS='|' read -r words wanted; do
  read -r -a list <<<"$words"
  [ "${list[-1]}" == "_" ] && list[-1]=""  # "_": the word being typed is empty
  got=$(complete_line "${list[@]}")
  [ "$got" == "$wanted" ] || fail "completion of '$words': '$got', wanted '$wanted'"
done <<'CASES'
lzrw1 d|decompress dataset
lzrw1 dataset e|extract
lzrw1 compress -m _|good fast auto
lzrw1 compress --r|--rm --recursive
lzrw1 dataset make --m|--mode
lzrw1 test file.l|file.lzh file.lzrw
lzrw1 -d file.l|file.lzh file.lzrw
lzrw1 -c -d file.l|file.lzh file.lzrw
lzrw1 -k file.t|file.txt
lzrw1 file.txt --b|--best
lzrw1 file.t|file.txt
lzrw1 -o x -d file.l|file.lzh file.lzrw
lzrw1 -l file.l|file.lzh file.lzrw
lzrw1 -S _|.lzh .lzrw
lzrw1 -S .x -d file.l|file.lzh file.lzrw
lzrw1cat file.l|file.lzh file.lzrw
unlzrw1 file.l|file.lzh file.lzrw
CASES

[ "$failures" -eq 0 ] || exit 1
echo "all lzrw1 tool checks passed"
