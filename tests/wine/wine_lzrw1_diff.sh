#!/usr/bin/env bash
# lzrw1.exe under Wine against the Linux lzrw1: the same files from the same
# inputs in every mode, each restores the other's, and both answer the same
# bad inputs with the same messages and exit codes.
#   wine_lzrw1_diff.sh LINUX_LZRW1 WINDOWS_LZRW1 WINE_RUN PREFIX
set -uo pipefail
export LC_ALL=C
linux=${1:?} windows=${2:?} wine_run=${3:?} prefix=${4:?}
[ -x "$linux" ] || { echo "skipped: no Linux lzrw1 at $linux (build the release preset)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lzrw1-wine-diff.XXXXXX")
bash "$wine_run" --start "$prefix"
export WINE_KEEP_SERVER=1
trap 'bash "$wine_run" --end "$prefix"; rm -rf "$work"' EXIT
cd "$work" || exit 1
# Windows ends text lines with CR LF; the texts themselves must match.
win() { timeout 120 bash "$wine_run" "$prefix" "$windows" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Inputs: empty, one byte, text, pseudo-random bytes, long runs, and a mixture
# of several blocks.
: >empty
printf 'x' >one
seq 1 12000 | sed 's/^/driver line /' >text
awk 'BEGIN { x = 7; for (i = 0; i < 70000; i++) { x = (x * 1103515245 + 12345) % 2147483648;
       printf "%c", int(x / 65536) % 256 } }' >random
{ head -c 40000 /dev/zero; head -c 30000 /dev/zero | tr '\0' 'R'; } >runs
{ cat text random runs; } >mixed

for input in empty one text random runs mixed; do
  for mode in good fast auto; do
    "$linux" compress -q -m $mode $input -o $input.$mode.linux
    win compress -q -m $mode $input -o $input.$mode.windows
    cmp -s $input.$mode.linux $input.$mode.windows || fail "compress -m $mode $input differs"
    win decompress -q $input.$mode.linux -o $input.$mode.by-windows
    "$linux" decompress -q $input.$mode.windows -o $input.$mode.by-linux
    cmp -s $input $input.$mode.by-windows || fail "lzrw1.exe does not restore Linux's $input.$mode"
    cmp -s $input $input.$mode.by-linux || fail "lzrw1 does not restore lzrw1.exe's $input.$mode"
  done
  for command in info test advise; do
    a=$("$linux" $command $input.good.linux 2>&1; echo "status $?")
    b=$(win $command $input.good.linux; echo "status $?")
    [ "$a" = "$b" ] || fail "$command $input: Linux '$a', Windows '$b'"
  done
done

# Names are UTF-8 on both sides, whatever Windows' code page.
win compress -q -m fast text -o "설치 데이터.lzrw" >/dev/null
cmp -s text.fast.linux "설치 데이터.lzrw" || fail "lzrw1.exe with a Korean output name"
win decompress -q "설치 데이터.lzrw" -o "설치 원본" >/dev/null
cmp -s text "설치 원본" || fail "lzrw1.exe with a Korean input name"

# A path beginning with "/" is a path, not a Windows-style option.
win compress -q -m fast "$work/text" -o slash.lzrw >/dev/null
cmp -s text.fast.linux slash.lzrw || fail "lzrw1.exe compress /path: $(win compress -q "$work/text" -o x)"
win decompress -q -c "$work/slash.lzrw" >slash.back
cmp -s text slash.back || fail "lzrw1.exe decompress -c /path"

# Names of up to 255 characters, new and replaced: the temporary name beside
# them is cut to fit.
long=$(printf 'n%.0s' $(seq 1 251))
for kind in Latin Korean; do
  # 255 characters, and 255 bytes of UTF-8 with 251 characters.
  name="$long.lzh"
  [ $kind = Korean ] && name="${long:0:100}설치${long:0:149}"
  for round in new replaced; do
    win compress -q -f -m fast text -o "$name" >/dev/null
    cmp -s text.fast.linux "$name" || fail "lzrw1.exe with a long $kind name ($round)"
  done
  "$linux" compress -q -f -m fast text -o "$name" && cmp -s text.fast.linux "$name" ||
    fail "lzrw1 with a long $kind name"
  rm -f "$name"
