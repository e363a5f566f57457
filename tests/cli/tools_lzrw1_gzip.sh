#!/usr/bin/env bash
# The lzrw1 tool as gzip's users meet it: every operand an input, one line
# per failure naming its file, containers one after another, filter use and
# gzip's short forms, what inputs are skipped, and the attributes an output
# takes from its input.
set -uo pipefail
tool=$1
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

expect() {  # expect STATUS STDERR DESCRIPTION
  [ "$status" -eq "$1" ] || fail "$3: status $status, wanted $1"
  [ "$(cat stderr)" == "$2" ] || fail "$3: stderr '$(cat stderr)', wanted '$2'"
}

text_lines 20000 >a
noise_bytes 7 70000 >b
"$tool" compress -q -m good -o a.lzh a && "$tool" compress -q -m fast -o b.lzrw b || fail "setup"
cat a b >ab

# ---- every operand is an input; -o names the one output
run compress a2 mistyped
[ "$status" -eq 1 ] && [ ! -e mistyped ] && [ ! -e a2.lzh ] || fail "compress a2 mistyped: status $status, $(ls)"
grep -qx "lzrw1: a2: Lzrw1 : Cannot obtain size of a2: No such file or directory" stderr &&
  grep -qx "lzrw1: mistyped: Lzrw1 : Cannot obtain size of mistyped: No such file or directory" stderr ||
  fail "compress a2 mistyped: '$(cat stderr)'"
cp a big.bin && printf 'old notes' >big.lzh
run compress -f big.bin big.lzh
[ "$status" -eq 0 ] && [ "$(cat big.lzh)" == "old notes" ] && [ -f big.bin.lzh ] && [ -f big.lzh.lzh ] ||
  fail "compress -f big.bin big.lzh: status $status, $(ls big*)"
printf 'my notes' >notes.txt && cp a.lzh c.lzh
run decompress -f c.lzh notes.txt
expect 2 "lzrw1: notes.txt: unknown suffix -- ignored (not .lzh or .lzrw; use -o or -c)" \
  "decompress -f c.lzh notes.txt"
[ "$(cat notes.txt)" == "my notes" ] && cmp -s c a || fail "decompress -f c.lzh notes.txt overwrote notes.txt"
rm -f big* c c.lzh notes.txt

# ---- one line per failure, naming its file; misuse starts with lzrw1:
head -c 5000 a.lzh >cut.lzh
head -c 3000 b.lzrw >cut2.lzrw
mkdir folder
while IFS='|' read -r args status wanted; do
  read -r -a list <<<"$args"
  run "${list[@]}"
  expect "$status" "$wanted" "$args"
done <<'CASES'
compress -x a|2|lzrw1: -x: unknown option; see lzrw1 --help
decompress --frobnicate a.lzh|2|lzrw1: --frobnicate: unknown option; see lzrw1 --help
compress -T -1 a|2|lzrw1: --threads: -1 is not a thread count; give 0 (every core) or 1 to 64 (more are taken as 64); see lzrw1 --help
compress -f -o folder a|1|lzrw1: folder: is a folder; -o names the output file
decompress -q missing.lzh|1|lzrw1: missing.lzh: Lzrw1 : Inputfile missing.lzh not found !: No such file or directory
CASES
# Each failure of test on its own line, naming its file.
run test a.lzh cut.lzh b.lzrw cut2.lzrw cut.lzh
expect 1 "lzrw1: cut.lzh: Lzrw1/LZH : Sizes do not match !! Corruption
lzrw1: cut2.lzrw: Lzrw1 : ERROR READING FROM cut2.lzrw !
lzrw1: cut.lzh: Lzrw1/LZH : Sizes do not match !! Corruption" "test of cut files among good ones"

# ---- the 2 GiB limit, said before any work (a sparse file: no disk used)
truncate -s 2G big
for mode in good fast auto; do
  run compress -m "$mode" big
  expect 1 "lzrw1: big: too large for the container (2147483648 bytes; at most 2147483647)" "compress -m $mode of 2 GiB"
  [ ! -e big.lzh ] && [ ! -e big.lzrw ] || fail "compress -m $mode of 2 GiB left an output"
done
rm big

