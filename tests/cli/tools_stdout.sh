#!/usr/bin/env bash
# Standard output as a file: when it is one of the inputs (appended to, or
# through a hard link, or standard input too), the job is refused and the
# input is kept whole, --rm or not, at any -T. And the spools in TMPDIR
# behind standard streams: when it is full, the message says so.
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

# Appended to, the old content stays before the output.
echo "kept" >appended
"$tool" decompress -q -T 2 -c data.lzh data.lzh >>appended
{ echo "kept"; cat data data; } | cmp -s - appended || fail "decompress -c >> file: wrong content"

# An unrelated file still takes standard output.
"$tool" compress -q -c a >c.lzh || fail "compress -c into another file failed"
"$tool" decompress -q -c c.lzh | cmp -s - data || fail "compress -c into another file: wrong output"

# A full TMPDIR (a small tmpfs, where this may mount one): the messages
# name what failed and why, not a file the user has never heard of.
mkdir full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
  trap 'umount "$work/full"; rm -rf "$work"' EXIT
  head -c 300000 /dev/urandom >noise
  TMPDIR=$work/full "$tool" compress -q -c - <noise >/dev/null 2>err
  grep -q "(stdin): cannot be copied to a temporary file (TMPDIR): No space left on device" err ||
    fail "spooling standard input into a full TMPDIR says: $(cat err)"
  # Standard output as a regular file is written in place, not spooled.
  "$tool" compress -q -o noise.lzh noise
  echo "kept" >o.bin
  TMPDIR=$work/full "$tool" decompress -q -c noise.lzh >>o.bin 2>err ||
    fail "decompress -c into a file with a full TMPDIR: $(cat err)"
  { echo "kept"; cat noise; } | cmp -s - o.bin || fail "decompress -c >> file with a full TMPDIR: wrong content"
  TMPDIR=$work/full "$tool" compress -q -c noise >o.lzh 2>err && "$tool" decompress -q -c o.lzh | cmp -s - noise ||
    fail "compress -c into a file with a full TMPDIR: $(cat err)"
  mkdir payload
  for n in 1 2 3 4 5; do head -c $((n * 30000)) /dev/urandom >"payload/$n"; done
  "$tool" dataset make -q set payload/{1,2,3,4,5}
  TMPDIR=$work/full "$tool" dataset check set >/dev/null 2>err
  [ "$?" -eq 1 ] && grep -q "ERROR WRITING TO $work/full/lzrw1-payload" err && grep -q "No space left on device" err &&
    ! grep -q "Vqd" err || fail "dataset check with a full TMPDIR says: $(cat err)"
else
  echo "skipped the full TMPDIR cases: cannot mount a tmpfs here" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "all standard output checks passed"