done

# Data sets made in and extracted to new folders with Korean names.
mkdir -p payload.k
for n in 1 2 3 4 5; do head -c $((n * 1000)) text >payload.k/$n; done
win dataset make -q "새 폴더/설치 세트" payload.k/1 payload.k/2 payload.k/3 payload.k/4 payload.k/5 >/dev/null
"$linux" dataset check -q "새 폴더/설치 세트" || fail "lzrw1.exe dataset make into a new Korean folder"
win dataset extract "새 폴더/설치 세트" "드라이버/파일" >/dev/null
for n in 1 2 3 4 5; do
  set -- Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl
  shift $((n - 1))
  cmp -s payload.k/$n "드라이버/파일/$1" || fail "lzrw1.exe dataset extract into a new Korean folder: $1"
done

# Standard output that is the input itself (appended to), --rm or not: refused
# on both with the same words, the input kept whole.
for side in linux windows; do cp text "self.$side"; done
a=$("$linux" compress -q --rm -c self.linux 2>&1 >>self.linux; echo "status $?")
# (win would make standard output its pipe.)
b=$(timeout 120 bash "$wine_run" "$prefix" "$windows" compress -q --rm -c self.windows 2>&1 >>self.windows |
  tr -d '\r'; echo "status ${PIPESTATUS[0]}")
[ "$a" = "${b//self.windows/self.linux}" ] && [ "${a##*status }" = 1 ] ||
  fail "-c into its own input: Linux '$a', Windows '$b'"
cmp -s text self.linux && cmp -s text self.windows || fail "-c into its own input: the input changed"

# --rm on a write-protected (read-only) input: kept on both, with the reason.
for side in linux windows; do
  cp text "ro.$side" && chmod a-w "ro.$side"
done
a=$("$linux" compress -q --rm ro.linux 2>&1; echo "status $?")
b=$(win compress -q --rm ro.windows; echo "status $?")
[ "$a" = "${b//ro.windows/ro.linux}" ] || fail "--rm on a read-only input: Linux '$a', Windows '$b'"
[ -e ro.linux ] && [ -e ro.windows ] && cmp -s ro.linux.lzh ro.windows.lzh ||
  fail "--rm on a read-only input: input removed or outputs differ"

# Standard input and output: from a pipe to a file and from a pipe to a pipe
# ("-" and -c), the binary streams passed through untouched.
winio() { timeout 120 bash "$wine_run" "$prefix" "$windows" "$@" 2>/dev/null; }
"$linux" compress -q -m fast -c - <text >piped.linux
winio compress -q -m fast -c - <text >piped.windows
cmp -s piped.linux piped.windows || fail "compress from standard input to standard output differs"
winio decompress -q -c - <piped.linux | cmp -s text - || fail "lzrw1.exe decompress from a pipe to a pipe"
winio compress -q -m good - -o piped.good.windows <random
cmp -s random.good.linux piped.good.windows || fail "compress from standard input to a file differs"

