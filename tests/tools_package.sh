#!/usr/bin/env bash
# The Debian packages as a user gets them: built with CPack from the build
# tree, checked with lintian (any error or warning fails), unpacked with
# dpkg -x into a private root, the example built against liblzrw1-dev there
# (CMake package and pkg-config) and the programs run from there.
#   tools_package.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
# shellcheck source=tests/tools_common.sh
. "$(dirname "$0")/tools_common.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || {
  cat cpack.log >&2
  exit 1
}
setting() { awk -F'"' -v name="$1" '$0 ~ "^set\\(" name " " { print $2 }' "$build/CPackConfig.cmake"; }
version=$(setting CPACK_PACKAGE_VERSION)-$(setting CPACK_DEBIAN_PACKAGE_RELEASE)
packages=(lzrw1 liblzrw1-1 liblzrw1-dev tkm50-setup)
debs=()
for package in "${packages[@]}"; do
  debs+=("$work/out/${package}_${version}_amd64.deb")
  [ -f "${debs[-1]}" ] || { fail "no $(basename "${debs[-1]}"): $(ls out)"; exit 1; }
done

# lintian, as Debian checks its packages. It warns that it runs as root.
lintian --fail-on error,warning "${debs[@]}" >lintian.log 2>&1 || fail "lintian failed"
if grep -v '^running with root privileges' lintian.log | grep -q .; then
  fail "lintian reports:"$'\n'"$(cat lintian.log)"
fi

# What each package holds, and nothing else.
expect_contents() {  # package, then its files
  local package=$1 listing
  shift
  listing=$(dpkg-deb -c "$work/out/${package}_${version}_amd64.deb" | awk '{ print $6 }' |
    grep -v '/$' | sed 's|^\./||' | sort)
  [ "$listing" = "$(printf '%s\n' "$@" | sort)" ] ||
    fail "$package holds:"$'\n'"$listing"
}
doc() { echo "usr/share/doc/$1/copyright usr/share/doc/$1/changelog.Debian.gz usr/share/lintian/overrides/$1"; }
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# shellcheck disable=SC2046
expect_contents lzrw1 usr/bin/lzrw1 usr/share/man/man1/lzrw1.1.gz \
  usr/share/bash-completion/completions/lzrw1 $(doc lzrw1)
# shellcheck disable=SC2046
expect_contents tkm50-setup usr/bin/Setup usr/bin/profile-write usr/share/man/man1/Setup.1.gz \
  usr/share/man/man1/profile-write.1.gz usr/share/bash-completion/completions/profile-write \
  $(doc tkm50-setup)
# shellcheck disable=SC2046
expect_contents liblzrw1-1 "$multiarch"/liblzrw1.so.1 "$multiarch"/liblzrw1.so.1.0.0 $(doc liblzrw1-1)
# shellcheck disable=SC2046
expect_contents liblzrw1-dev \
  usr/include/lzrw1.h usr/include/lzrw1/codec/codec.h \
  usr/include/lzrw1/lzh/{huffman,lzh_decode,lzh_encode,lzh_format,memory_stream}.h \
  usr/include/lzrw1/lzrw1kh/{lzrw1kh,lzrw1kh_decode,lzrw1kh_encode,lzrw1kh_format}.h \
  usr/include/lzrw1/platform/files/file.h usr/include/lzrw1/platform/rtl/exception.h \
  "$multiarch"/liblzrw1{codec,kh,_lzh,_files}.a "$multiarch"/liblzrw1.so \
  "$multiarch"/pkgconfig/{lzrw1,liblzrw1}.pc \
  "$multiarch"/cmake/lzrw1/lzrw1{Config,ConfigVersion,Targets,Targets-release}.cmake \
  $(doc liblzrw1-dev)

# Dependencies from dpkg-shlibdeps; the library package has no programs.
deps() { dpkg-deb -f "$work/out/${1}_${version}_amd64.deb" Depends; }
for library in libc6 libstdc++6 libssl3; do
  grep -q "$library" <<<"$(deps lzrw1)" || fail "lzrw1's Depends lacks $library: $(deps lzrw1)"
