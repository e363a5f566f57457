#!/usr/bin/env bash
# lzrw1 against Debian's pigz, gzip, zstd and lz4 on the same files, in one
# run: wall time to the microsecond (best of RUNS runs, ours and the peers
# taking turns, each on a new output file) and peak resident memory from
# /usr/bin/time -v, every round trip checked with cmp. The fast rows last a
# few tenths of a second, where time's own hundredths would move a ratio by
# 10%. Everything ends in one table of ratios ours/peer, so that runs on
# different machines compare; the rows with a target are marked, and the
# script exits 1 when one is missed.
#
# The rows come in groups; ROWS chooses them (a comma-separated list,
# default all):
#   threads  lzrw1 at -T 1, 2, 4, 8 and every core (counts above the core
#            count are left out) on real text and on binaries: the good
#            method against pigz -6 -p N and gzip -6, the fast one against
#            zstd -1 -TN and lz4 -1, each count against -T 1; decompressing
#            against gzip -d, pigz -d and lz4 -d; the peak memory of each
#            compressor and the compressed sizes against the input.
#   files    on generated text, real text and binaries: decompressing over
#            an existing file, fast decompression at -T 1 and -T 2, four good
#            files in one command at -T 2 against -T 1, and the pipe case
#            (cat f | lzrw1 compress - -o out, which spools the input first,
#            and lzrw1 decompress -c, against lz4 -c and gzip -c in the same
#            pipes). With threads as well, the generated text gets the
#            threads rows at -T 1, 2 and every core.
#   memory   the memory of lzrw1 decompress on 1 KiB, 32 MiB and a large
#            file: flat from 32 MiB on, and at most 16 MiB.
# The inputs: generated text, real text (the changelogs and manuals under
# /usr/share) and the system's binaries, SIZE_MIB each.
#
# usage: bench/lzrw1_bench.sh [TOOL]   (default build/release/tools/lzrw1)
# environment: SIZE_MIB (default 128; figures mean something from 100 on,
#              a smaller size only checks that the script runs),
#              BIG_MIB (default 512), RUNS (default 3), ROWS (default all),
#              WORKDIR (default a fresh folder under /tmp)
# The peers come from scripts/deps_bench.sh.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

tool=$(realpath "${1:-build/release/tools/lzrw1}")
size_mib=${SIZE_MIB:-128}
big_mib=${BIG_MIB:-512}
runs=${RUNS:-3}
rows=${ROWS:-all}
for value in "$size_mib" "$big_mib" "$runs"; do
  [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "SIZE_MIB, BIG_MIB and RUNS take a positive whole number, not '$value'" >&2; exit 2; }
done
want_threads=0 want_files=0 want_memory=0
for group in ${rows//,/ }; do
  case $group in
    all) want_threads=1 want_files=1 want_memory=1 ;;
    threads) want_threads=1 ;;
    files) want_files=1 ;;
    memory) want_memory=1 ;;
    *) echo "ROWS takes all, threads, files and memory, not '$group'" >&2; exit 2 ;;
  esac
done
[ $((want_threads + want_files + want_memory)) -gt 0 ] || { echo "ROWS chooses no rows" >&2; exit 2; }
[ -x "$tool" ] || { echo "no tool at $tool; build the release preset first" >&2; exit 2; }
for program in pigz gzip zstd lz4 /usr/bin/time cmp awk split; do
  command -v "$program" >/dev/null || { echo "missing $program (bash scripts/deps_bench.sh installs it)" >&2; exit 2; }
done

# The thread counts: 1, 2, 4, 8 and every core, as far as the machine has
# cores (lzrw1 takes at most 64).
cores=$(nproc)
[ "$cores" -le 64 ] || cores=64
counts=()
for n in 1 2 4 8 "$cores"; do
  if [ "$n" -le "$cores" ] && [[ " ${counts[*]} " != *" $n "* ]]; then counts+=("$n"); fi
done

