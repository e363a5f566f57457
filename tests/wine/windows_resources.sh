#!/usr/bin/env bash
# Reads the resources back from the built Windows programs, as Windows finds
# them: the manifest (RT_MANIFEST 1) and the version information.
#   windows_resources.sh WINDRES VERSION SETUP.exe LZRW1.exe PROFILE-WRITE.exe
# Runs on any build, the 32-bit one too: it reads the files, never runs them.
set -euo pipefail
windres=${1:?usage: windows_resources.sh WINDRES VERSION SETUP LZRW1 PROFILE-WRITE}
version=${2:?}
shift 2
[ $# -eq 3 ] || { echo "usage: windows_resources.sh WINDRES VERSION SETUP LZRW1 PROFILE-WRITE" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL ($exe): $*" >&2
  failures=$((failures + 1))
}

# The resource script windres makes of an .exe, and from it the manifest's
# text: its string lines with the quoting undone.
decompile() { "$windres" -J coff -O rc -i "$1" >"$work/rc"; }
manifest_text() {
  awk '/^1 24 /{on=1; next} on && /^END/{exit} on' "$work/rc" |
    sed -n 's/^ *"\(.*\)"$/\1/p' | sed 's/""/"/g; s/\\n$//'
}
# The value of one manifest element or attribute, namespaces aside.
xpath() { xmllint --xpath "string(//*[local-name()='$1']$2)" "$work/manifest.xml" 2>/dev/null || true; }
version_value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"$/\1/p" "$work/rc"; }

IFS=. read -r major minor patch <<<"$version"
win10="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
for exe in "$@"; do
  name=$(basename "$exe" .exe)
  decompile "$exe"
  [ "$(grep -c '^1 24 ' "$work/rc")" -eq 1 ] || fail "not exactly one manifest with id 1"
  [ "$(grep -c ' 24 ' "$work/rc")" -eq 1 ] || fail "more than one manifest"
  manifest_text >"$work/manifest.xml"
  xmllint --noout "$work/manifest.xml" 2>/dev/null || fail "the manifest is not well-formed XML"
  grep -qF "supportedOS Id=\"$win10\"" "$work/manifest.xml" || fail "no supportedOS for Windows 10 and 11"
  case $name in
    Setup)
      expect=(requestedExecutionLevel /@level requireAdministrator
        dpiAware "" true
        dpiAwareness "" PerMonitorV2
        assemblyIdentity "[@name='Microsoft.Windows.Common-Controls']/@version" 6.0.0.0)
      description="KORVEX Soft MIDI Setup"
      ;;
    *)
      expect=(requestedExecutionLevel /@level asInvoker
        activeCodePage "" UTF-8
        longPathAware "" true)
      description=
      ;;
  esac
  for ((i = 0; i < ${#expect[@]}; i += 3)); do
    got=$(xpath "${expect[i]}" "${expect[i + 1]}")
    [ "$got" = "${expect[i + 2]}" ] || fail "${expect[i]}${expect[i + 1]} is \"$got\", not \"${expect[i + 2]}\""
  done

  grep -q '^1 VERSIONINFO' "$work/rc" || fail "no VERSIONINFO"
  for field in FILEVERSION PRODUCTVERSION; do
    grep -qx " $field $major, $minor, $patch, 0" "$work/rc" || fail "$field is not $major, $minor, $patch, 0"
  done
  grep -q 'BLOCK "040904B0"' "$work/rc" || fail "no U.S. English Unicode string table"
  for pair in "ProductName=lzrw1" "FileVersion=$version" "ProductVersion=$version" \
    "OriginalFilename=$name.exe" "InternalName=$name"; do
    [ "$(version_value "${pair%%=*}")" = "${pair#*=}" ] || fail "${pair%%=*} is \"$(version_value "${pair%%=*}")\""
  done
  for key in FileDescription LegalCopyright CompanyName; do
    [ -n "$(version_value "$key")" ] || fail "no $key"
  done
  [ -z "$description" ] || [ "$(version_value FileDescription)" = "$description" ] ||
    fail "FileDescription is \"$(version_value FileDescription)\""
done
[ "$failures" -eq 0 ] || exit 1
echo "manifests and version information: ok ($*)"