# Ctrl-C while standard input is spooled removes the spool: Wine turns
# SIGINT into the console's Ctrl-C event.
spools() { ls "$prefix"/drive_c/users/*/Temp/lzrw1-stdin.* 2>/dev/null; }
mkfifo slow-input
bash "$wine_run" "$prefix" "$windows" compress -q -c - <slow-input >/dev/null 2>&1 &
runner=$!
exec 7>slow-input
printf 'some input' >&7
for _ in $(seq 1 100); do [ -n "$(spools)" ] && break; sleep 0.2; done
program=$(pgrep -P "$runner" | head -1)
if [ -z "$(spools)" ] || [ -z "$program" ]; then
  fail "no spool of standard input to interrupt"
else
  kill -INT "$program"
  for _ in $(seq 1 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
  [ -z "$(spools)" ] || fail "Ctrl-C left the spool $(spools)"
fi
exec 7>&-
wait "$runner"

# Several files at once, each to the name beside it.
mkdir several.linux several.windows
for d in several.linux several.windows; do cp text random "$d"/; done
(cd several.linux && "$linux" compress -q -m fast text random)
(cd several.windows && winio compress -q -m fast text random)
for f in text.lzrw random.lzrw; do
  cmp -s several.linux/$f several.windows/$f || fail "compress of several files: $f differs"
done

# Data sets: the same files and digests from both, each checks the other's.
mkdir payload
cp text payload/1 && cp one payload/2 && cp random payload/3 && cp runs payload/4 && cp empty payload/5
for side in linux windows; do mkdir "set.$side"; done
(cd set.linux && "$linux" dataset make set ../payload/{1,2,3,4,5})
(cd set.windows && winio dataset make set ../payload/{1,2,3,4,5})
diff -r set.linux/set set.windows/set >/dev/null || fail "dataset make differs"
a=$(cd set.windows && "$linux" dataset check set 2>&1; echo "status $?")
b=$(cd set.linux && win dataset check set; echo "status $?")
[ "$a" = "$b" ] || fail "dataset check: Linux '$a', Windows '$b'"
printf 'X' | dd of=set.linux/set/data.3 bs=1 seek=100 conv=notrunc 2>/dev/null
a=$(cd set.linux && "$linux" dataset check set 2>&1; echo "status $?")
b=$(cd set.linux && win dataset check set; echo "status $?")
[ "$a" = "$b" ] || fail "dataset check of a damaged set: Linux '$a', Windows '$b'"

# Bad inputs: what each says and how it ends must match.
cp text.fast.linux cut.lzrw && truncate -s 5000 cut.lzrw
cp text.good.linux cut.lzh && truncate -s 3000 cut.lzh
printf 'LZ' >short
cp text.fast.linux badsize.lzrw && printf '\x10\x00\x00\x00' | dd of=badsize.lzrw bs=1 seek=4 conv=notrunc 2>/dev/null
mkdir folder
cp text exists
cases=(
  "decompress missing.lzrw -o out1"
  "decompress text -o out2"
  "decompress short -o out3"
  "decompress cut.lzrw -o out4"
  "decompress cut.lzh -o out5"
  "decompress badsize.lzrw -o out6"
  "decompress folder -o out7"
  "decompress text.fast.linux -o exists"
  "decompress text.fast.linux -o nofolder/out8"
  "compress missing -o out9"
  "compress -m slow text -o out10"
  "compress text -o text"
  "compress -x text"
  "compress -T -1 text"
  "decompress -f text.fast.linux -o folder"
  "test cut.lzrw text.fast.linux cut.lzh"
  "test cut.lzrw"
  "test short"
  "info text"
  "info missing"
  "advise missing"
  "frobnicate text"
  "compress -o out11 text random"
  "dataset check missing"
  "dataset"
  # The peers' cases (tools_lzrw1_peers.sh). Not here: --help >/dev/full
  # (Windows has no full device), the overwrite question and one Ctrl-D
  # (Wine gives the tool no terminal), links at the output (the Windows
  # tests skip symbolic links) and the umask.
  "-0 text"
  "-10 text"
  "-q folder"
  "-dq text"
  "-t -f -k -c -d text.fast.linux"
  "-d -t text.good.linux"
  "-l text.fast.linux text.good.linux"
  "-l text"
  "-dcf one"
  "-S .x -d text"
  "-d folder/.lzh"
)
for c in "${cases[@]}"; do
  # Each side starts from the same folder contents.
  a=$("$linux" $c 2>&1; echo "status $?")
  rm -f out? text.lzh
  b=$(win $c; echo "status $?")
  rm -f out? text.lzh
  if [ "$a" = "$b" ]; then
    echo "same: lzrw1 $c -> ${a##*status }"
  else
    fail "lzrw1 $c"
    diff <(echo "$a") <(echo "$b") | sed 's/^/    /'
  fi
done
cmp -s text exists || fail "a refused output was changed"
ls ./*.tmp ./.??* 2>/dev/null && fail "temporary files left behind"

[ $failures = 0 ] && echo "lzrw1.exe and lzrw1 agree" && exit 0
exit 1
