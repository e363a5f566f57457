#!/usr/bin/env bash
# The Linux INI writer against Windows' own WritePrivateProfileStringW (Wine's):
# profile-write and profile-write.exe set the same entry in copies of the same
# file, and a reader must then get the same from both: the encoding, the
# sections and entries in order with their values, which writes failed, which
# files exist. The layout may differ (Wine rewrites the whole file tidied).
#   wine_profile_diff.sh LINUX_PROFILE_WRITE WINDOWS_PROFILE_WRITE WINE_RUN PREFIX
set -uo pipefail
export LC_ALL=C
linux=${1:?} windows=${2:?} wine_run=${3:?} prefix=${4:?}
[ -x "$linux" ] || { echo "skipped: no Linux profile-write at $linux (build the release preset)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/profile-wine-diff.XXXXXX")
bash "$wine_run" --start "$prefix"
export WINE_KEEP_SERVER=1
trap 'bash "$wine_run" --end "$prefix"; rm -rf "$work"' EXIT
cd "$work" || exit 1

# What a reader of the file gets: its encoding, then per line "[section]" or
# "key=value" (names folded to lower case, blanks around them dropped), in
# order, without comments, blank lines and line ends.
reader_view() {
  [ -e "$1" ] || { echo "no file"; return; }
  local encoding=bytes text
  case "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" in
    efbbbf) encoding=utf-8 ;;
    fffe*) encoding=utf-16le ;;
    feff*) encoding=utf-16be ;;
  esac
  echo "encoding $encoding"
  case $encoding in
    bytes) text=$(cat "$1") ;;
    utf-8) text=$(tail -c +4 "$1") ;;
    *) text=$(tail -c +3 "$1" | iconv -f "$encoding" -t utf-8) ;;
  esac
  printf '%s\n' "$text" | tr -d '\r' | awk '
    { sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
    /^$/ || /^;/ { next }
    /^\[/ { name = substr($0, 2); sub(/\].*/, "", name); gsub(/^[ \t]+|[ \t]+$/, "", name)
            print "[" tolower(name) "]"; next }
    { i = index($0, "="); if (i == 0) { print tolower($0); next }
      key = substr($0, 1, i - 1); value = substr($0, i + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", key); gsub(/^[ \t]+|[ \t]+$/, "", value)
      print tolower(key) "=" value }'
}

failures=0
n=0
# case NAME CONTENT(printf format, or "-" for no file, "!" for no folder)
# SECTION KEY VALUE
check() {
  local name=$1 content=$2 section=$3 key=$4 value=$5
  n=$((n + 1))
  local file=f$n.ini
  rm -rf L W && mkdir L W
  for side in L W; do
    case "$content" in
      -) ;;
      !) file=missing/f$n.ini ;;
      *) printf "$content" >"$side/f$n.ini" ;;
    esac
  done
  "$linux" "L/$file" "$section" "$key" "$value" >/dev/null 2>&1
  local a_status=$?
  timeout 120 bash "$wine_run" "$prefix" "$windows" "W\\${file//\//\\}" "$section" "$key" "$value" \
    >/dev/null 2>&1
  local b_status=$?
  local a b
  a=$(echo "status $((a_status != 0))"; reader_view "L/$file"; ls L)
  b=$(echo "status $((b_status != 0))"; reader_view "W/$file"; ls W)
  if [ "$a" = "$b" ]; then
    local layout=""
    [ -e "L/$file" ] && ! cmp -s "L/$file" "W/$file" && layout=" (layout differs)"
    echo "same: $name$layout"
  else
    echo "FAIL: $name (< Linux, > Wine)"
    diff <(echo "$a") <(echo "$b") | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

