#!/usr/bin/env bash
# Makes a demo data set, data.1 to data.5 with SHA256SUMS and MANIFEST, from
# payloads generated here:
#   make_demo.sh LZRW1_TOOL OUTDIR
# "lzrw1 dataset make" lets the advisor choose each file's method (the
# payloads are made so that both methods occur), then the set is checked and
# extracted and every restored file compared with its payload. The payloads
# stay in OUTDIR/payload/ for later comparison.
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

"$tool" dataset make -q -v -f "$out" "$payload"/{1,2,3,4,5}
"$tool" dataset check -q "$out"
restored=$(mktemp -d "$payload/restored.XXXXXX")
"$tool" dataset extract "$out" "$restored"
n=1
for name in Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl; do
  cmp "$payload/$n" "$restored/$name"
  n=$((n + 1))
done
rm -rf "$restored"
echo "data set in $out: made, checked, extracted and compared" >&2