# ---- containers one after another decode one after another
cat a.lzh b.lzrw a.lzh >abc.lzh
cat a b a >abc
printf 'junk' | cat a.lzh - >junk.lzh
printf 'WRZ' | cat b.lzrw - >short.lzrw
for threads in 1 2 4; do
  run decompress -T "$threads" -c abc.lzh
  [ "$status" -eq 0 ] && cmp -s stdout abc || fail "decompress -c -T $threads of three containers"
  cat abc.lzh abc.lzh | "$tool" decompress -T "$threads" >piped 2>stderr && cat abc abc | cmp -s - piped ||
    fail "decompress -T $threads of six containers on a pipe: $(cat stderr)"
  run test -T "$threads" abc.lzh
  expect 0 "" "test -T $threads of three containers"
  for bad in junk.lzh short.lzrw; do
    run decompress -T "$threads" -c "$bad"
    expect 2 "lzrw1: $bad: trailing garbage ignored" "decompress -T $threads of $bad"
    run test -T "$threads" "$bad"
    expect 2 "lzrw1: $bad: trailing garbage ignored" "test -T $threads of $bad"
  done
done
run decompress -c junk.lzh
cmp -s stdout a || fail "the container before trailing garbage is restored"
# A damaged later container fails the file, and leaves no output.
cat a.lzh cut.lzh >later.lzh
run decompress later.lzh
[ "$status" -eq 1 ] && [ ! -e later ] || fail "a damaged second container: status $status"
# --rm keeps an input with trailing garbage: the garbage may be someone's data.
cp junk.lzh rmjunk.lzh
run decompress --rm rmjunk.lzh
[ "$status" -eq 2 ] && [ -f rmjunk.lzh ] && cmp -s rmjunk a || fail "--rm with trailing garbage: status $status"
# info counts the containers and says what follows them, from a file and
# from a stream alike.
abc_size=$(stat -c %s abc.lzh)
junk_size=$(stat -c %s junk.lzh)
while IFS='|' read -r input wanted; do
  eval "\"\$tool\" info $input" >stdout 2>stderr
  [ "$(sed -n 2p stdout; sed -n 5,6p stdout)" == "$(printf '%b' "$wanted")" ] ||
    fail "info $input: '$(cat stdout)' '$(cat stderr)'"
done <<CASES
abc.lzh|stored size: $(cat abc | wc -c)\ncontainers: 3
<(cat abc.lzh)|stored size: $(cat abc | wc -c)\ncontainers: 3
junk.lzh|stored size: $(stat -c %s a)\ntrailing garbage: 4 bytes
a.lzh|stored size: $(stat -c %s a)
CASES
[ "$abc_size" -gt 0 ] && [ "$junk_size" -gt 0 ] || fail "info fixtures"
cat a.lzh cut.lzh >later2.lzh
run info later2.lzh
expect 1 "lzrw1: later2.lzh: Lzrw1/LZH : Sizes do not match !! Corruption" "info of a damaged second container"
# compress -c of several files makes one stream that restores them all.
run compress -c -m fast a b
"$tool" -d <stdout | cmp -s - ab || fail "compress -c a b | lzrw1 -d"

# ---- a FIFO or <(cmd) is opened once and read as a stream with -c or -o
mkfifo fifo
# stream FEED COMMAND...: runs the tool on the stream "$input" fed with FEED.
stream() {
  local feed=$1
  shift
  case $input in
    fifo) cat "$feed" >fifo & "$tool" "$@" fifo ;;
    procsub) "$tool" "$@" <(cat "$feed") ;;
    stdin) cat "$feed" | "$tool" "$@" /dev/stdin ;;
  esac
}
for input in fifo procsub stdin; do
  stream abc.lzh decompress -c >restored 2>stderr && cmp -s restored abc ||
    fail "decompress -c of $input: $(cat stderr)"
  stream abc.lzh test 2>stderr || fail "test of $input: $(cat stderr)"
  stream ab compress -m fast -o fromstream.lzrw 2>stderr && "$tool" -dc fromstream.lzrw | cmp -s - ab ||
    fail "compress -o of $input: $(cat stderr)"
  rm -f fromstream.lzrw
done
wait
run decompress fifo
expect 2 "lzrw1: fifo: is not a directory or a regular file - ignored (use -c or -o to read it as a stream)" \
  "decompress of a FIFO without -c"

# ---- gzip's filter use and short forms
cp a plain
run plain
[ "$status" -eq 0 ] && [ -f plain.lzh ] && [ -f plain ] || fail "lzrw1 FILE compresses: status $status"
"$tool" <ab | "$tool" -d | cmp -s - ab || fail "lzrw1 | lzrw1 -d"
"$tool" - <ab | "$tool" -t || fail "lzrw1 - | lzrw1 -t"
"$tool" -c <ab | "$tool" -dc - | cmp -s - ab || fail "lzrw1 -c | lzrw1 -dc -"
while read -r level magic; do
  "$tool" "$level" <a >level.out && [ "$(head -c 4 level.out)" == "$magic" ] || fail "lzrw1 $level: not $magic"
