#!/usr/bin/env bash
# The programs as an administrator gets them: unpacked from the ZIP and run
# under Wine, in a Wine folder of this test's own (WINEARCH picks its kind):
# lzrw1.exe gives its version and the Linux tool's bytes both ways,
# profile-write.exe writes an entry, and Setup.exe installs a data set
# unattended, with its log.
#   wine_shipped.sh ZIP LINUX_LZRW1 PREFIX
set -euo pipefail
export LC_ALL=C.UTF-8
zip=${1:?usage: wine_shipped.sh ZIP LINUX_LZRW1 PREFIX}
linux=$(realpath "${2:?}")
prefix=$(realpath -m "${3:?}")
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$root/scripts/wine_run.sh"
[ -f "$zip" ] || { echo "no package $zip" >&2; exit 1; }
[ -x "$linux" ] || { echo "no Linux lzrw1 at $linux" >&2; exit 1; }

bash "$wine_run" --start "$prefix"
export WINE_KEEP_SERVER=1
home="$prefix/drive_c/shipped"
trap 'cd /; rm -rf "$home"; bash "$wine_run" --end "$prefix"' EXIT
rm -rf "$home"
mkdir -p "$home"
cmake -E chdir "$home" cmake -E tar xf "$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")"
programs=$(find "$home" -name lzrw1.exe -printf '%h\n')
[ -n "$programs" ] || { echo "no lzrw1.exe in $zip" >&2; exit 1; }

failures=0
fail() {
  echo "FAIL ($(basename "$zip")): $*" >&2
  failures=$((failures + 1))
}
win() { timeout 120 bash "$wine_run" "$prefix" "$@"; }

version=$(win "$programs/lzrw1.exe" -V </dev/null 2>&1 | tr -d '\r') || fail "lzrw1.exe -V: $version"
[ "$version" = "$("$linux" -V)" ] || fail "lzrw1.exe -V says \"$version\""

cd "$home"
seq 1 40000 >sample
for method in good fast; do
  "$linux" compress -q -m "$method" -c sample >"linux.$method"
  win "$programs/lzrw1.exe" compress -q -m "$method" -c sample </dev/null >"windows.$method" ||
    fail "lzrw1.exe compress -m $method"
  cmp -s "linux.$method" "windows.$method" || fail "lzrw1.exe -m $method writes other bytes"
  win "$programs/lzrw1.exe" decompress -q -c "linux.$method" </dev/null >"back.$method" ||
    fail "lzrw1.exe decompress ($method)"
  cmp -s sample "back.$method" || fail "lzrw1.exe decompresses ($method) to other bytes"
done

win "$programs/profile-write.exe" 'C:\shipped\test.ini' drivers midi1 vqddrv00.dll </dev/null ||
  fail "profile-write.exe failed"
tr -d '\r' <test.ini | grep -qx 'midi1=vqddrv00.dll' || fail "profile-write.exe wrote no entry"

# Setup, unattended, on the demo set beside it.
system=$(bash "$wine_run" --system-folder "$prefix" "$programs/Setup.exe")
ini="$prefix/drive_c/windows/system.ini"
names=(Vqdctl.exe Vqddrv00.dll Vqdmod00.dll Vqdswp00.dll Vqdwav00.tbl)
for f in "${names[@]}"; do rm -f "$system/$f"; done
sed -i '/^midi1=\|^wave1=/d' "$ini" 2>/dev/null || true
bash "$root/scripts/make_demo.sh" "$linux" "$home/data" >/dev/null 2>&1
cp "$home/data"/data.? "$home/data/SHA256SUMS" "$programs/"
status=0
(cd "$programs" && win Setup.exe /VERYSILENT /SUPPRESSMSGBOXES '/LOG=C:\shipped\setup.log') \
  </dev/null >/dev/null 2>&1 || status=$?
[ "$status" = 0 ] || fail "Setup.exe /VERYSILENT ended with status $status"
for n in 1 2 3 4 5; do
  cmp -s "$home/data/payload/$n" "$system/${names[n - 1]}" || fail "${names[n - 1]} not installed"
done
grep -qi '^wave1=vqddrv00.dll' "$ini" || fail "System.ini has no wave1 key"
[ -f setup.log ] || fail "Setup.exe wrote no log"
[ -f setup.log ] && { grep -c 'Installed ' setup.log | grep -qx 5 || fail "the log names no five files"; }

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$zip") under Wine ($(sed -n 's/^#arch=//p' "$prefix/system.reg") folder)"
