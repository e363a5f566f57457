#!/usr/bin/env bash
# The cases of the test suites of gzip, zstd and xz that lzrw1 answers as they
# do, each naming the case it follows, so that a later change cannot quietly
# break what their users count on.
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

expect() {  # expect STATUS STDERR DESCRIPTION
  [ "$status" -eq "$1" ] || fail "$3: status $status, wanted $1"
  [ "$(cat stderr)" == "$2" ] || fail "$3: stderr '$(cat stderr)', wanted '$2'"
}
listing() { ls -A | grep -v -x -e stdout -e stderr; }

text_lines 3000 >a
"$tool" -q -o a.lzh a || fail "setup"

# ---- -f replaces a symbolic link at the output's name, never what it leads
# to (as gzip's, xz's and zstd's -f: a regular file takes the link's place).
mkdir other
while IFS='|' read -r name args; do
  echo precious >other/target
  rm -f "$name" && ln -s other/target "$name"
  read -r -a list <<<"$args"
  run "${list[@]}"
  [ "$status" -eq 0 ] && [ "$(cat other/target)" == precious ] && [ -f "$name" ] && [ ! -L "$name" ] ||
    fail "$args over a link: status $status, target '$(head -c 20 other/target)', $(ls -l "$name")"
done <<'CASES'
a.lzh|-f a
a.lzrw|-f -1 a
a|-d -f a.lzh
out|-f -o out a
out|-d -f -o out a.lzh
CASES
cmp -s a out || fail "-d -f -o over a link: not the data"
rm -f a.lzrw out && "$tool" -q -f -o a.lzh a
# The same for the data sets: made over a link, extracted over one.
for i in 1 2 3 4 5; do text_lines $((i * 100)) >p$i; done
mkdir set outdir
echo precious >other/target
ln -s ../other/target set/data.1 && ln -s ../other/target outdir/Vqdctl.exe
run dataset make -f -q set p1 p2 p3 p4 p5
[ "$status" -eq 0 ] && [ ! -L set/data.1 ] || fail "dataset make -f over a link: status $status"
run dataset extract -f set outdir
[ "$status" -eq 0 ] && [ ! -L outdir/Vqdctl.exe ] && cmp -s p1 outdir/Vqdctl.exe ||
  fail "dataset extract -f over a link: status $status, $(cat stderr)"
[ "$(cat other/target)" == precious ] || fail "a data set wrote through a link"
rm -rf set outdir p[1-5]

# ---- levels are options, never file names: gzip refuses -0 (zstd's levels
# go to 19 and mean nothing here), and a level before -d is ignored.
for level in -0 -10 -05 -0v; do
  run "$level" a
  expect 2 "lzrw1: -0: unknown option; see lzrw1 --help" "$level a"
  [ "$(listing)" == "$(printf 'a\na.lzh\nother')" ] || fail "$level a left: $(listing)"
done
run -1 -d -c a.lzh
[ "$status" -eq 0 ] && cmp -s stdout a || fail "-1 -d -c: status $status, $(cat stderr)"
run -19 -f -o nine.lzh a && "$tool" info nine.lzh | grep -qx 'method: Good (LZH)' ||
  fail "-19: the last level does not win, as in gzip"
rm -f nine.lzh

# ---- help and version that cannot be written fail, as gzip's tests/help-version
if [ -w /dev/full ]; then
  for option in --help --version -V; do
    "$tool" "$option" >/dev/full 2>stderr
    status=$?
    expect 1 "lzrw1: standard output: No space left on device" "$option >/dev/full"
  done
  "$tool" info a.lzh >/dev/full 2>stderr
  [ $? -eq 1 ] || fail "info >/dev/full: exit 0"
fi

# ---- -q silences warnings and keeps exit 2, as gzip's and xz's -q
mkdir dir
cp a plain && cp a.lzh garbage.lzh && printf 'junk' >>garbage.lzh
while IFS='|' read -r args; do
  read -r -a list <<<"$args"
  run "${list[@]}"
  expect 2 "" "$args"
done <<'CASES'
-q dir
-q a.lzh
-dq plain
-tq garbage.lzh
CASES
rm -rf dir plain garbage.lzh

