#!/usr/bin/env bash
# Builds the Windows programs (presets win64 and win32, mingw-w64), runs the
# win64 suites under Wine (this machine cannot run 32-bit Windows programs, so
# win32 is built and packaged only), makes both ZIP packages and checks that
# every program needs only DLLs that ship with Windows. Needs the Linux
# release tools, which the Wine tests compare with; builds them if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

echo "== release: the Linux tools the Windows ones are compared with" >&2
cmake --preset release >/dev/null
cmake --build --preset release --target lzrw1 profile-write

# The DLLs any Windows has; a program that imports anything else would not
# start on a machine without that DLL.
system_dlls="kernel32.dll msvcrt.dll user32.dll gdi32.dll advapi32.dll shell32.dll bcrypt.dll"

check_package() {  # preset, objdump of its target
  local build=build/$1 objdump=$2 zip listing
  zip=$(ls -t "$build"/lzrw1-*.zip | head -1)
  listing=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort)
  [ "$listing" = "$(printf '%s\n' README.txt Setup.exe lzrw1.exe profile-write.exe)" ] || {
    echo "$zip holds:"$'\n'"$listing" >&2
    return 1
  }
  for exe in "$build"/installer/Setup.exe "$build"/tools/lzrw1.exe "$build"/tools/profile-write.exe; do
    for dll in $("$objdump" -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
      case " $system_dlls " in
        *" $dll "*) ;;
        *)
          echo "$exe imports $dll, which Windows does not ship" >&2
          return 1
          ;;
      esac
    done
  done
  echo "$zip: three programs and the README, no foreign DLL" >&2
}

for preset in win64:x86_64 win32:i686; do
  arch=${preset#*:}
  preset=${preset%:*}
  echo "== $preset: configure, build, package" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  cmake --build --preset "$preset" --target package >/dev/null
  check_package "$preset" "$arch-w64-mingw32-objdump"
done

echo "== win64: tests under Wine" >&2
ctest --preset win64 -j2
