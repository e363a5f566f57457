#!/usr/bin/env bash
# lzrw1 dataset make/check/extract: the round trip, the files beside the data
# files, and that check catches what a decode alone lets through: every
# single-bit flip of a small data file and a sample of flips in larger ones.
set -uo pipefail
tool=$1
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

names=(Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl)
mkdir payload
awk 'BEGIN { for (i = 0; i < 6000; i++) printf "T-KM50 control panel line %d\n", i }' >payload/1
printf 'tiny driver\n' >payload/2
head -c 70000 /dev/urandom >payload/3
head -c 120000 /dev/zero >payload/4
: >payload/5

run dataset make set payload/{1,2,3,4,5}
[ "$status" -eq 0 ] && [ ! -s stdout ] || fail "make: status $status, $(cat stderr)"
for n in 1 2 3 4 5; do [ -f "set/data.$n" ] || fail "make wrote no data.$n"; done
(cd set && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c does not accept SHA256SUMS"
{
  echo "lzrw1 data set 1"
  for n in 1 2 3 4 5; do
    echo "data.$n ${names[n - 1]} $(stat -c %s "payload/$n") $(sha256sum <"payload/$n" | cut -c1-64)"
  done
} >expected.manifest
cmp -s expected.manifest set/MANIFEST || fail "MANIFEST: $(diff expected.manifest set/MANIFEST)"
# The advisor's choice per file: text over three blocks goes fast, the rest good.
[ "$(head -c 4 set/data.1)" == "WRZL" ] && [ "$(head -c 4 set/data.3)" == "!HZL" ] ||
  fail "make did not choose the method per file"

run dataset check set
[ "$status" -eq 0 ] && [ "$(cat stdout)" == "$(printf 'data.%d: OK\n' 1 2 3 4 5)" ] ||
  fail "check of a sound set: $status, $(cat stdout) $(cat stderr)"
run dataset extract set out
[ "$status" -eq 0 ] || fail "extract: $(cat stderr)"
for n in 1 2 3 4 5; do
  cmp -s "payload/$n" "out/${names[n - 1]}" || fail "extract: ${names[n - 1]} differs"
done
run dataset extract set out
[ "$status" -eq 1 ] && grep -q "out/Vqdctl.exe already exists; use -f" stderr || fail "extract over files"
run dataset extract -f set out
[ "$status" -eq 0 ] || fail "extract -f"
run dataset make set payload/{1,2,3,4,5}
[ "$status" -eq 1 ] && grep -q "set/data.1 already exists" stderr || fail "make over a set"
run dataset make -f -m fast fastset payload/{1,2,3,4,5}
for n in 1 2 3 4 5; do
  [ "$(head -c 4 "fastset/data.$n")" == "WRZL" ] || fail "make -m fast: data.$n"
done

# Every bit of the small data.2, then a sample across data.1 and data.3.
flip() {  # flip FILE BIT
  local byte=$(($2 / 8)) old
  old=$(od -An -tu1 -j "$byte" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((old ^ (1 << ($2 % 8)))))" |
    dd of="$1" bs=1 seek="$byte" conv=notrunc status=none
}
cp -r set good
decoded_silently=0
check_flip() {  # check_flip N BIT
  local file="set/data.$1"
  cp "good/data.$1" "$file"
  flip "$file" "$2"
  "$tool" test "$file" 2>/dev/null && decoded_silently=$((decoded_silently + 1))
  run dataset check set
  [ "$status" -eq 1 ] && grep -q "set/data.$1: does not match its SHA-256 in SHA256SUMS" stderr ||
    fail "flip of bit $2 of data.$1 not caught: $(cat stderr)"
  cp "good/data.$1" "$file"
}
bits=$(($(stat -c %s good/data.2) * 8))
for ((bit = 0; bit < bits; bit++)); do check_flip 2 "$bit"; done
RANDOM=42
for n in 1 3; do
  size=$(stat -c %s "good/data.$n")
  for ((i = 0; i < 24; i++)); do check_flip "$n" $(((RANDOM * 32768 + RANDOM) % (size * 8))); done
done
echo "bit flips: every one caught; $decoded_silently of them decode without an error" >&2

# The files beside the data: a manifest that disagrees, a broken list, a hole.
cp -r good edited
sed -i "2s/ [0-9a-f]*\$/ $(printf '0%.0s' {1..64})/" edited/MANIFEST
run dataset check edited
[ "$status" -eq 1 ] && grep -q "edited/data.1: decodes to other data than MANIFEST lists for Vqdctl.exe" stderr ||
  fail "a manifest digest that does not match: $(cat stderr)"
cp good/MANIFEST edited/MANIFEST
sed -i '3d' edited/SHA256SUMS
run dataset check edited
[ "$status" -eq 1 ] && grep -q "SHA256SUMS does not list the five data files" stderr ||
  fail "a short SHA256SUMS: $(cat stderr)"
cp good/SHA256SUMS edited/SHA256SUMS
rm edited/data.4
run dataset extract edited restored
[ "$status" -eq 1 ] && grep -q "edited/data.4: cannot be read" stderr || fail "a missing data file"
[ ! -e restored ] || fail "extract wrote files from a set that failed its check"

# A set replaced by make -f changes whole or not at all: a payload missing
# in the middle, or a signal at any moment, leaves the old set exactly as it
# was (SHA256SUMS included), and nothing of the new one beside it.
cp -r good replaced
(cd replaced && sha256sum ./* >../old.sums)
for n in 1 2 3 4 5; do cp "payload/$n" "payload/new$n" && echo "changed $n" >>"payload/new$n"; done
run dataset make -f -T 4 replaced payload/new1 payload/new2 payload/missing payload/new4 payload/new5
[ "$status" -eq 1 ] || fail "make -f with a missing payload: status $status"
(cd replaced && sha256sum --quiet -c ../old.sums) >/dev/null 2>&1 || fail "make -f with a missing payload changed the old set"
[ "$(ls -A replaced | wc -l)" -eq 7 ] || fail "make -f with a missing payload left $(ls -A replaced)"
run dataset make -f -T 4 newset payload/new{1,2,3,4,5}
(cd newset && sha256sum ./* >../new.sums)
old_or_new=0
for ((i = 0; i < 24; i++)); do
  rm -rf replaced && cp -r good replaced
  env --default-signal=TERM "$tool" dataset make -f -T 4 replaced payload/new{1,2,3,4,5} 2>/dev/null &
  pid=$!
  sleep "0.0$((RANDOM % 40))"
  kill -s TERM "$pid" 2>/dev/null
  wait "$pid"
  if (cd replaced && sha256sum --quiet -c ../old.sums) >/dev/null 2>&1; then
    old_or_new=$((old_or_new + 1))
  elif (cd replaced && sha256sum --quiet -c ../new.sums) >/dev/null 2>&1; then
    old_or_new=$((old_or_new + 1))
  else
    fail "make -f stopped by a signal, run $i: neither the old set nor the new"
  fi
  [ "$(ls -A replaced | wc -l)" -eq 7 ] || fail "make -f stopped by a signal, run $i: left $(ls -A replaced)"
done
echo "make -f stopped by a signal: $old_or_new of 24 runs left the old set or the new" >&2

[ "$failures" -eq 0 ] || exit 1
echo "all data set checks passed"