# ---- -t takes what gzip, xz and zstd take beside it, to no effect
for option in -f -k -c --keep --force -d --to-stdout; do
  run -t "$option" a.lzh
  expect 0 "" "-t $option"
done
run -d -t a.lzh
expect 0 "" "-d -t"
[ "$(listing)" == "$(printf 'a\na.lzh\nother')" ] || fail "-t wrote: $(listing)"

# ---- a name that is only the suffix has none (gzip's "-d sub/.gz"); it is
# compressed as any name
mkdir sub && cp a.lzh sub/.lzh
run -d sub/.lzh
expect 2 "lzrw1: sub/.lzh: unknown suffix -- ignored (not .lzh or .lzrw; use -o or -c)" "-d sub/.lzh"
run sub/.lzh
[ "$status" -eq 0 ] && [ -f sub/.lzh.lzh ] || fail "compress sub/.lzh: status $status, $(ls -A sub)"
rm -rf sub

# ---- -S, and upper-case suffixes from other systems: as gzip's
# tests/upper-suffix, and tests/null-suffix-clobber for an empty -S
cp a s
run -S .lz s
[ "$status" -eq 0 ] && [ -f s.lz ] && [ ! -e s.lzh ] || fail "-S .lz: status $status, $(listing)"
run -1 -S .lz -f s
[ "$status" -eq 0 ] && "$tool" info s.lz | grep -qx 'method: Fast (LZRW1/KH)' || fail "-1 -S .lz"
rm s && run -d -S .lz s.lz
[ "$status" -eq 0 ] && cmp -s s a && [ -f s.lz ] || fail "-d -S .lz: status $status, $(cat stderr)"
run -d -S .lz s
expect 2 "lzrw1: s: unknown suffix -- ignored (not .lz, .lzh or .lzrw; use -o or -c)" "-d -S .lz s"
for bad in "" "a/b"; do
  run -S "$bad" s
  [ "$status" -eq 2 ] && grep -q "is not a suffix" stderr || fail "-S '$bad': status $status, $(cat stderr)"
done
cp a.lzh UP.LZH && "$tool" -q -1 -o UP2.LZRW a
run -d UP.LZH UP2.LZRW
[ "$status" -eq 0 ] && cmp -s UP a && cmp -s UP2 a || fail "-d UP.LZH UP2.LZRW: status $status, $(cat stderr)"
run UP.LZH
expect 2 "lzrw1: UP.LZH: already has .LZH suffix -- unchanged" "compress UP.LZH"
rm -f s s.lz UP*

# ---- -r, as gzip -r: both ways, links in the tree not followed without -f
# and folders behind links never walked
mkdir -p tree/sub outside
cp a tree/one && cp a tree/sub/two && cp a.lzh tree/sub/three.lzh && cp a outside/file
ln -s ../outside/file tree/filelink && ln -s ../outside tree/dirlink
run -r tree
expect 1 "lzrw1: tree/dirlink: is a symbolic link; skipped (use -f to follow it)
lzrw1: tree/filelink: is a symbolic link; skipped (use -f to follow it)" "-r tree"
[ -f tree/one.lzh ] && [ -f tree/sub/two.lzh ] && [ ! -e tree/sub/three.lzh.lzh ] &&
  [ ! -e outside/file.lzh ] && [ ! -e tree/filelink.lzh ] || fail "-r tree made: $(find tree outside | sort)"
rm tree/one tree/sub/two tree/sub/three.lzh
run -dr tree
[ "$status" -eq 0 ] && cmp -s tree/one a && cmp -s tree/sub/two a && [ -f tree/one.lzh ] ||
  fail "-dr tree: status $status, $(cat stderr), $(find tree | sort)"
run -tr tree
expect 0 "" "-tr tree"
find tree -name '*.lzh' -delete
run -rf tree
expect 2 "lzrw1: tree/dirlink: is a directory -- ignored" "-rf tree"
[ -f tree/filelink.lzh ] && [ -L tree/filelink ] && [ -f tree/one.lzh ] && [ ! -e outside/file.lzh ] ||
  fail "-rf tree made: $(find tree outside | sort)"
rm -rf tree outside

