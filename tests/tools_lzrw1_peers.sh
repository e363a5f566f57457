#!/usr/bin/env bash
# The cases of the test suites of gzip, zstd and xz that lzrw1 answers as they
# do, each naming the case it follows, so that a later change cannot quietly
# break what their users count on.
set -uo pipefail
tool=$1
# shellcheck source=tests/tools_common.sh
. "$(dirname "$0")/tools_common.sh"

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

# ---- help and version that cannot be written fail, as gzip's help-version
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

# ---- end
[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