done
for library in libc6 libstdc++6 libfltk1.3 libx11-6 "fonts-nanum | fonts-noto-cjk"; do
  grep -qF "$library" <<<"$(deps tkm50-setup)" || fail "tkm50-setup's Depends lacks $library: $(deps tkm50-setup)"
done
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$(deps liblzrw1-1)" || fail "liblzrw1-1's Depends lacks $library: $(deps liblzrw1-1)"
done
grep -qF "liblzrw1-1 (= $version)" <<<"$(deps liblzrw1-dev)" ||
  fail "liblzrw1-dev's Depends: $(deps liblzrw1-dev)"
dpkg-deb --ctrl-tarfile "$work/out/liblzrw1-1_${version}_amd64.deb" | tar -tf - | grep -q shlibs ||
  fail "liblzrw1-1 has no shlibs file"
for deb in "${debs[@]}"; do
  grep -q '^Maintainer: .*<[^@>]*@[^.>]*\.[^>]*>$' <(dpkg-deb -f "$deb") || fail "$deb: maintainer"
  dpkg-deb -x "$deb" root
done

# The example against the unpacked library, both ways, and run.
mkdir run
cmake -S "$source_dir/examples" -B example -DCMAKE_PREFIX_PATH="$work/root/usr" \
  -DCMAKE_BUILD_TYPE=Release >example.log 2>&1 && cmake --build example >>example.log 2>&1 &&
  example/pack run >>example.log 2>&1 || fail "the example with find_package:"$'\n'"$(cat example.log)"
grep -qx "lzrw1_DIR:PATH=$work/root/$multiarch/cmake/lzrw1" example/CMakeCache.txt ||
  fail "find_package did not take the unpacked package"
flags=$(PKG_CONFIG_PATH="$work/root/$multiarch/pkgconfig" pkg-config --cflags --libs lzrw1) ||
  fail "pkg-config does not find lzrw1.pc"
# shellcheck disable=SC2086
c++ -std=c++20 "$source_dir/examples/pack.cpp" -o pack-pc $flags && ./pack-pc run >/dev/null ||
  fail "the example with pkg-config ($flags)"

# The C API from the unpacked packages, through liblzrw1.pc.
flags=$(PKG_CONFIG_PATH="$work/root/$multiarch/pkgconfig" pkg-config --cflags --libs liblzrw1) &&
  gcc -std=c99 "$source_dir/tests/codec_c_api_test.c" -o c-api $flags &&
  LD_LIBRARY_PATH="$work/root/$multiarch" ./c-api >/dev/null ||
  fail "the C API with liblzrw1.pc ($flags)"

# The packaged programs, man pages and completion, from the root.
tool=root/usr/bin/lzrw1
[ "$("$tool" --version)" == "lzrw1 ${version%-*}" ] || fail "the packaged tool's version"
seq 1 50000 >payload
"$tool" compress -q payload && "$tool" -d -c payload.lzh | cmp -s - payload ||
  fail "the packaged tool's round trip"
root/usr/bin/profile-write system.ini drivers midi1 vqddrv00.dll &&
  grep -q '^midi1=vqddrv00.dll' system.ini || fail "the packaged profile-write"
for page in lzrw1 Setup profile-write; do
  zcat "root/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH NAME" || fail "the man page of $page"
  zcat "root/usr/share/man/man1/$page.1.gz" | grep -q "@PROJECT_VERSION@" && fail "$page's man page has no version"
done
COMP_WORDS=(lzrw1 data)
COMP_CWORD=1
# shellcheck disable=SC1091
. root/usr/share/bash-completion/completions/lzrw1
_lzrw1
[ "${COMPREPLY[*]}" == "dataset" ] || fail "completion of 'lzrw1 data': ${COMPREPLY[*]}"

[ "$failures" -eq 0 ] || exit 1
for deb in "${debs[@]}"; do echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"; done
echo "lintian: no error or warning"
