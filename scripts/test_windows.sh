#!/usr/bin/env bash
# Builds the Windows programs (presets win64 and win32, mingw-w64), makes both
# ZIP packages, checks that every program needs only DLLs that ship with
# Windows and that each of its delay-loaded imports can be called, runs the
# programs from the ZIPs, and runs both presets' suites under Wine: the 64-bit
# programs in a 64-bit Wine folder, the 32-bit ones in a 32-bit folder and
# Setup also in a 64-bit one (WoW64). Needs the Linux release tools, which the
# Wine tests compare with; builds them if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps_test.sh

echo "== release: the Linux tools the Windows ones are compared with" >&2
cmake --preset release >/dev/null
cmake --build --preset release --target lzrw1 profile-write

# The only DLLs a program may import: KnownDLLs, which Windows takes from
# System32 whatever lies in the program's folder, and whose own imports are
# KnownDLLs too (under Wine as well). Everything else, user32 and gdi32
# included, is loaded from System32 at run time (cmake/windows.cmake).
system_dlls="kernel32.dll msvcrt.dll"

check_package() {  # preset, binutils prefix of its target, ZIP name
  local build=build/$1 objdump=$2-objdump zip=$3 listing
  zip=$build/$zip
  listing=$(cmake -E tar tf "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | grep -v '^$' | sort)
  [ "$listing" = "$(printf '%s\n' README.txt Setup.exe c-api/liblzrw1.dll.a c-api/lzrw1.def c-api/lzrw1.dll \
    c-api/lzrw1.h lzrw1.exe profile-write.exe | sort)" ] || {
    echo "$zip holds:"$'\n'"$listing" >&2
    return 1
  }
  for exe in "$build"/installer/Setup.exe "$build"/tools/lzrw1.exe "$build"/tools/profile-write.exe; do
    for dll in $("$objdump" -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
      case " $system_dlls " in
        *" $dll "*) ;;
        *)
          echo "$exe imports $dll, which Windows may load from the program's folder" >&2
          return 1
          ;;
      esac
    done
    # The search is narrowed before anything else loads (dll_search_win32.cpp).
    grep -q SetDefaultDllDirectories "$exe" || {
      echo "$exe never restricts the DLL search" >&2
      return 1
    }
  done
  # The C API's DLL: the same imports, and only the lzrw1_* calls exported.
  for dll in $("$objdump" -p "$build"/codec/lzrw1.dll | awk '/DLL Name:/ {print tolower($3)}'); do
    case " $system_dlls " in
      *" $dll "*) ;;
      *)
        echo "lzrw1.dll imports $dll, which Windows may load from the program's folder" >&2
        return 1
        ;;
    esac
  done
  "$objdump" -p "$build"/codec/lzrw1.dll | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/^[[:space:]]+\[ *[0-9]+\]/ { print $NF }' | sort >"$build"/lzrw1.dll.exports
  sed 's/@@.*//' codec/lzrw1.exports | diff -u - "$build"/lzrw1.dll.exports >&2 || {
    echo "lzrw1.dll exports other names than codec/lzrw1.exports" >&2
    return 1
  }
  # A slot that does not start at its stub faults at the first call.
  python3 tests/wine/pe_delay_imports.py "$build"/installer/Setup.exe "$build"/tools/lzrw1.exe \
    "$build"/tools/profile-write.exe >&2
  bash tests/wine/windows_resources.sh "$2-windres" "$version" \
    "$build"/installer/Setup.exe "$build"/tools/lzrw1.exe "$build"/tools/profile-write.exe
  echo "$zip: three programs, the README and the C API's DLL, importing KnownDLLs only" >&2
}

version=$(sed -n 's/^project(lzrw1 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for preset in win64:x86_64:64 win32:i686:32; do
  IFS=: read -r preset arch bits <<<"$preset"
  echo "== $preset: configure, build, package" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  cmake --build --preset "$preset" --target package >/dev/null
  check_package "$preset" "$arch-w64-mingw32" "lzrw1-$version-windows-${bits}bit.zip"
done

# The 32-bit programs on 32-bit Windows and on 64-bit Windows (WoW64).
for run in win64:win64 win32:win32 win32:win64; do
  IFS=: read -r preset arch <<<"$run"
  echo "== $preset: the programs of the ZIP, under Wine ($arch folder)" >&2
  WINEARCH=$arch bash tests/wine/wine_shipped.sh "build/$preset/lzrw1-$version-windows-${preset#win}bit.zip" \
    build/release/tools/lzrw1 "build/$preset/wineprefix-shipped-$arch"
done
for preset in win64 win32; do
  echo "== $preset: tests under Wine" >&2
  ctest --preset "$preset" -j2
done
