#!/usr/bin/env bash
# Standard output as a file: when it is one of the inputs (appended to, or
# through a hard link, or standard input too), the job is refused and the
# input is kept whole, --rm or not, at any -T; other jobs still run.
#   tools_stdout.sh LZRW1_TOOL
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

awk 'BEGIN { srand(13); for (i = 0; i < 3000; i++) printf "%d %s\n", int(rand() * 1e9), "T-KM50 wave table" }' >data
"$tool" compress -q -o data.lzh data

# command | file standard output is appended to | the input that must stay whole
cases=(
  "compress --rm -c a|a|a"
  "compress -c a|a|a"
  "compress -T 4 -c a|a|a"
  "decompress --rm -c a.lzh|a.lzh|a.lzh"
  "decompress -T 4 --rm -c a.lzh|a.lzh|a.lzh"
  "decompress -c a.lzh|a.lzh|a.lzh"
  "compress --rm -c a|link|a"
  "compress -c -|a|a"
)
for row in "${cases[@]}"; do
  IFS='|' read -r command out input <<<"$row"
  rm -f a a.lzh link
  cp data a
  cp data.lzh a.lzh
  ln a link
  before=$(sha256sum <"$input")
  # shellcheck disable=SC2086
  "$tool" $command <a >>"$out" 2>err
  status=$?
  [ "$status" -eq 1 ] || fail "$command >> $out: status $status"
  [ -e "$input" ] && [ "$(sha256sum <"$input")" == "$before" ] || fail "$command >> $out: $input changed or gone"
  grep -q "standard output" err || fail "$command >> $out: says $(cat err)"
done

# Several inputs at -T 4 into a file that is none of them.
cp data a
: >b
"$tool" decompress -q -T 4 -c data.lzh data.lzh >>b 2>err
status=$?
[ "$status" -eq 0 ] || fail "decompress two inputs to an unrelated file: status $status"
[ "$(wc -c <b)" -eq $((2 * $(wc -c <data))) ] || fail "decompress two inputs to an unrelated file: wrong size"

# An unrelated file still takes standard output.
"$tool" compress -q -c a >c.lzh || fail "compress -c into another file failed"
"$tool" decompress -q -c c.lzh | cmp -s - data || fail "compress -c into another file: wrong output"

[ "$failures" -eq 0 ] || exit 1
echo "all standard output checks passed"