# ---- -l, as gzip's tests/list: a row per file, totals for several, exit 1
# for a file that is no container
"$tool" -q -1 -o b.lzrw a
run -l a.lzh
[ "$status" -eq 0 ] && [ "$(wc -l <stdout)" -eq 2 ] && grep -q " good   a$" stdout || fail "-l a.lzh: $(cat stdout)"
run -l a.lzh b.lzrw
[ "$status" -eq 0 ] && [ "$(wc -l <stdout)" -eq 4 ] && grep -q " fast   b$" stdout &&
  grep -q "(totals)$" stdout || fail "-l a.lzh b.lzrw: $(cat stdout)"
sizes=$(awk 'NR > 1 && NR < 4 { c += $1; u += $2 } NR == 4 { print ($1 == c && $2 == u) }' stdout)
[ "$sizes" == 1 ] || fail "-l totals do not add up: $(cat stdout)"
[ "$(awk 'NR == 2 { print $2 }' stdout)" == "$(wc -c <a)" ] || fail "-l: not the size of a"
run -l a
[ "$status" -eq 1 ] && [ "$(wc -l <stderr)" -eq 1 ] || fail "-l of a plain file: status $status, $(cat stderr)"
rm b.lzrw

# ---- lzrw1cat and unlzrw1, and -dcf passing other data through (zcat -f,
# for data that is plain from its first byte)
ln -s "$tool" lzrw1cat && ln -s "$tool" unlzrw1
./lzrw1cat a.lzh >cat.out 2>stderr && cmp -s cat.out a || fail "lzrw1cat: $(cat stderr)"
./lzrw1cat -f a >cat.out 2>stderr && cmp -s cat.out a || fail "lzrw1cat -f of plain data: $(cat stderr)"
: >empty
for input in a a.lzh empty; do
  "$tool" -dcf "$input" >cat.out 2>stderr && cmp -s cat.out "${input%.lzh}" || fail "-dcf $input: $(cat stderr)"
  "$tool" -dcf <"$input" >cat.out 2>stderr && cmp -s cat.out "${input%.lzh}" || fail "-dcf <$input: $(cat stderr)"
done
./lzrw1cat a >cat.out 2>stderr
[ $? -eq 1 ] || fail "lzrw1cat of plain data without -f: exit 0"
cp a.lzh u.lzh && ./unlzrw1 u.lzh && cmp -s u a || fail "unlzrw1"
rm -f lzrw1cat unlzrw1 cat.out empty u u.lzh

# ---- what gzip's users type without thinking changes nothing here
for option in -k --keep -n -N --no-name --name --progress --no-progress -z --compress; do
  run "$option" -c a
  [ "$status" -eq 0 ] && "$tool" -dc <stdout | cmp -s - a || fail "$option -c a: $(cat stderr)"
done
for option in --stdout --to-stdout; do
  run -d "$option" a.lzh
  [ "$status" -eq 0 ] && cmp -s stdout a || fail "-d $option: $(cat stderr)"
done

# ---- at the keyboard: one Ctrl-D ends typed input (as gzip and xz), and an
# existing output is asked about (gzip's question) when there is no -f
on_terminal() { python3 "$here/../helpers/tools_pty.py" "$@" >shown; status=$?; }
if command -v python3 >/dev/null; then
  on_terminal typed.lzh "" 'typed line\n\x04' "$tool"
  [ "$status" -eq 0 ] && [ "$("$tool" -dc typed.lzh)" == "typed line" ] ||
    fail "typed input and one Ctrl-D: status $status (124: waited for more), $(cat shown)"
  cp a.lzh good.lzh && "$tool" -q -1 -f -o a.lzh a && cp a.lzh kept.lzh
  for answer in n y; do
    on_terminal - "(y or n)? " "$answer\n" "$tool" a
    grep -q "^lzrw1: a.lzh already exists; do you wish to overwrite (y or n)? $answer$" shown ||
      fail "no question for an existing a.lzh: $(cat shown)"
    if [ "$answer" == n ]; then
      [ "$status" -eq 2 ] && cmp -s a.lzh kept.lzh && grep -q "^lzrw1: a.lzh: not overwritten$" shown ||
        fail "answer n: status $status, $(cat shown)"
    else
      [ "$status" -eq 0 ] && "$tool" info a.lzh | grep -qx 'method: Good (LZH)' ||
        fail "answer y: status $status, $(cat shown)"
    fi
  done
  # Without a terminal nothing is asked.
  run a </dev/null
  expect 1 "lzrw1: a: a.lzh already exists; use -f to overwrite" "an existing output, no terminal"
  mv good.lzh a.lzh && rm -f kept.lzh typed.lzh shown
