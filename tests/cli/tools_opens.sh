#!/usr/bin/env bash
# Each command looks at its input's name once and opens it once (strace):
# what it reads is then one file, however the name changes meanwhile.
#   tools_opens.sh LZRW1_TOOL
set -uo pipefail
tool=$1
source "$(dirname "$0")/../helpers/tools_common.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

text_lines 20000 >in
"$tool" compress -q -c in >in.lzh
ln -s in link

# Calls of the input's name: looks (stat and its kin) and opens.
count() {  # count NAME COMMAND...
  strace -f -qq -o trace -e trace=open,openat,stat,lstat,statx,newfstatat "${@:2}" >/dev/null 2>&1 ||
    fail "${*:2}: failed"
  looks=$(grep -v 'open' trace | grep -c "\"$1\"")
  opens=$(grep 'open' trace | grep -c "\"$1\"")
}

while IFS='|' read -r name want_looks command; do
  rm -f in.lzrw in.out
  # shellcheck disable=SC2086
  count "$name" "$tool" $command
  [ "$opens" -eq 1 ] || fail "$command: opens $name $opens times"
  [ "$looks" -eq "$want_looks" ] || fail "$command: looks at $name $looks times, not $want_looks"
done <<'CASES'
in|1|compress -q -m fast in
in|1|compress -q -m auto -o in.out in
in.lzh|1|decompress -q -o in.out in.lzh
in.lzh|1|test -q in.lzh
in.lzh|1|info in.lzh
link|2|compress -q -m fast -f -o in.out link
CASES

[ "$failures" -eq 0 ]
