#!/usr/bin/env bash
# The file layer under the tools, driven as users and scripts drive them:
# concurrent INI writers, two compressions racing for one new name, names
# that are taken by links, inputs that are not files, write-protected and
# replaced outputs, and the reason printed under the component's message.
# Usage: tools_files.sh LZRW1 PROFILE-WRITE [ROUNDS]
set -uo pipefail
lzrw1=$1
profile_write=$2
rounds=${3:-5}
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

# Everything in the folder but the files this script keeps for itself.
listing() { ls -A | grep -v -x -e stderr -e in -e in2 | sort; }

awk 'BEGIN { for (i = 0; i < 20000; i++) printf "line %d of the T-KM50 driver set %d\n", i, i * 7919 % 1000 }' >in
sed 's/driver/DRIVER/' in >in2

# 1. Twenty writers of one INI file, each adding its own key: none may lose
# another's update.
lost_rounds=0
for round in $(seq "$rounds"); do
  rm -f system.ini
  for k in $(seq 20); do
    "$profile_write" system.ini drivers "key$k" "value$k" 2>>stderr &
  done
  wait
  present=0
  for k in $(seq 20); do
    grep -q -x -F "key$k=value$k"$'\r' system.ini && present=$((present + 1))
  done
  echo "INI round $round: $present of 20 keys present" >&2
  [ "$present" -eq 20 ] || lost_rounds=$((lost_rounds + 1))
done
[ "$lost_rounds" -eq 0 ] || fail "concurrent INI writers lost keys in $lost_rounds of $rounds rounds"
[ "$(grep -c '^\[drivers\]' system.ini)" -eq 1 ] || fail "concurrent INI writers made two sections"
rm -f system.ini stderr

# 2. A key or section that would read as something else is refused, and the
# file is left as it was.
printf '[drivers]\r\nmidi1=old\r\n' >system.ini
cp system.ini system.ini.before
for args in "drivers [drivers] x" "drivers midi=1 x" "drivers ;midi1 x" "drivers] midi1 x"; do
  # shellcheck disable=SC2086
  "$profile_write" system.ini $args 2>stderr
  status=$?
  [ "$status" -eq 1 ] || fail "profile-write $args: status $status, wanted 1"
  grep -q "^profile-write: Unable to write to system.ini: a " stderr || fail "profile-write $args: $(cat stderr)"
  cmp -s system.ini system.ini.before || fail "profile-write $args changed the file"
done
rm -f system.ini system.ini.before stderr

# 3. Two compressions to one new name: one wins, the other fails with the
# component's message and leaves nothing of its own behind.
both_won=0
for round in $(seq "$rounds"); do
  rm -f out
  "$lzrw1" compress -q in -o out 2>stderr.1 &
  first=$!
  "$lzrw1" compress -q in2 -o out 2>stderr.2 &
  second=$!
  wait $first
  s1=$?
  wait $second
  s2=$?
  echo "race round $round: exit $s1 and $s2" >&2
  if [ "$s1" -eq 0 ] && [ "$s2" -eq 0 ]; then
    both_won=$((both_won + 1))
  elif [ $((s1 + s2)) -ne 1 ]; then
    fail "race round $round: exit $s1 and $s2"
  else
    loser=stderr.1
    [ "$s1" -eq 0 ] && loser=stderr.2
    [[ "$(cat $loser)" == "lzrw1: in"*": Lzrw1 : Outputfile out can not be opened !"* ]] ||
      fail "race round $round: loser said '$(cat $loser)'"
    winner=in
    [ "$s1" -eq 0 ] || winner=in2
    "$lzrw1" decompress -q out -o back && cmp -s back "$winner" || fail "race round $round: out is not the winner's"
    rm -f back
  fi
  rm -f stderr.1 stderr.2
  [ "$(listing)" == "out" ] || fail "race round $round left: $(listing)"
done
[ "$both_won" -eq 0 ] || fail "both compressions to one name succeeded in $both_won of $rounds rounds"
rm -f out