fi

# ---- the spool of standard input is the tool's own whatever the umask, and
# the output's mode follows the umask (as zstd -o does); rights count only
# for a user who is not root
as_user() { if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi; }
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  mkdir spooled && chmod 777 spooled && chmod 755 . && chmod 644 a
  while IFS='|' read -r mask mode; do
    as_user sh -c "umask $mask; cat a | '$tool' -f -o spooled/out.lzh" 2>stderr
    status=$?
    expect 0 "" "umask $mask: cat a | lzrw1 -f -o out.lzh"
    [ "$(stat -c %a spooled/out.lzh)" == "$mode" ] || fail "umask $mask: mode $(stat -c %a spooled/out.lzh)"
    rm -f spooled/out.lzh
  done <<'CASES'
0666|0
0277|400
0200|466
CASES
  rm -rf spooled
fi

# ---- the peers' cases that already passed, kept from a quiet change
text_lines 500 >b
"$tool" -q -1 -o b.lzrw b
# as gzip's tests/two-files and zstd's concatenated frames: one stream out
run -dc a.lzh b.lzrw
[ "$status" -eq 0 ] && cat a b | cmp -s - stdout || fail "-dc a.lzh b.lzrw (gzip two-files)"
# as gzip's tests/trailing-nul: zero bytes after the data are trailing garbage
cat a.lzh >nul.lzh && head -c 16 /dev/zero >>nul.lzh
run -dc nul.lzh
expect 2 "lzrw1: nul.lzh: trailing garbage ignored" "-dc of zero bytes after a container (gzip trailing-nul)"
cmp -s stdout a || fail "gzip trailing-nul: the data before the zero bytes"
# as gzip's tests/stdin and zstd's "decompress from stdin"
"$tool" -d <a.lzh >stdin.out 2>stderr && cmp -s stdin.out a || fail "-d <a.lzh (gzip stdin): $(cat stderr)"
# as gzip's tests/unpack-invalid and xz's bad files: exit 1, one line
printf 'not a container at all' >bad.lzh
run -d bad.lzh
[ "$status" -eq 1 ] && [ "$(wc -l <stderr)" -eq 1 ] && [ ! -e bad ] ||
  fail "-d of a foreign file (gzip unpack-invalid): status $status, $(cat stderr)"
# as gzip's tests/z-suffix: a suffix without a dot
cp b F && run -S z F
[ "$status" -eq 0 ] && [ -f Fz ] || fail "-S z (gzip z-suffix): status $status, $(listing)"
# as gzip's tests/keep and zstd's -k: the input stays
[ -f F ] || fail "compress removed its input (gzip keep)"
# as gzip's tests/write-error: a full disk under -c fails
if [ -w /dev/full ]; then
  "$tool" -c a >/dev/full 2>stderr
  [ $? -eq 1 ] && [ -s stderr ] || fail "-c a >/dev/full (gzip write-error): exit 0 or no message"
fi
# as gzip's tests/reproducible and xz's test_compress: the same bytes every run
"$tool" -c a >again.lzh && cmp -s a.lzh again.lzh || fail "compress is not reproducible"
# as zstd's playTests "overwrite protection": no -f, no terminal, no change
cp b.lzrw kept.lzrw && run -1 b </dev/null
[ "$status" -eq 1 ] && cmp -s b.lzrw kept.lzrw || fail "an existing output without -f (zstd overwrite protection)"
# as lz4's and gzip's refusal of compressed data on a terminal
if command -v python3 >/dev/null; then
  on_terminal - "" "" "$tool" -c a
  [ "$status" -eq 1 ] && grep -q "compressed data not written to a terminal" shown ||
    fail "-c to a terminal: status $status, $(head -c 200 shown)"
fi
rm -f b b.lzrw nul.lzh stdin.out bad.lzh F Fz again.lzh kept.lzrw shown

# ---- end
[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
