#!/usr/bin/env bash
# The Debian packages as Debian builds them and a user gets them: the tracked
# files copied into a clean folder, dpkg-buildpackage there (source and
# binaries, unsigned), lintian --pedantic on the source and every binary
# package (any error, warning or pedantic tag fails; overrides carry their
# reasons), hardening-check on every ELF file, what each package holds and
# needs, then the packages unpacked with dpkg -x into a private root, the
# example and a C program built against liblzrw1-dev there (CMake package
# and pkg-config, whose flags are those of a library under /usr; the C
# program also linked statically) and the programs run from there.
#   tools_package.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
# shellcheck source=tests/helpers/tools_common.sh
. "$(dirname "$0")/../helpers/tools_common.sh"

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
tree=$work/lzrw1-$version
mkdir "$tree"
# What git tracks, as it stands in the working tree; a tree without git
# (an unpacked source package) is taken whole but for build folders.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 cp --parents -t "$tree")
else
  (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$tree"
fi

# Two jobs, as the CI machine has two cores.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=2}
start=$(date +%s)
(cd "$tree" && dpkg-buildpackage -us -uc >"$work/build.log" 2>&1) || {
  tail -n 60 "$work/build.log" >&2
  echo "FAIL: dpkg-buildpackage" >&2
  exit 1
}
echo "dpkg-buildpackage: $(($(date +%s) - start)) s"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
changes=$work/lzrw1_${version}_${arch}.changes
[ -f "$changes" ] || { echo "FAIL: no $(basename "$changes"): $(ls)" >&2; exit 1; }
packages=(lzrw1 liblzrw1-1 liblzrw1-dev tkm50-setup)
deb() { echo "$work/${1}_${version}_${arch}.deb"; }
for package in "${packages[@]}"; do
  [ -f "$(deb "$package")" ] || { fail "no $(basename "$(deb "$package")"): $(ls)"; exit 1; }
done

# lintian, as Debian checks its packages: the source and the binaries.
lintian --pedantic --info --fail-on error,warning,pedantic "$changes" >lintian.log 2>&1 ||
  fail "lintian failed"
grep '^[EWP]: ' lintian.log >lintian.tags
grep -q . lintian.tags && fail "lintian reports:"$'\n'"$(cat lintian.tags)"

# hardening-check on every ELF file of every package. Fortify can only guard
# a call whose buffer size the compiler knows; a program with none such
# shows "only unprotected functions found" though built with it, so there
# every compile of the build must have had -D_FORTIFY_SOURCE=2. Control-flow
# protection is not asked: Debian 12's toolchain does not build with it.
unfortified=$(grep -E '/usr/bin/(c\+\+|cc) .* -c ' "$work/build.log" | grep -vc -- '-D_FORTIFY_SOURCE=2')
elf_files=0
for package in "${packages[@]}"; do
  dpkg-deb -x "$(deb "$package")" "root-$package"
  while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q $'^\x7fELF' || continue
    hardening-check "$file" >hc.log 2>&1
    cat hc.log >>hardening.log
    hardening-check --nofortify --nocfprotection "$file" >/dev/null 2>&1 || fail "hardening-check ${file#*/}:"$'\n'"$(cat hc.log)"
    grep -q 'Fortify Source functions: yes' hc.log ||
      { grep -q 'Fortify Source functions: no, only unprotected functions found' hc.log && [ "$unfortified" = 0 ]; } ||
      fail "hardening-check ${file#*/}: fortify ($unfortified compiles without it):"$'\n'"$(cat hc.log)"
    elf_files=$((elf_files + 1))
  done < <(find "root-$package" -type f ! -name '*.a' -print0)
done
[ "$elf_files" -ge 4 ] || fail "only $elf_files ELF files checked"

# What each package holds, and nothing else.
expect_contents() {  # package, then its files
  local package=$1 listing
  shift
  listing=$(dpkg-deb -c "$(deb "$package")" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | sort)
  [ "$listing" = "$(printf '%s\n' "$@" | sort)" ] || fail "$package holds:"$'\n'"$listing"
}
doc() { echo "usr/share/doc/$1/copyright usr/share/doc/$1/changelog.gz usr/share/lintian/overrides/$1"; }
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# shellcheck disable=SC2046
expect_contents lzrw1 usr/bin/lzrw1 usr/share/man/man1/lzrw1.1.gz \
  usr/share/bash-completion/completions/lzrw1 $(doc lzrw1) \
  usr/bin/lzrw1cat usr/bin/unlzrw1 usr/share/man/man1/lzrw1cat.1.gz usr/share/man/man1/unlzrw1.1.gz \
  usr/share/bash-completion/completions/lzrw1cat usr/share/bash-completion/completions/unlzrw1
# shellcheck disable=SC2046
expect_contents tkm50-setup usr/bin/Setup usr/bin/profile-write usr/share/man/man1/Setup.1.gz \
  usr/share/man/man1/profile-write.1.gz usr/share/bash-completion/completions/profile-write \
  $(doc tkm50-setup)
# shellcheck disable=SC2046
expect_contents liblzrw1-1 "$multiarch"/liblzrw1.so.1 "$multiarch"/liblzrw1.so.1.0.0 $(doc liblzrw1-1)
# shellcheck disable=SC2046
expect_contents liblzrw1-dev \
  usr/include/lzrw1.h usr/include/lzrw1.hpp usr/include/lzrw1_errors.hpp \
  "$multiarch"/liblzrw1{,codec}.a "$multiarch"/liblzrw1.so \
  "$multiarch"/pkgconfig/{lzrw1,liblzrw1}.pc \
  "$multiarch"/cmake/lzrw1/lzrw1{Config,ConfigVersion,Targets,Targets-none}.cmake \
  usr/share/doc/liblzrw1-dev/examples/{CMakeLists.txt,pack.cpp} $(doc liblzrw1-dev)

# Relations: dependencies from dpkg-shlibdeps, the library's symbols file.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for library in libc6 libstdc++6 libssl3; do
  grep -q "$library" <<<"$(field lzrw1 Depends)" || fail "lzrw1's Depends lacks $library: $(field lzrw1 Depends)"
done
for library in libc6 libstdc++6 libfltk1.3 libx11-6 "fonts-nanum | fonts-noto-cjk"; do
  grep -qF "$library" <<<"$(field tkm50-setup Depends)" ||
    fail "tkm50-setup's Depends lacks $library: $(field tkm50-setup Depends)"
done
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$(field liblzrw1-1 Depends)" || fail "liblzrw1-1's Depends lacks $library"
done
[ "$(field liblzrw1-1 Multi-Arch)" = same ] || fail "liblzrw1-1 is not Multi-Arch: same"
grep -qF "liblzrw1-1 (= $version)" <<<"$(field liblzrw1-dev Depends)" ||
  fail "liblzrw1-dev's Depends: $(field liblzrw1-dev Depends)"
# (The listing whole first: grep -q would end the pipe early.)
control=$(dpkg-deb --ctrl-tarfile "$(deb liblzrw1-1)" | tar -tf -)
grep -qx '\./symbols' <<<"$control" || fail "liblzrw1-1 has no symbols file: $control"
for package in "${packages[@]}"; do
  grep -q '^Maintainer: .*<[^@>]*@[^.>]*\.[^>]*>$' <(dpkg-deb -f "$(deb "$package")") ||
    fail "$package: maintainer"
  dpkg-deb -x "$(deb "$package")" root
done

# The example against the unpacked library, both ways, and run.
mkdir run
cmake -S "$source_dir/examples" -B example -DCMAKE_PREFIX_PATH="$work/root/usr" \
  -DCMAKE_BUILD_TYPE=Release >example.log 2>&1 && cmake --build example >>example.log 2>&1 &&
  example/pack run >>example.log 2>&1 || fail "the example with find_package:"$'\n'"$(cat example.log)"
grep -qx "lzrw1_DIR:PATH=$work/root/$multiarch/cmake/lzrw1" example/CMakeCache.txt ||
  fail "find_package did not take the unpacked package"
# pkg-config as for Debian's other libraries: from /usr, so the system
# folders are dropped and only the libraries remain; here the unpacked root
# stands in for them.
pc() { PKG_CONFIG_PATH="$work/root/$multiarch/pkgconfig" pkg-config "$@"; }
root_flags="-I$work/root/usr/include -L$work/root/$multiarch"
for expected in "lzrw1|-llzrw1codec -pthread" "liblzrw1|-llzrw1" "--static liblzrw1|-llzrw1 -lstdc++ -lm -pthread"; do
  # shellcheck disable=SC2086
  flags=$(pc --cflags --libs ${expected%|*}) || fail "pkg-config does not know ${expected%|*}"
  # shellcheck disable=SC2086
  flags=$(echo $flags)  # without pkg-config's trailing space
  [ "$flags" = "${expected#*|}" ] || fail "pkg-config --cflags --libs ${expected%|*}: $flags"
done
flags=$(pc --cflags --libs lzrw1)
# shellcheck disable=SC2086
c++ -std=c++20 "$source_dir/examples/pack.cpp" -o pack-pc $root_flags $flags && ./pack-pc run >/dev/null ||
  fail "the example with pkg-config ($flags)"
# Only the library's headers, naming only its namespace, clashing with no
# name of a user's program.
cmake -DINCLUDE_DIR="$work/root/usr/include" -DSOURCE_DIR="$source_dir" -DWORK_DIR="$work" \
  "-DCXX_FLAGS=${root_flags// /;};${flags// /;}" -P "$source_dir/tests/installed/installed_headers.cmake" >headers.log 2>&1 ||
  fail "the installed headers:"$'\n'"$(cat headers.log)"
# The C API through liblzrw1.pc, shared and static.
flags=$(pc --cflags --libs liblzrw1)
# shellcheck disable=SC2086
gcc -std=c99 "$source_dir/tests/installed/codec_c_api_test.c" -o c-api $root_flags $flags &&
  LD_LIBRARY_PATH="$work/root/$multiarch" ./c-api >/dev/null ||
  fail "the C API with liblzrw1.pc ($flags)"
flags=$(pc --static --cflags --libs liblzrw1)
# shellcheck disable=SC2086
gcc -static -std=c99 "$source_dir/tests/installed/codec_c_api_test.c" -o c-api-static $root_flags $flags &&
  ./c-api-static >/dev/null || fail "the C API linked statically ($flags)"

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
for package in "${packages[@]}"; do echo "$(basename "$(deb "$package")"): Depends: $(field "$package" Depends)"; done
cat lintian.log hardening.log
echo "lintian --pedantic: no error, warning or pedantic tag; hardening-check: $elf_files ELF files pass"
