#!/usr/bin/env bash
# Makes a demo data set, data.1 to data.5, from payloads generated here:
#   make_demo.sh LZRW1_TOOL OUTDIR
# Odd files are compressed with the good method (LZH), even ones with the fast
# method (LZRW1/KH). Each file is then restored and compared with its payload.
# The payloads stay in OUTDIR/payload/ for later comparison.
set -euo pipefail
export LC_ALL=C

tool=${1:?usage: make_demo.sh LZRW1_TOOL OUTDIR}
out=${2:?usage: make_demo.sh LZRW1_TOOL OUTDIR}
mkdir -p "$out/payload"
payload="$out/payload"

# Deterministic stand-ins for the five driver files: text, pseudo-random
# bytes, a sampled wave table, long runs, and a mixture; several blocks each.
{ printf 'MZ'; seq 1 9000 | sed 's/^/T-KM50 control panel resource line /'; } >"$payload/1"
awk 'BEGIN { x = 12345; for (i = 0; i < 90000; i++) { x = (x * 1103515245 + 12345) % 2147483648;
       printf "%c", 1 + int(x / 65536) % 200 } }' >"$payload/2"
awk 'BEGIN { for (i = 0; i < 70000; i++) printf "%c", 128 + int(100 * sin(i / 20)) }' >"$payload/3"
{ head -c 50000 /dev/zero | tr '\0' 'A'; seq 1 3000; head -c 40000 /dev/zero | tr '\0' '\377'; } \
  >"$payload/4"
{ cat "$payload/1" "$payload/3"; head -c 5000 "$payload/2"; } >"$payload/5"

for n in 1 2 3 4 5; do
  if ((n % 2)); then mode=good; else mode=fast; fi
  "$tool" compress -q -f -m "$mode" "$payload/$n" "$out/data.$n"
  "$tool" decompress -q -f "$out/data.$n" "$payload/$n.restored"
  cmp "$payload/$n" "$payload/$n.restored"
  rm -f "$payload/$n.restored"
  printf 'data.%d  %-4s  %7d -> %7d bytes, restored and compared\n' "$n" "$mode" \
    "$(wc -c <"$payload/$n")" "$(wc -c <"$out/data.$n")" >&2
done
