#!/usr/bin/env bash
# The shared library as a user of another language gets it: installed
# (components lib and dev) into a private prefix, then
#   c        a C program compiled with gcc as C against the installed header,
#            linked against liblzrw1.so.1 through liblzrw1.pc, and run;
#   python   a round trip through Python's ctypes;
#   exports  the library's exported names against codec/lzrw1.exports, so an
#            ABI change is a conscious one.
#   codec_c_api.sh c|python|exports BUILD_DIR SOURCE_DIR [EXTRA_CFLAGS]
set -uo pipefail
mode=$1
build=$(realpath "$2")
source_dir=$(realpath "$3")
extra=${4:-}
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

prefix=$work/prefix
for component in lib dev; do
  cmake --install "$build" --component "$component" --prefix "$prefix" >install.log 2>&1 ||
    { cat install.log >&2; exit 1; }
done
library=$(find "$prefix" -name 'liblzrw1.so.1' | head -n 1)
[ -n "$library" ] || { echo "FAIL: liblzrw1.so.1 not installed" >&2; exit 1; }
libdir=$(dirname "$library")

case $mode in
c)
  [ "$(readelf -d "$library" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = liblzrw1.so.1 ] ||
    fail "the SONAME: $(readelf -d "$library" | grep SONAME)"
  [ -f "$prefix/include/lzrw1.h" ] || fail "no include/lzrw1.h"
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs liblzrw1) ||
    { fail "pkg-config does not know liblzrw1"; exit 1; }
  # shellcheck disable=SC2086
  gcc -x c -std=c99 -pedantic -Wall -Wextra -Werror $extra "$source_dir/tests/installed/codec_c_api_test.c" \
    -o c_api_test $flags >gcc.log 2>&1 || { fail "gcc:"$'\n'"$(cat gcc.log)"; exit 1; }
  # grep reads to the end: with -q it may close the pipe early, and under
  # pipefail the writer's SIGPIPE fails the check.
  readelf -d c_api_test | grep 'NEEDED.*\[liblzrw1.so.1\]' >/dev/null || fail "not linked to liblzrw1.so.1"
  LD_LIBRARY_PATH=$libdir ./c_api_test || fail "the C program"
  LD_LIBRARY_PATH=$libdir ldd c_api_test | grep "liblzrw1.so.1 => $libdir/" >/dev/null ||
    fail "the program did not load the installed library"
  # The CMake package's target for the C API, from a C project.
  mkdir cmake-c
  cat >cmake-c/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(use_c_api C)
find_package(lzrw1 REQUIRED CONFIG)
add_executable(c_api_test ${TEST_SOURCE})
target_link_libraries(c_api_test PRIVATE lzrw1::lzrw1)
CMAKE
  cmake -S cmake-c -B cmake-c/b -DCMAKE_PREFIX_PATH="$prefix" "-DCMAKE_C_FLAGS=$extra" \
    -DTEST_SOURCE="$source_dir/tests/installed/codec_c_api_test.c" >cmake.log 2>&1 &&
    cmake --build cmake-c/b >>cmake.log 2>&1 && cmake-c/b/c_api_test >/dev/null ||
    fail "the C program with find_package(lzrw1):"$'\n'"$(cat cmake.log)"
  ;;
python)
  python3 "$source_dir/tests/installed/codec_c_api_ctypes.py" "$library" || fail "the ctypes round trip"
  ;;
exports)
  nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sort >exported
  diff -u "$source_dir/codec/lzrw1.exports" exported >exports.diff ||
    fail "the exported names differ from codec/lzrw1.exports:"$'\n'"$(cat exports.diff)"
  # Nothing undefined but the C and C++ run-times (a sanitizer's run-time
  # takes their names without versions, so not there).
  [ -n "$extra" ] || nm -D --undefined-only "$library" | awk '{ print $2 }' | grep -v '@\(GLIBC\|GLIBCXX\|CXXABI\|GCC\)_' |
    grep -v '^__\(gmon_start__\|cxa_finalize\)\|^_ITM_\|^__\(a\|ub\|l\|t\)san\|^__sanitizer' >undefined
  [ -s undefined ] && [ -z "$extra" ] && fail "names the library needs from elsewhere:"$'\n'"$(cat undefined)"
  ;;
*)
  echo "usage: codec_c_api.sh c|python|exports BUILD_DIR SOURCE_DIR" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "C API ($mode): passed"