work=$(mktemp -d "${WORKDIR:-/tmp}/lzrw1-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))
kinds=()
if [ $((want_files + want_memory)) -gt 0 ]; then kinds+=(text); fi
if [ $((want_threads + want_files)) -gt 0 ]; then kinds+=(realtext binary); fi

if [[ " ${kinds[*]} " == *" text "* ]]; then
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
fi

if [[ " ${kinds[*]} " == *" realtext "* ]]; then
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

# versus NAME COMMAND... -- PEER_NAME PEER_COMMAND... [-- PEER_NAME ...]:
# ours and the peers take turns, $runs runs each, so that all meet the same
# state of the machine; sets best and peak (seconds and KiB, ours first) and
# ours and theirs to the best times of ours and the first peer. The outputs
# named in fresh (in the same order) are deleted before each run, so that it
# writes a new file, the usual case.
fresh=()
versus() {
  local args=("$@") names=() starts=() lengths=() i=0 k start
  while [ "$i" -lt ${#args[@]} ]; do
    names+=("${args[i]}")
    start=$((i + 1))
    i=$start
    while [ "$i" -lt ${#args[@]} ] && [ "${args[i]}" != -- ]; do i=$((i + 1)); done
    starts+=("$start")
    lengths+=($((i - start)))
    i=$((i + 1))
  done
  best=() peak=()
  for ((r = 0; r < runs; r++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      [ -z "${fresh[k]:-}" ] || rm -f "${fresh[k]}"
      run_once "${args[@]:${starts[k]}:${lengths[k]}}"
      smaller "$seconds" "${best[k]:-}" && best[k]=$seconds
      [ "$kib" -gt "${peak[k]:-0}" ] && peak[k]=$kib
    done
  done
  ours=${best[0]} theirs=${best[1]}
  for ((k = 0; k < ${#names[@]}; k++)); do
    printf '  %-34s %8.3f s %9d KiB\n' "${names[k]}" "${best[k]}" "${peak[k]}" >&2
  done
}

ratio() { awk -v a="$1" -v b="$2" -v p="${3:-2}" 'BEGIN { printf "%.*f", p, (b > 0 ? a / b : 0) }'; }

# The one table: row, input, ours, peer, ratio ours/peer, target.
table=()
verdicts=0
# line ROW INPUT OURS PEER RATIO TARGET: one line of the table.
line() { printf '| %-50s | %-8s | %13s | %13s | %6s | %-18s |' "$@"; }
# entry INPUT WHAT OURS_CELL PEER_CELL RATIO TARGET_CELL
entry() { table+=("$(line "$2" "$1" "$3" "$4" "$5" "$6")"); }
# mark MET TEXT: the target cell, counting a miss.
mark() {
  if [ "$1" -eq 1 ]; then target_cell="$2 ok"; else
    target_cell="$2 MISSED"
    verdicts=$((verdicts + 1))
  fi
}
# row FILE WHAT OURS THEIRS PEER TARGET: a row of times; TARGET, when given,
# bounds the ratio.
row() {
  local r target_cell=""
  r=$(ratio "$3" "$4")
  if [ -n "$6" ]; then
    mark "$(awk -v r="$r" -v t="$6" 'BEGIN { print (r <= t) }')" "<= $6"
  fi
  entry "$1" "$2 / $5" "$(printf '%.3f s' "$3")" "$(printf '%.3f s' "$4")" "${r}x" "$target_cell"
}
# kib_row FILE WHAT OURS THEIRS PEER LIMIT_KIB: a row of peak memory; LIMIT,
# when given, bounds ours.
kib_row() {
  local target_cell=""
  if [ -n "$6" ]; then mark $(($3 <= $6)) "<= $(($6 / 1024)) MiB"; fi
  entry "$1" "$2 / $5" "$3 KiB" "$4 KiB" "$(ratio "$3" "$4")x" "$target_cell"
}
# size_row FILE WHAT FILE_NAME: the compressed size against the input's.
size_row() {
  local size
  size=$(stat -c %s "$3")
  entry "$1" "size $2 / input" "$size B" "$bytes B" "$(ratio "$size" "$bytes" 3)x" ""
}

# thread_rows KIND COUNT...: the good and fast methods at each thread count
# against the peers at the same count, the decompressors, memory and sizes.
# Leaves KIND.good, .fast, .gz and .lz4 behind for the files rows.
thread_rows() {
  local kind=$1 in="$work/$1" n all label
  shift
  local -a ns=("$@")
  local -A good good_kib pigz pigz_kib gzip_t fast fast_kib zstd zstd_kib lz4_t
  all=${ns[-1]}
  local text_target=0.5
  [ "$kind" != binary ] || text_target=0.3
  echo "== $kind, $size_mib MiB: the thread counts ${ns[*]}" >&2
  for n in "${ns[@]}"; do
    fresh=("$in.good.$n" "$in.pgz" "$in.gz")
    versus "lzrw1 compress -m good -T $n" "$tool" compress -q -f -m good -T "$n" -o "$in.good.$n" "$in" -- \
      "pigz -6 -p $n" pigz -6 -p "$n" -k -f -S .pgz "$in" -- \
      "gzip -6" gzip -6 -k -f "$in"
    good[$n]=${best[0]} pigz[$n]=${best[1]} gzip_t[$n]=${best[2]}
    good_kib[$n]=${peak[0]} pigz_kib[$n]=${peak[1]}
    pigz -d -c "$in.pgz" | cmp - "$in"
    # The same bytes at every count.
    if [ "$n" != 1 ]; then
      cmp "$in.good.1" "$in.good.$n"
      rm -f "$in.good.$n"
    fi
  done
  mv "$in.good.1" "$in.good"
  for n in "${ns[@]}"; do
    fresh=("$in.fast.$n" "$in.zst" "$in.lz4")
    versus "lzrw1 compress -m fast -T $n" "$tool" compress -q -f -m fast -T "$n" -o "$in.fast.$n" "$in" -- \
      "zstd -1 -T$n" zstd -q -1 -T"$n" -f "$in" -o "$in.zst" -- \
      "lz4 -1" lz4 -q -1 -f "$in" "$in.lz4"
    fast[$n]=${best[0]} zstd[$n]=${best[1]} lz4_t[$n]=${best[2]}
    fast_kib[$n]=${peak[0]} zstd_kib[$n]=${peak[1]}
    zstd -q -d -c "$in.zst" | cmp - "$in"
    if [ "$n" != 1 ]; then
      cmp "$in.fast.1" "$in.fast.$n"
      rm -f "$in.fast.$n"
    fi
  done
  mv "$in.fast.1" "$in.fast"
  fresh=("$in.back" "$in.back.gz" "$in.back.pgz")
  versus "lzrw1 decompress (good file)" "$tool" decompress -q -f -o "$in.back" "$in.good" -- \
    "gzip -d" sh -c "gzip -d -c '$in.gz' >'$in.back.gz'" -- \
    "pigz -d" sh -c "pigz -d -c '$in.pgz' >'$in.back.pgz'"
  local d_good=${best[0]} d_gzip=${best[1]} d_pigz=${best[2]}
  cmp "$in" "$in.back"
  cmp "$in" "$in.back.gz"
  cmp "$in" "$in.back.pgz"
  fresh=("$in.back" "$in.back.lz4")
  versus "lzrw1 decompress (fast file)" "$tool" decompress -q -f -o "$in.back" "$in.fast" -- \
    "lz4 -d" lz4 -q -d -f "$in.lz4" "$in.back.lz4"
  local d_fast=$ours d_lz4=$theirs
  cmp "$in" "$in.back"
  cmp "$in" "$in.back.lz4"
  fresh=()

  for n in "${ns[@]}"; do
    label="-T $n"
    [ "$n" != "$cores" ] || label="-T $n (all)"
    row "$kind" "good compress $label" "${good[$n]}" "${pigz[$n]}" "pigz -6 -p $n" ""
    row "$kind" "good compress $label" "${good[$n]}" "${gzip_t[$n]}" "gzip -6" \
      "$([ "$n" != "$all" ] || echo "$text_target")"
    [ "$n" = 1 ] || row "$kind" "good compress $label" "${good[$n]}" "${good[1]}" "-T 1" \
      "$([ "$n" != "$all" ] || echo 0.2)"
  done
  row "$kind" "good decompress" "$d_good" "$d_gzip" "gzip -d" 1.4
  row "$kind" "good decompress" "$d_good" "$d_pigz" "pigz -d" ""
  for n in "${ns[@]}"; do
    label="-T $n"
    [ "$n" != "$cores" ] || label="-T $n (all)"
    row "$kind" "fast compress $label" "${fast[$n]}" "${zstd[$n]}" "zstd -1 -T$n" \
      "$([ "$n" != "$all" ] || echo 0.9)"
    row "$kind" "fast compress $label" "${fast[$n]}" "${lz4_t[$n]}" "lz4 -1" \
      "$(if [ "$n" = 1 ]; then echo 1.2; elif [ "$n" = "$all" ]; then echo 0.9; fi)"
    [ "$n" = 1 ] || row "$kind" "fast compress $label" "${fast[$n]}" "${fast[1]}" "-T 1" ""
  done
  row "$kind" "fast decompress" "$d_fast" "$d_lz4" "lz4 -d" 0.6
  for n in "${ns[@]}"; do
    local limit=""
    [ "$n" != 2 ] || limit=16384
    [ "$n" != 15 ] || limit=65536
    kib_row "$kind" "peak RSS good compress -T $n" "${good_kib[$n]}" "${pigz_kib[$n]}" "pigz -6 -p $n" "$limit"
  done
  for n in "${ns[@]}"; do
    kib_row "$kind" "peak RSS fast compress -T $n" "${fast_kib[$n]}" "${zstd_kib[$n]}" "zstd -1 -T$n" ""
  done
  size_row "$kind" "lzrw1 -m good" "$in.good"
  size_row "$kind" "gzip -6" "$in.gz"
  size_row "$kind" "pigz -6 -p $all" "$in.pgz"
  size_row "$kind" "lzrw1 -m fast" "$in.fast"
  size_row "$kind" "lz4 -1" "$in.lz4"
  size_row "$kind" "zstd -1 -T$all" "$in.zst"
  rm -f "$in.pgz" "$in.zst" "$in.back" "$in.back.gz" "$in.back.pgz" "$in.back.lz4"
}

# file_rows KIND: the rows outside the thread table. Makes the compressed files
# it needs when the threads rows have not.
file_rows() {
  local kind=$1 in="$work/$1" threads
  echo "== $kind, $size_mib MiB: replacing, -T 1 and -T 2, four files, pipes" >&2
  [ -f "$in.fast" ] || "$tool" compress -q -f -m fast -o "$in.fast" "$in"
  [ -f "$in.lz4" ] || lz4 -q -1 -f "$in" "$in.lz4"
  [ -f "$in.good" ] || "$tool" compress -q -f -m good -o "$in.good" "$in"
  [ -f "$in.gz" ] || gzip -6 -k -f "$in"
  "$tool" decompress -q -f -o "$in.back" "$in.fast"
  lz4 -q -d -f "$in.lz4" "$in.back.lz4"
  # Over an existing file ours syncs the new data before the rename, so that a
  # crash cannot cost the old file; lz4 truncates it and writes.
  fresh=()
  versus "lzrw1 decompress -f over a file" "$tool" decompress -q -f -o "$in.back" "$in.fast" -- \
    "lz4 -d -f over a file" lz4 -q -d -f "$in.lz4" "$in.back.lz4"
  row "$kind" "fast decompress, replace" "$ours" "$theirs" "lz4 -d -f" ""
  local -A d_fast_t
  for threads in 1 2; do
    fresh=("$in.back" "$in.back.lz4")
    versus "lzrw1 decompress -T $threads (fast)" "$tool" decompress -q -f -T "$threads" -o "$in.back" "$in.fast" -- \
      "lz4 -d" lz4 -q -d -f "$in.lz4" "$in.back.lz4"
    d_fast_t[$threads]=$ours
    cmp "$in" "$in.back"
    row "$kind" "fast decompress -T $threads" "$ours" "$theirs" "lz4 -d" ""
  done
  fresh=()
  row "$kind" "fast decompress -T 2" "${d_fast_t[2]}" "${d_fast_t[1]}" "-T 1" ""

  # Four good files in one command, -T 2 against -T 1 in turns: the good
  # method is one stream per file, so its files go side by side.
  local four="$work/four" parts=() n four_1="" four_2="" four_kib=0
  mkdir -p "$four"
  split -n 4 -d -a 1 "$in" "$four/orig."
  for n in 0 1 2 3; do
    "$tool" compress -q -f -m good -o "$four/part.$n.lzh" "$four/orig.$n"
    parts+=("$four/part.$n.lzh")
  done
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
  row "$kind" "4 good files decompress -T 2" "$four_2" "$four_1" "-T 1" 0.65
  local target_cell
  mark $((four_kib <= 16384)) "<= 16 MiB"
  entry "$kind" "peak RSS 4 good files decompress -T 2" "$four_kib KiB" "" "" "$target_cell"

  # Pipes: the input from cat, the output to standard output.
  local p_c_fast p_c_lz4 p_d_fast p_d_lz4 p_d_good p_d_gzip p_c_good p_c_gzip saved_runs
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
  row "$kind" "pipe compress -m fast" "$p_c_fast" "$p_c_lz4" "lz4 -1 -c" ""
  row "$kind" "pipe decompress -c fast" "$p_d_fast" "$p_d_lz4" "lz4 -d -c" ""
  row "$kind" "pipe compress -m good" "$p_c_good" "$p_c_gzip" "gzip -6 -c" ""
  row "$kind" "pipe decompress -c good" "$p_d_good" "$p_d_gzip" "gzip -d -c" ""
}

for kind in "${kinds[@]}"; do
  if [ "$want_threads" = 1 ]; then
    if [ "$kind" != text ]; then
      thread_rows "$kind" "${counts[@]}"
    elif [ "$want_files" = 1 ]; then
      # The generated text's rows that the table holds for the other inputs.
      few=(1)
      [ "$cores" -lt 2 ] || few+=(2)
      [ "$cores" -le 2 ] || few+=("$cores")
      thread_rows "$kind" "${few[@]}"
    fi
  fi
  [ "$want_files" = 0 ] || file_rows "$kind"
  rm -f "$work/$kind".*
done

if [ "$want_memory" = 1 ]; then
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
    local label=$1 f peaks=() target_cell
    shift
    for f in tiny small big; do
      measure "$label, $f" "${@//FILE/$work/$f}"
      peaks+=("$peak_kib")
    done
    mark $((peaks[0] <= 16384)) "<= 16 MiB"
    entry text "peak RSS $label, 1 KiB file" "${peaks[0]} KiB" "" "" "$target_cell"
    mark $((peaks[2] - peaks[1] <= 1024 && peaks[2] <= 16384 && peaks[1] <= 16384)) "<= +1 MiB, 16 MiB"
    entry text "peak RSS $label, $big_mib MiB / 32 MiB file" "${peaks[2]} KiB" "${peaks[1]} KiB" \
      "$(ratio "${peaks[2]}" "${peaks[1]}")x" "$target_cell"
  }
  for threads in 1 2; do
    flat "decompress -T $threads" "$tool" decompress -q -f -T "$threads" -o FILE.back FILE.fast
    rm -f "$work"/*.back
    flat "decompress -c -T $threads" sh -c "'$tool' decompress -q -c -T $threads 'FILE.fast' >/dev/null"
  done
fi

echo
header=$(line row input ours peer ratio target)
echo "$header"
echo "${header//[^|]/-}"
for text in "${table[@]}"; do echo "$text"; done
exit $((verdicts > 0))