# A name taken by a link to nowhere or a loop of links is taken: kept without -f.
ln -s nowhere dangling
ln -s loop loop
for name in dangling loop; do
  "$lzrw1" compress -q in -o "$name" 2>stderr
  status=$?
  [ "$status" -eq 1 ] || fail "compress onto the link $name: status $status"
  [[ "$(cat stderr)" == "lzrw1: in: Lzrw1 : Outputfile $name can not be opened !"* ]] || fail "link $name: $(cat stderr)"
  [ -L "$name" ] || fail "the link $name was replaced"
done
[ "$(readlink dangling)" == nowhere ] && [ ! -e nowhere ] || fail "the dangling link changed"
[ "$(listing)" == "$(printf 'dangling\nloop\n')" ] || fail "links: left $(listing)"
rm -f dangling loop stderr

# 4. Inputs that are not regular files are skipped at once, as gzip skips
# them (a warning), and leave nothing; advise fails on them.
mkfifo fifo
for input in /dev/zero fifo; do
  timeout 10 "$lzrw1" compress --no-progress "$input" 2>stderr
  status=$?
  [ "$status" -eq 2 ] || fail "compress $input: status $status, wanted 2"
  [ "$(cat stderr)" == "lzrw1: $input: is not a directory or a regular file - ignored (use -c or -o to read it as a stream)" ] ||
    fail "compress $input: $(cat stderr)"
  timeout 10 "$lzrw1" advise "$input" >/dev/null 2>stderr
  [[ "$(cat stderr)" == "lzrw1: $input: Lzrw1 : Cannot obtain size of $input"* ]] || fail "advise $input: $(cat stderr)"
  [ "$(listing)" == "fifo" ] || fail "compress $input left: $(listing)"
done
rm -f fifo stderr

# Issue-7 form of the read-only attribute: a target nobody may write is not
# replaced, even with -f and even for root; the reason says why.
"$lzrw1" compress -q -m fast in -o protected.lzrw
chmod 444 protected.lzrw
cp -p protected.lzrw protected.before
"$lzrw1" compress -q -f in2 -o protected.lzrw 2>stderr
status=$?
[ "$status" -eq 1 ] || fail "write-protected target: status $status, wanted 1"
[ "$(cat stderr)" == "lzrw1: in2: Lzrw1 : Outputfile protected.lzrw can not be opened !: Permission denied" ] ||
  fail "write-protected target: $(cat stderr)"
cmp -s protected.lzrw protected.before || fail "the write-protected target changed"
[ "$(stat -c %a protected.lzrw)" == 444 ] || fail "the write-protected target lost its mode"
rm -f protected.lzrw protected.before stderr

# A replaced output takes its input's permission bits, as in gzip, not
# those of the file it replaces.
for mode in 600 640 755; do
  "$lzrw1" compress -q -m fast in -o kept.lzrw
  chmod 644 kept.lzrw
  chmod "$mode" in2
  "$lzrw1" compress -q -f in2 -o kept.lzrw || fail "compress -f over mode $mode"
  [ "$(stat -c %a kept.lzrw)" == "$mode" ] || fail "mode $mode became $(stat -c %a kept.lzrw)"
  "$lzrw1" decompress -q -f kept.lzrw -o kept.lzrw.back
  cmp -s kept.lzrw.back in2 || fail "compress -f over mode $mode: wrong content"
  rm -f kept.lzrw kept.lzrw.back
done
chmod 644 in2

# The reason under the component's message, and none where there is none.
"$lzrw1" compress -q missing 2>stderr
[ "$(cat stderr)" == "lzrw1: missing: Lzrw1 : Cannot obtain size of missing: No such file or directory" ] ||
  fail "reason for a missing input: $(cat stderr)"
mkdir folder
"$lzrw1" decompress --no-progress folder -o out 2>stderr
[ "$(cat stderr)" == "lzrw1: folder: is a directory -- ignored" ] || fail "a folder: $(cat stderr)"
"$lzrw1" test in 2>stderr
[ "$(cat stderr)" == "lzrw1: in: Lzrw1 : in : NOT A COMPRESSED FILE !" ] || fail "no reason for a foreign file: $(cat stderr)"
rm -rf folder stderr

[ "$failures" -eq 0 ] || exit 1
echo "all file-layer tool checks passed"
