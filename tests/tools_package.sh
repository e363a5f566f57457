#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from the build tree,
# unpacked with dpkg-deb into a private root, its tool run from there.
#   tools_package.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
# shellcheck source=tests/tools_common.sh
. "$(dirname "$0")/tools_common.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1 || {
  cat cpack.log >&2
  exit 1
}
version=$(awk -F'"' '/^set\(CPACK_PACKAGE_VERSION / { print $2 }' "$build/CPackConfig.cmake")
deb="$work/out/lzrw1_${version}_amd64.deb"
[ -f "$deb" ] || { fail "no $(basename "$deb"): $(ls out)"; exit 1; }

dpkg-deb -x "$deb" root
for file in usr/bin/lzrw1 usr/bin/Setup usr/bin/profile-write \
  usr/share/man/man1/lzrw1.1.gz usr/share/man/man1/profile-write.1.gz \
  usr/share/bash-completion/completions/lzrw1 usr/share/bash-completion/completions/profile-write; do
  [ -e "root/$file" ] || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libssl3 libfltk1.3; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The packaged tool, the packaged man page and completion, from the root.
tool=root/usr/bin/lzrw1
[ "$("$tool" --version)" == "lzrw1 $version" ] || fail "the packaged tool's version"
seq 1 50000 >payload
"$tool" compress -q payload && "$tool" -d -c payload.lzh | cmp -s - payload ||
  fail "the packaged tool's round trip"
zcat root/usr/share/man/man1/lzrw1.1.gz | grep -q "^\.SH NAME" || fail "the man page"
zcat root/usr/share/man/man1/lzrw1.1.gz | grep -q "@PROJECT_VERSION@" && fail "the man page has no version"
COMP_WORDS=(lzrw1 data)
COMP_CWORD=1
# shellcheck disable=SC1091
. root/usr/share/bash-completion/completions/lzrw1
_lzrw1
[ "${COMPREPLY[*]}" == "dataset" ] || fail "completion of 'lzrw1 data': ${COMPREPLY[*]}"

[ "$failures" -eq 0 ] || exit 1
echo "package $(basename "$deb") checked: Depends: $depends"