done <<'CASES'
-1 WRZL
--fast WRZL
-3 WRZL
-4 !HZL
-6 !HZL
-9 !HZL
--best !HZL
CASES
run -9c a
[ "$status" -eq 0 ] && head -c 4 stdout | grep -q '!HZL' || fail "-9c a"
run -T 2 -5 -c a
[ "$status" -eq 0 ] && cmp -s stdout a.lzh || fail "-T 2 -5 -c a: status $status"
run -V
[ "$status" -eq 0 ] && grep -q '^lzrw1 ' stdout || fail "-V: status $status, '$(cat stdout)'"
mkdir -p tree/sub && cp a tree/sub/a && cp b tree/b
tar -I "$tool" -cf x.tar.lzrw tree || fail "tar -I lzrw1 -cf"
mkdir untar && (cd untar && tar -I "$tool" -xf ../x.tar.lzrw) || fail "tar -I lzrw1 -xf"
diff -r tree untar/tree >/dev/null || fail "tar -I lzrw1 did not give the folder back"
if command -v script >/dev/null; then
  script -qec "'$tool' -c a" /dev/null >tty.log
  grep -q "compressed data not written to a terminal" tty.log || fail "lzrw1 -c to a terminal: $(cat tty.log)"
  script -qec "'$tool' -d" /dev/null >tty.log </dev/null
  grep -q "compressed data not read from a terminal" tty.log || fail "lzrw1 -d from a terminal: $(cat tty.log)"
fi

# ---- names and kinds of input
run a.lzh b.lzrw
expect 2 "lzrw1: a.lzh: already has .lzh suffix -- unchanged
lzrw1: b.lzrw: already has .lzrw suffix -- unchanged" "compress of a compressed name"
[ ! -e a.lzh.lzh ] && [ ! -e b.lzrw.lzh ] || fail "a compressed name was compressed again"
run -f b.lzrw
[ "$status" -eq 0 ] && [ -f b.lzrw.lzh ] || fail "-f compresses a compressed name"
ln -s a link
run --rm link
expect 1 "lzrw1: link: is a symbolic link; skipped (use -f to follow it)" "a link without -f"
[ -L link ] && [ ! -e link.lzh ] || fail "a link without -f was touched"
# Where the output goes elsewhere, as in gzip, the link is followed.
ln -s a.lzh link.lzh
run -dc link.lzh
[ "$status" -eq 0 ] && cmp -s stdout a || fail "-dc of a link: status $status"
run -t link.lzh
expect 0 "" "-t of a link"
rm link.lzh
run -f --rm link
[ "$status" -eq 0 ] && [ -L link ] && [ -f a ] && "$tool" -dc link.lzh | cmp -s - a ||
  fail "-f --rm of a link: status $status, the link or its target removed"
run -d folder
expect 2 "lzrw1: folder: is a directory -- ignored" "a folder"

# ---- the output keeps the input's mode, times and, as root, owner
cp a private && chmod 640 private && touch -d '2001-02-03 04:05:06.5' private
[ "$(id -u)" -eq 0 ] && chown 65534:65534 private
attributes() { stat -c '%a %U %G %Y %X' "$1"; }
want=$(attributes private)
"$tool" -q private && [ "$(attributes private.lzh)" == "$want" ] ||
  fail "compress: '$(attributes private.lzh)', wanted '$want'"
mv private private.orig
"$tool" -dq private.lzh && [ "$(attributes private)" == "$want" ] ||
  fail "decompress: '$(attributes private)', wanted '$want'"
"$tool" -c private >private.c && [ "$(stat -c %a private.c)" != 640 ] || fail "-c took the mode"
if command -v strace >/dev/null; then
  # The rights are narrowed before the name is taken.
  for args in "-f -q private" "-d -f -q private.lzh"; do
    # shellcheck disable=SC2086
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -qq -e trace=fchmod,rename,renameat,renameat2,linkat \
      -o trace.log "$tool" $args || fail "lzrw1 $args under strace"
    order=$(grep -oE '^[0-9]+ +(fchmod|rename|renameat|renameat2|linkat)' trace.log | awk '{ print $2 }' | tr '\n' ' ')
    [[ "$order" == fchmod\ * ]] || fail "lzrw1 $args: the name taken before the mode was set: $order"
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "all lzrw1 gzip habit checks passed"