check "no file" - drivers midi1 vqddrv00.dll
check "empty file" "" drivers midi1 vqddrv00.dll
check "CRLF, other key" "[boot]\r\nshell=explorer.exe\r\n[drivers]\r\nwave=mmsystem.dll\r\n" drivers midi1 vqddrv00.dll
check "LF, key replaced" "[boot]\nshell=explorer.exe\n[drivers]\nmidi1=old.drv\ntimer=timer.drv\n" drivers midi1 vqddrv00.dll
check "no final newline" "[drivers]\ntimer=timer.drv" drivers midi1 vqddrv00.dll
check "no such section" "[boot]\nshell=explorer.exe\n" drivers midi1 vqddrv00.dll
check "section in other case" "[DRIVERS]\nwave=x.dll\n" drivers midi1 vqddrv00.dll
check "key in other case" "[drivers]\nMIDI1=old.drv\n" drivers midi1 vqddrv00.dll
check "spaces around =" "[drivers]\nmidi1 = old.drv\nwave = y.dll\n" drivers midi1 vqddrv00.dll
check "key twice" "[drivers]\nmidi1=first\nmidi1=second\n" drivers midi1 vqddrv00.dll
check "section twice" "[drivers]\nwave=a\n[boot]\nx=1\n[drivers]\nmidi1=second\n" drivers midi1 vqddrv00.dll
check "comments" "; top\n[drivers]\n;midi1=commented\nwave=a ; trailing\n" drivers midi1 vqddrv00.dll
check "blank lines" "\n\n[boot]\n\nshell=x\n\n\n[drivers]\n\nwave=a\n\n\n[mci]\nx=1\n" drivers midi1 vqddrv00.dll
check "UTF-8 BOM" "\xef\xbb\xbf[drivers]\nwave=a\n" drivers midi1 vqddrv00.dll
check "UTF-16LE BOM" "\xff\xfe[\0d\0r\0i\0v\0e\0r\0s\0]\0\r\0\n\0w\0a\0v\0e\0=\0a\0\r\0\n\0" drivers midi1 vqddrv00.dll
check "UTF-16LE BOM, new section" "\xff\xfe[\0b\0o\0o\0t\0]\0\r\0\n\0" drivers midi1 vqddrv00.dll
check "missing folder" ! drivers midi1 vqddrv00.dll
check "value already there" "[drivers]\r\nmidi1=vqddrv00.dll\r\n" drivers midi1 vqddrv00.dll
check "blanks in brackets" "[ drivers ]\nwave=a\n" drivers midi1 vqddrv00.dll
check "last line is the section" "[boot]\nx=1\n[drivers]" drivers midi1 vqddrv00.dll
check "bare key" "[drivers]\nmidi1\nwave=a\n" drivers midi1 vqddrv00.dll
check "blanks around arguments" "[drivers]\nmidi1=old\n" " drivers " " midi1 " " vqddrv00.dll "
check "empty value" "[drivers]\nmidi1=old\n" drivers midi1 ""
check "value with = and ;" "[drivers]\n" drivers midi1 "a=b;c"
check "text before any section" "stray=1\n[drivers]\nwave=a\n" drivers midi1 vqddrv00.dll

check "Korean value, plain file" "[drivers]\n" drivers midi1 "설치 드라이버"
check "Korean value, UTF-16LE file" "\xff\xfe[\0d\0r\0i\0v\0e\0r\0s\0]\0\r\0\n\0" drivers midi1 "설치 드라이버"

# Devices and an empty name: refused on both, for the same reason.
refusal() {  # the reason after the file name, and the exit status
  local out status
  out=$("$@" drivers midi1 vqddrv00.dll 2>&1)
  status=$?
  printf '%s status %s\n' "$(tr -d '\r' <<<"${out##*: }")" "$status"
}
for pair in "/dev/null NUL" "/dev/null CON" "'' ''"; do
  eval "set -- $pair"
  a=$(refusal "$linux" "$1")
  b=$(refusal timeout 120 bash "$wine_run" "$prefix" "$windows" "$2")
  n=$((n + 1))
  if [ "$a" = "$b" ]; then
    echo "same: '$1' and '$2' refused: $a"
  else
    echo "FAIL: '$1' and '$2': Linux '$a', Wine '$b'"
    failures=$((failures + 1))
  fi
done

echo "$n cases, $failures differ"
[ $failures = 0 ]
