#!/usr/bin/env bash
# lzrw1 against Debian's lz4 and gzip on the same files, in one run: wall time
# to the microsecond (best of RUNS runs, ours and the peer taking turns) and
# peak resident memory from /usr/bin/time -v, every round trip checked with
# cmp. The fast rows last a few tenths of a second, where time's own
# hundredths would move a ratio by 10%. The main rows are
# marked against their targets. Then the memory of lzrw1 decompress on 1 KiB,
# 32 MiB and a large file: flat from 32 MiB on, and at most 16 MiB.
# The pipe case as well: the input arriving on a pipe (cat f | lzrw1 compress -
# out, which spools it first) and the output going to standard output
# (lzrw1 decompress -c), against lz4 -c and gzip -c in the same pipes.
# lzrw1 runs with its default of every core; the fast method again with -T 1
# and -T 2 for the speed against the thread count, and the memory with both;
# four good files in one command at -T 2 against -T 1. The inputs: generated
# text, real text (the changelogs and manuals under /usr/share) and the
# system's binaries.
#
# usage: bench/lzrw1_bench.sh [TOOL]   (default build/release/tools/lzrw1)
# environment: SIZE_MIB (default 128, at least 100), BIG_MIB (default 512),
#              RUNS (default 3), WORKDIR (default a fresh folder under /tmp)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/release/tools/lzrw1}")
size_mib=${SIZE_MIB:-128}
big_mib=${BIG_MIB:-512}
runs=${RUNS:-3}
[ -x "$tool" ] || { echo "no tool at $tool; build the release preset first" >&2; exit 2; }
for program in lz4 gzip /usr/bin/time cmp awk; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/deps.sh)" >&2; exit 2; }
done

work=$(mktemp -d "${WORKDIR:-/tmp}/lzrw1-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))

# Text-like: lines of words from a small vocabulary, driven by a seeded
# generator; 4 MiB of it repeated, far beyond every window involved.
awk 'BEGIN {
  srand(20240601)
  split("the of driver synthesizer wave midi table voice channel setup install data " \
        "file system sample bank patch note velocity control program volume reverb " \
        "chorus 0 1 2 16 32 127 255 1024 T-KM50 Vqddrv00.dll System.ini [drivers]", w, " ")
  n = length(w); out = 0
  while (out < 4194304) {
    line = ""
    k = 4 + int(rand() * 10)
    for (i = 0; i < k; i++) line = line w[1 + int(rand() * n)] " "
    line = line int(rand() * 100000)
    print line; out += length(line) + 1
  }
}' >"$work/seed.txt"
while [ "$(stat -c %s "$work/text" 2>/dev/null || echo 0)" -lt "$bytes" ]; do
  cat "$work/seed.txt" >>"$work/text"
done
truncate -s "$bytes" "$work/text"
rm -f "$work/seed.txt"

# Real text: the changelogs and manuals every Debian system keeps under
# /usr/share, half of each, in a fixed order; repeated when a small system
# has fewer.
{
  find /usr/share/doc -type f -name 'changelog*.gz' 2>/dev/null | LC_ALL=C sort |
    xargs -r zcat -f 2>/dev/null | head -c $((bytes / 2)) || true
  find /usr/share/man -type f -name '*.gz' 2>/dev/null | LC_ALL=C sort |
    xargs -r zcat -f 2>/dev/null | head -c $((bytes / 2)) || true
} >"$work/prose"
if [ ! -s "$work/prose" ]; then
  echo "no changelogs or manuals under /usr/share" >&2
  exit 2
fi
cp "$work/prose" "$work/realtext"
while [ "$(stat -c %s "$work/realtext")" -lt "$bytes" ]; do cat "$work/prose" >>"$work/realtext"; done
truncate -s "$bytes" "$work/realtext"
rm -f "$work/prose"

