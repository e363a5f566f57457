#!/usr/bin/env bash
# Makes an installed static library whose only global names are its public
# ones, so that a program's own names can never meet the library's inner ones
# (the file layer, the coders, their test hooks) at link time:
#   static_archive.sh c|cxx OUTPUT.a LD OBJCOPY NM AR INPUT...
# The inputs (objects and archives, taken whole) are linked into one
# relocatable object. Its COMDAT groups are resolved there, so the library's
# copies of inline functions and templates stay its own and no group of a
# program's can displace them; then every defined name but the public ones is
# made local. c keeps the C API (lzrw1_*); cxx keeps it and what lzrw1.hpp and
# lzrw1_errors.hpp declare.
set -euo pipefail
kind=$1 output=$2 ld=$3 objcopy=$4 nm=$5 ar=$6
shift 6

work=$output.d
rm -rf "$work" "$output"
mkdir -p "$work"
"$ld" -r --force-group-allocation -o "$work/lib.o" --whole-archive "$@"

# The C names are matched as they stand, the C++ ones demangled.
c_names='^lzrw1_[A-Za-z0-9_]*$'
case $kind in
c) cxx_names='^$' ;;
cxx)
  classes='Codec|Source|Sink|MemorySource|VectorSink|IStreamSource|OStreamSink|Observer|Exception|ELzrw1Exception'
  cxx_names="^((vtable|typeinfo|typeinfo name) for )?lzrw1::($classes)(::|\$)|^lzrw1::(CompressMemory|DecompressMemory|ReadContainerInfo)[(]"
  ;;
*)
  echo "static_archive.sh: kind c or cxx, not $kind" >&2
  exit 2
  ;;
esac
"$nm" -g --defined-only --format=posix "$work/lib.o" | awk '{ print $1 }' | sort -u >"$work/defined"
# c++filt keeps the order, one name a line.
c++filt <"$work/defined" | paste "$work/defined" - | awk -F '\t' -v c="$c_names" -v cxx="$cxx_names" '
  $1 ~ c || $2 ~ cxx { print $1 }' >"$work/public"
[ -s "$work/public" ] || {
  echo "static_archive.sh: no public name in $*" >&2
  exit 1
}
"$objcopy" --keep-global-symbols="$work/public" "$work/lib.o"
# A name objcopy cannot make local (a unique one: see -fno-gnu-unique) fails
# the build rather than leak.
"$nm" -g --defined-only --format=posix "$work/lib.o" | awk '{ print $1 }' | sort -u >"$work/global"
if ! cmp -s "$work/global" <(sort -u "$work/public"); then
  echo "static_archive.sh: names that stay global:" >&2
  comm -23 "$work/global" <(sort -u "$work/public") | c++filt >&2
  exit 1
fi
rm -f "$output"
"$ar" rcsD "$output" "$work/lib.o"
