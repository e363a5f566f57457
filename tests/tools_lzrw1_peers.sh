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
rm -f a.lzrw out && "$tool" -q -o a.lzh a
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

# ---- end
[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
