#!/usr/bin/env bash
# Installs what the main job needs (scripts/deps.sh) and what only the tests
# use: the sanitizer and fuzzing compiler, the formatter, the tools the shell
# tests call, the window manager of the GUI tests, and the Windows cross
# toolchains with Wine to run their programs, 64-bit and 32-bit (wine32 comes
# from Debian's i386 architecture, which is added once).
set -euo pipefail
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the i386 architecture is missing (run as root to add it)" >&2
    exit 1
  fi
  dpkg --add-architecture i386
  # deps.sh updates the lists only when something is missing; wine32:i386 is.
fi
exec bash "$(dirname "$0")/deps.sh" \
  clang libclang-rt-14-dev clang-format \
  lz4 time libxml2-utils openbox \
  valgrind lintian strace debhelper devscripts fakeroot libfile-stripnondeterminism-perl \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
  binutils-mingw-w64-i686 googletest wine wine64 wine32:i386
