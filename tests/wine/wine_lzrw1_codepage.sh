#!/usr/bin/env bash
# lzrw1.exe built without the manifest's UTF-8 code page, as Windows 7 to
# 10 1809 run it: names outside the system code page still reach it whole,
# since it takes its arguments as UTF-16.
#   wine_lzrw1_codepage.sh LEGACY_LZRW1 WINE_RUN PREFIX
set -uo pipefail
export LC_ALL=C
windows=${1:?} wine_run=${2:?} prefix=${3:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/lzrw1-wine-codepage.XXXXXX")
bash "$wine_run" --start "$prefix"
export WINE_KEEP_SERVER=1
trap 'bash "$wine_run" --end "$prefix"; rm -rf "$work"' EXIT
cd "$work" || exit 1
win() { timeout 120 bash "$wine_run" "$prefix" "$windows" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

seq 1 5000 | sed 's/^/driver line /' >'원본'
win compress -q -m fast '원본' -o '출력.lzrw' || fail "compress to 출력.lzrw"
[ -s '출력.lzrw' ] || fail "출력.lzrw was not written: $(ls)"
out=$(win decompress -q -c '출력.lzrw' >'복원'; echo "status $?")
[ "$out" == "status 0" ] && cmp -s '원본' '복원' || fail "decompress -c 출력.lzrw: $out"
out=$(win info '출력.lzrw')
[[ "$out" == *"stored size: $(stat -c %s '원본')"* ]] || fail "info 출력.lzrw: $out"
# Suffixes match in any case, as Windows matches names.
cp '출력.lzrw' B.LZRW
out=$(win decompress -q B.LZRW; echo "status $?")
[ "$out" == "status 0" ] && cmp -s B '원본' || fail "decompress B.LZRW: $out, $(ls)"
out=$(win compress --no-progress B.LZRW; echo "status $?")
[[ "$out" == *"B.LZRW: already has .LZRW suffix -- unchanged"*"status 2" ]] || fail "compress B.LZRW: $out"
# A data set under a \\?\ name: Windows does not turn "/" into "\" there.
mkdir payload
for i in 1 2 3 4 5; do seq "$i" 3000 >"payload/$i"; done
long='\\?\Z:'$(printf '%s' "$work" | tr / '\\')'\세트'
out=$(win dataset make -q "$long" payload/1 payload/2 payload/3 payload/4 payload/5; echo "status $?")
[ "$out" == "status 0" ] && [ -s '세트/data.5' ] && [ -s '세트/SHA256SUMS' ] ||
  fail "dataset make $long: $out, $(ls)"
out=$(win dataset check -q "$long"; echo "status $?")
[ "$out" == "status 0" ] || fail "dataset check $long: $out"
[ "$failures" -eq 0 ] || exit 1
echo "lzrw1 without the UTF-8 code page opens 출력.lzrw"
