#!/usr/bin/env bash
# Builds everything twice, from two source folders at different depths, at two
# different times, with other time zones, locales and umasks but the same
# SOURCE_DATE_EPOCH (the date of debian/changelog's entry), and compares the
# results byte for byte:
#   deb      dpkg-buildpackage -b: every .deb
#   windows  the win64 preset: every .exe and the ZIP of `--target package`
#   scripts/reproducible.sh [deb|windows]...   (default: both)
# Takes about as long as four release builds; not part of scripts/test.sh.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(deb windows)
failures=0

# The tracked files as they stand in the working tree.
copy_tree() {
  mkdir -p "$1"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 cp --parents -t "$1")
}
# The two sides: the folder and how its build differs.
folder() { [ "$1" = a ] && echo "$work/a/lzrw1-$version" || echo "$work/b/some/deeper/folder/lzrw1-$version"; }
environment() {
  if [ "$1" = a ]; then echo "TZ=UTC LC_ALL=C.UTF-8"; else echo "TZ=Asia/Seoul LC_ALL=C"; fi
}
umask_of() { [ "$1" = a ] && echo 022 || echo 002; }

# Compares the files named by the pattern under both sides; prints each one.
compare() {  # what, then find arguments
  local what=$1 a b name
  shift
  a=$(folder a)/..
  b=$(folder b)/..
  local count=0
  while IFS= read -r name; do
    count=$((count + 1))
    if cmp -s "$a/$name" "$b/$name"; then
      echo "same: $name ($(stat -c %s "$a/$name") bytes, sha256 $(sha256sum <"$a/$name" | cut -c1-16))"
    else
      echo "DIFFERENT: $name"
      failures=$((failures + 1))
    fi
  done < <(cd "$a" && find . "$@" | sed 's|^\./||' | sort)
  [ "$count" -gt 0 ] || { echo "no $what made"; failures=$((failures + 1)); }
}

build_deb() {  # side
  local dir
  dir=$(folder "$1")
  [ -d "$dir" ] || copy_tree "$dir"
  echo "$(date -u +%T) dpkg-buildpackage in $dir"
  (cd "$dir" && umask "$(umask_of "$1")" && env $(environment "$1") \
    DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc -b >"$work/deb-$1.log" 2>&1) ||
    { tail -n 40 "$work/deb-$1.log"; echo "dpkg-buildpackage failed"; exit 1; }
}

build_windows() {  # side
  local dir
  dir=$(folder "$1")
  [ -d "$dir" ] || copy_tree "$dir"
  echo "$(date -u +%T) win64 build in $dir"
  (cd "$dir" && umask "$(umask_of "$1")" && env $(environment "$1") sh -c \
    'cmake --preset win64 -DBUILD_TESTING=OFF && cmake --build --preset win64 --target package' \
    >"$work/win-$1.log" 2>&1) || { tail -n 40 "$work/win-$1.log"; echo "win64 build failed"; exit 1; }
}

for kind in "${kinds[@]}"; do
  case $kind in
  deb)
    build_deb a
    sleep 2
    build_deb b
    compare "Debian packages" -maxdepth 1 -name '*.deb'
    ;;
  windows)
    build_windows a
    sleep 2
    build_windows b
    compare "Windows programs" -path "*/build/win64/*" \( -name '*.exe' -o -name 'lzrw1-*.zip' \) \
      ! -path '*/_CPack_Packages/*' ! -path '*/CMakeFiles/*'
    ;;
  *)
    echo "usage: reproducible.sh [deb|windows]..." >&2
    exit 2
    ;;
  esac
done
[ "$failures" -eq 0 ] && echo "reproducible: all the same" || echo "reproducible: $failures differ"
[ "$failures" -eq 0 ]