# Binary-like: the system's own programs and libraries, in a fixed order.
find /usr/bin /usr/lib /usr/libexec -type f -size +32k 2>/dev/null | LC_ALL=C sort |
  xargs cat 2>/dev/null | head -c "$bytes" >"$work/binary" || true
if [ "$(stat -c %s "$work/binary")" -lt "$bytes" ]; then
  echo "not enough system binaries for $size_mib MiB" >&2
  exit 2
fi

# run_once COMMAND...: sets seconds and kib for one run.
run_once() {
  local log="$work/time.log" start end
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$log" "$@" >/dev/null
  end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

# measure NAME COMMAND...: sets best_seconds and peak_kib over $runs runs.
measure() {
  local name=$1
  shift
  best_seconds="" peak_kib=0
  for ((r = 0; r < runs; r++)); do
    run_once "$@"
    smaller "$seconds" "$best_seconds" && best_seconds=$seconds
    [ "$kib" -gt "$peak_kib" ] && peak_kib=$kib
  done
  printf '  %-34s %8.3f s %9d KiB\n' "$name" "$best_seconds" "$peak_kib" >&2
}

# versus NAME COMMAND... -- PEER_NAME PEER_COMMAND...: ours and the peer take
# turns, $runs runs each, so both meet the same state of the machine; sets
# ours and theirs to the best times. The outputs named in fresh (ours, then
# the peer's) are deleted before each run, so that it writes a new file, the
# usual case.
fresh=()
versus() {
  local name=$1 a=() b=() peer_name
  shift
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  peer_name=$1
  shift
  b=("$@")
  ours="" theirs=""
  for ((r = 0; r < runs; r++)); do
    [ ${#fresh[@]} -eq 0 ] || rm -f "${fresh[0]}"
    run_once "${a[@]}"
    smaller "$seconds" "$ours" && ours=$seconds
    [ ${#fresh[@]} -eq 0 ] || rm -f "${fresh[1]}"
    run_once "${b[@]}"
    smaller "$seconds" "$theirs" && theirs=$seconds
  done
  printf '  %-34s %8.3f s\n  %-34s %8.3f s\n' "$name" "$ours" "$peer_name" "$theirs" >&2
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

declare -a table scaling c_fast_t d_fast_t c_good_t c_good_kib
verdicts=0
memory=()
row() {  # row FILE WHAT OURS THEIRS PEER TARGET
  local r
  r=$(ratio "$3" "$4")
  local mark=""
  if [ -n "$6" ]; then
    if awk -v r="$r" -v t="$6" 'BEGIN { exit !(r <= t) }'; then mark="ok (<= $6)"; else
      mark="MISSED (> $6)"
      verdicts=$((verdicts + 1))
    fi
  fi
  table+=("$(printf '%-7s %-24s %8.3f s  %-10s %8.3f s  %6sx  %s' "$1" "$2" "$3" "$5" "$4" "$r" "$mark")")
}

declare -a four_peaks
for kind in text realtext binary; do
  in="$work/$kind"
  echo "== $kind, $size_mib MiB" >&2
  fresh=("$in.fast" "$in.lz4")
  versus "lzrw1 compress -m fast" "$tool" compress -q -f -m fast -o "$in.fast" "$in" -- \
    "lz4 -1" lz4 -q -1 -f "$in" "$in.lz4"
  c_fast=$ours c_lz4=$theirs
  fresh=("$in.back" "$in.back.lz4")
  versus "lzrw1 decompress (fast file)" "$tool" decompress -q -f -o "$in.back" "$in.fast" -- \
    "lz4 -d" lz4 -q -d -f "$in.lz4" "$in.back.lz4"
  d_fast=$ours d_lz4=$theirs
  cmp "$in" "$in.back"
  cmp "$in" "$in.back.lz4"
  # Over an existing file ours syncs the new data before the rename, so that a
  # crash cannot cost the old file; lz4 truncates it and writes.
  fresh=()
  versus "lzrw1 decompress -f over a file" "$tool" decompress -q -f -o "$in.back" "$in.fast" -- \
    "lz4 -d -f over a file" lz4 -q -d -f "$in.lz4" "$in.back.lz4"
  r_fast=$ours r_lz4=$theirs
  for threads in 1 2; do
    measure "lzrw1 compress -m fast -T $threads" "$tool" compress -q -f -T "$threads" -m fast -o "$in.fast" "$in"
    c_fast_t[threads]=$best_seconds
    measure "lzrw1 decompress -T $threads (fast)" "$tool" decompress -q -f -T "$threads" -o "$in.back" "$in.fast"
    d_fast_t[threads]=$best_seconds
    cmp "$in" "$in.back"
  done

  fresh=("$in.good" "$in.gz")
  versus "lzrw1 compress -m good" "$tool" compress -q -f -m good -o "$in.good" "$in" -- \
    "gzip -6" sh -c "gzip -6 -c '$in' >'$in.gz'"
  c_good=$ours c_gzip=$theirs
  fresh=("$in.back" "$in.back.gz")
  versus "lzrw1 decompress (good file)" "$tool" decompress -q -f -o "$in.back" "$in.good" -- \
    "gzip -d" sh -c "gzip -d -c '$in.gz' >'$in.back.gz'"
  d_good=$ours d_gzip=$theirs
  fresh=()
  cmp "$in" "$in.back"
  cmp "$in" "$in.back.gz"
  # The good method's match finders on one and two threads: the same bytes,
  # and the memory of the two-thread one.
  for threads in 1 2; do
    measure "lzrw1 compress -m good -T $threads" "$tool" compress -q -f -T "$threads" -m good -o "$in.good.$threads" "$in"
    c_good_t[threads]=$best_seconds
    c_good_kib[threads]=$peak_kib
  done
  cmp "$in.good.1" "$in.good.2"
  cmp "$in.good" "$in.good.2"
  rm -f "$in.good.1" "$in.good.2"

  # Four good files in one command, -T 2 against -T 1 in turns: the good
  # method is one stream per file, so its files go side by side.
  four="$work/four"
  mkdir -p "$four"
  split -n 4 -d -a 1 "$in" "$four/orig."
  parts=()
  for n in 0 1 2 3; do
    "$tool" compress -q -f -m good -o "$four/part.$n.lzh" "$four/orig.$n"
    parts+=("$four/part.$n.lzh")
  done
  four_1="" four_2="" four_kib=0
  for ((r = 0; r < runs; r++)); do
    for threads in 1 2; do
      rm -f "$four"/part.?
      run_once "$tool" decompress -q -T "$threads" "${parts[@]}"
      if [ "$threads" == 1 ]; then
        smaller "$seconds" "$four_1" && four_1=$seconds
      else
        smaller "$seconds" "$four_2" && four_2=$seconds
        [ "$kib" -gt "$four_kib" ] && four_kib=$kib
      fi
    done
  done
  for n in 0 1 2 3; do cmp "$four/orig.$n" "$four/part.$n"; done
  printf '  %-34s %8.3f s\n  %-34s %8.3f s %9d KiB\n' "lzrw1 decompress 4 good files -T 1" \
    "$four_1" "lzrw1 decompress 4 good files -T 2" "$four_2" "$four_kib" >&2
  rm -rf "$four"
  four_mark="ok"
  if [ "$four_kib" -gt 16384 ]; then
    four_mark="MISSED"
    verdicts=$((verdicts + 1))
  fi
  four_peaks+=("$(printf 'peak RSS of lzrw1 decompress -T 2 of four good files (%s): %d KiB (%s: <= 16 MiB)' \
    "$kind" "$four_kib" "$four_mark")")

  # Pipes: the input from cat, the output to standard output.
  measure "cat | lzrw1 compress -m fast - out" sh -c "cat '$in' | '$tool' compress -q -f -m fast -o '$in.fast' -"
  p_c_fast=$best_seconds
  measure "cat | lz4 -1 -c > out" sh -c "cat '$in' | lz4 -q -1 -c >'$in.lz4'"
  p_c_lz4=$best_seconds
  measure "lzrw1 decompress -c (fast) >null" sh -c "'$tool' decompress -q -c '$in.fast' >/dev/null"
  p_d_fast=$best_seconds
  measure "lz4 -d -c >null" sh -c "lz4 -q -d -c '$in.lz4' >/dev/null"
  p_d_lz4=$best_seconds
  "$tool" decompress -q -c "$in.fast" | cmp - "$in"
  measure "lzrw1 decompress -c (good) >null" sh -c "'$tool' decompress -q -c '$in.good' >/dev/null"
  p_d_good=$best_seconds
  measure "gzip -d -c >null" sh -c "gzip -d -c '$in.gz' >/dev/null"
  p_d_gzip=$best_seconds
  "$tool" decompress -q -c "$in.good" | cmp - "$in"
  saved_runs=$runs
  runs=1
  measure "cat | lzrw1 compress -m good - out" sh -c "cat '$in' | '$tool' compress -q -f -m good -o '$in.good' -"
  p_c_good=$best_seconds
  runs=$saved_runs
  measure "cat | gzip -6 -c > out" sh -c "cat '$in' | gzip -6 -c >'$in.gz'"
  p_c_gzip=$best_seconds
  "$tool" decompress -q -c "$in.good" | cmp - "$in"

  printf '  sizes: fast %d, lz4 %d, good %d, gzip %d bytes of %d\n' \
    "$(stat -c %s "$in.fast")" "$(stat -c %s "$in.lz4")" "$(stat -c %s "$in.good")" \
    "$(stat -c %s "$in.gz")" "$bytes" >&2
  row "$kind" "compress -m fast" "$c_fast" "$c_lz4" "lz4 -1" 0.9
  row "$kind" "decompress fast file" "$d_fast" "$d_lz4" "lz4 -d" 0.6
  row "$kind" "decompress fast, replace" "$r_fast" "$r_lz4" "lz4 -d -f" ""
  row "$kind" "compress -m fast -T 1" "${c_fast_t[1]}" "$c_lz4" "lz4 -1" ""
  row "$kind" "compress -m fast -T 2" "${c_fast_t[2]}" "$c_lz4" "lz4 -1" ""
  row "$kind" "decompress fast -T 1" "${d_fast_t[1]}" "$d_lz4" "lz4 -d" ""
  row "$kind" "decompress fast -T 2" "${d_fast_t[2]}" "$d_lz4" "lz4 -d" ""
  scaling+=("$(printf '%-7s compress -m fast: -T 1 %.3f s, -T 2 %.3f s, speedup %sx; decompress: -T 1 %.3f s, -T 2 %.3f s, speedup %sx' \
    "$kind" "${c_fast_t[1]}" "${c_fast_t[2]}" "$(ratio "${c_fast_t[1]}" "${c_fast_t[2]}")" \
    "${d_fast_t[1]}" "${d_fast_t[2]}" "$(ratio "${d_fast_t[1]}" "${d_fast_t[2]}")")")
  row "$kind" "compress -m good" "$c_good" "$c_gzip" "gzip -6" 1.0
  row "$kind" "compress -m good -T 1" "${c_good_t[1]}" "$c_gzip" "gzip -6" ""
  row "$kind" "compress -m good -T 2" "${c_good_t[2]}" "$c_gzip" "gzip -6" ""
  scaling+=("$(printf '%-7s compress -m good: -T 1 %.3f s, -T 2 %.3f s, speedup %sx' \
    "$kind" "${c_good_t[1]}" "${c_good_t[2]}" "$(ratio "${c_good_t[1]}" "${c_good_t[2]}")")")
  mark="ok"
  if [ "${c_good_kib[2]}" -gt 16384 ]; then
    mark="MISSED"
    verdicts=$((verdicts + 1))
  fi
  memory+=("$(printf 'peak RSS of lzrw1 compress -m good -T 2 on %s: %d KiB, -T 1: %d KiB (%s: <= 16 MiB)' \
    "$kind" "${c_good_kib[2]}" "${c_good_kib[1]}" "$mark")")
  row "$kind" "decompress good file" "$d_good" "$d_gzip" "gzip -d" 1.8
  row "$kind" "4 good files -T 2" "$four_2" "$four_1" "-T 1" 0.65
  row "$kind" "pipe compress -m fast" "$p_c_fast" "$p_c_lz4" "lz4 -1 -c" ""
  row "$kind" "pipe decompress -c fast" "$p_d_fast" "$p_d_lz4" "lz4 -d -c" ""
  row "$kind" "pipe compress -m good" "$p_c_good" "$p_c_gzip" "gzip -6 -c" ""
  row "$kind" "pipe decompress -c good" "$p_d_good" "$p_d_gzip" "gzip -d -c" ""
  rm -f "$in.fast" "$in.lz4" "$in.good" "$in.gz" "$in.back" "$in.back.lz4" "$in.back.gz"
done

# Memory must not grow with the file.
echo "== memory of lzrw1 decompress: 1 KiB and 32 MiB against $big_mib MiB" >&2
head -c 1024 "$work/text" >"$work/tiny"
head -c $((32 << 20)) "$work/text" >"$work/small"
rm -f "$work/binary" "$work/realtext"
for ((i = 0; i < big_mib / size_mib + 1; i++)); do cat "$work/text" >>"$work/big"; done
truncate -s $((big_mib * 1024 * 1024)) "$work/big"
rm -f "$work/text"
for f in tiny small big; do "$tool" compress -q -f -m fast -o "$work/$f.fast" "$work/$f"; done
rm -f "$work/big"
# flat LABEL COMMAND...: peak RSS of COMMAND with FILE in it standing for the
# 1 KiB, 32 MiB and big files. Once its blocks in flight are all taken (a few
# MiB of input), memory must stay flat: at most 1 MiB more for the big file
# than for the 32 MiB one, and at most 16 MiB at any size.
flat() {
  local label=$1 f peaks=()
  shift
  for f in tiny small big; do
    measure "$label, $f" "${@//FILE/$work/$f}"
    peaks+=("$peak_kib")
  done
  local growth=$((peaks[2] - peaks[1])) mark="ok"
  if [ "$growth" -gt 1024 ] || [ "${peaks[2]}" -gt 16384 ] || [ "${peaks[1]}" -gt 16384 ]; then
    mark="MISSED"
    verdicts=$((verdicts + 1))
  fi
  memory+=("$(printf 'peak RSS of lzrw1 %s: %d KiB for 1 KiB, %d KiB for 32 MiB, %d KiB for %d MiB: growth %d KiB (%s: <= 1024 KiB growth, <= 16 MiB)' \
    "$label" "${peaks[0]}" "${peaks[1]}" "${peaks[2]}" "$big_mib" "$growth" "$mark")")
}
for threads in 1 2; do
  flat "decompress -T $threads" "$tool" decompress -q -f -T "$threads" -o FILE.back FILE.fast
  rm -f "$work"/*.back
  flat "decompress -c -T $threads" sh -c "'$tool' decompress -q -c -T $threads 'FILE.fast' >/dev/null"
done

echo
printf '%-7s %-24s %10s  %-10s %10s  %7s\n' file lzrw1 time peer time ratio
for line in "${table[@]}"; do echo "$line"; done
echo
for line in "${scaling[@]}"; do echo "$line"; done
echo
for line in "${memory[@]}" "${four_peaks[@]}"; do echo "$line"; done
exit $((verdicts > 0))
