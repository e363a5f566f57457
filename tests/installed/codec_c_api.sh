#!/usr/bin/env bash
# The shared library as a user of another language gets it: installed
# (components lib and dev) into a private prefix, then
#   c        a C program compiled with gcc as C against the installed header,
#            linked against liblzrw1.so.1 through liblzrw1.pc, and run;
#   python   a round trip through Python's ctypes;
#   exports  the library's exported names against codec/lzrw1.exports, so an
#            ABI change is a conscious one.
#   static   the static libraries: the C program linked with -static through
#            pkg-config --static liblzrw1, and the example through lzrw1.pc,
#            each beside a definition of every inner name of the library (the
#            file layer's, the coders', the test hooks), which must not clash.
#   codec_c_api.sh c|python|exports|static BUILD_DIR SOURCE_DIR [EXTRA_CFLAGS]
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
static)
  pc() { PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "$@"; }
  for archive in liblzrw1.a liblzrw1codec.a; do
    [ -f "$libdir/$archive" ] || fail "no $archive installed"
    # Only the public names are global.
    nm -g --defined-only "$libdir/$archive" | awk 'NF == 3 { print $3 }' | c++filt |
      grep -v '^lzrw1_[a-z_]*$\|lzrw1::' >inner
    [ -s inner ] && fail "$archive exports inner names:"$'\n'"$(head -n 20 inner)"
  done
  # Every name the library defines inside, as a program of its own might.
  nm -g --defined-only "$build"/codec/liblzrw1codec.a "$build"/lzh/liblzrw1_lzh.a \
    "$build"/lzrw1kh/liblzrw1kh.a "$build"/platform/liblzrw1_files.a |
    awk 'NF == 3 && $2 ~ /^[TDBR]$/ && $3 ~ /^[A-Za-z0-9_]+$/ { print $3 }' | sort -u >names
  nm -g --defined-only "$libdir/liblzrw1codec.a" | awk 'NF == 3 { print $3 }' | sort -u >public
  comm -23 names public >inner_names
  grep -q '^_ZN8platform10RemoveFile' inner_names && grep -q '^_ZN8platform5fault14SetWriteBudget' inner_names &&
    grep -q '^_ZN3lzh' inner_names && grep -q '^_ZN7lzrw1kh' inner_names ||
    fail "the inner names are not the expected ones: $(wc -l <inner_names)"
  awk '{ printf "void own_%d(void) __asm__(\"%s\");\nvoid own_%d(void) {}\n", NR, $1, NR }' inner_names >own_names.c
  gcc -c $extra own_names.c -o own_names.o || fail "own_names.c"
  flags=$(pc --static --cflags --libs liblzrw1) || fail "pkg-config --static liblzrw1"
  case $flags in *-llzrw1*) ;; *) fail "pkg-config --static --libs liblzrw1: $flags" ;; esac
  # A sanitizer's run-time cannot be linked statically: there the library
  # alone is.
  if [ -z "$extra" ]; then
    link=(-static)
  else
    link=()
    flags=${flags/-llzrw1/-l:liblzrw1.a}
  fi
  # shellcheck disable=SC2086
  gcc -std=c99 $extra "${link[@]}" "$source_dir/tests/installed/codec_c_api_test.c" own_names.o -o c_static \
    $flags >gcc.log 2>&1 || fail "gcc ${link[*]} with pkg-config --static liblzrw1:"$'\n'"$(head -n 20 gcc.log)"
  [ -z "$extra" ] && { file c_static | grep 'statically linked' >/dev/null || fail "not static: $(file c_static)"; }
  ./c_static || fail "the static C program"
  flags=$(pc --cflags --libs lzrw1) || fail "pkg-config lzrw1"
  mkdir run
  # shellcheck disable=SC2086
  c++ -std=c++17 $extra "$source_dir/examples/pack.cpp" own_names.o -o pack_static $flags >cxx.log 2>&1 ||
    fail "the example with the C++ library:"$'\n'"$(head -n 20 cxx.log)"
  ./pack_static run >/dev/null || fail "the example with the C++ library"
  ;;
*)
  echo "usage: codec_c_api.sh c|python|exports|static BUILD_DIR SOURCE_DIR" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "C API ($mode): passed"
