#!/usr/bin/env bash
# Installs what the main job needs (scripts/deps.sh) and what only the tests
# use: the sanitizer and fuzzing compiler, the formatter, the tools the shell
# tests call, the window manager of the GUI tests, and the Windows cross
# toolchains with Wine to run their programs.
set -euo pipefail
exec bash "$(dirname "$0")/deps.sh" \
  clang libclang-rt-14-dev clang-format \
  lz4 time libxml2-utils openbox \
  valgrind lintian strace debhelper devscripts fakeroot libfile-stripnondeterminism-perl \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
  binutils-mingw-w64-i686 googletest wine wine64
