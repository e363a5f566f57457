#!/usr/bin/env bash
# The README's tool-only install: building the lzrw1 target alone and
# installing the tool component gives the program, its man page and its
# completion.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# As in a fresh tree: the page is made by the build of the target.
rm -f "$build/man/lzrw1.1.gz"
cmake --build "$build" --target lzrw1 >"$work/build.log" 2>&1 || fail "build of lzrw1: $(tail -5 "$work/build.log")"
cmake --install "$build" --component tool --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  fail "install of the tool component: $(tail -5 "$work/install.log")"
for file in bin/lzrw1 share/man/man1/lzrw1.1.gz share/bash-completion/completions/lzrw1; do
  [ -s "$work/prefix/$file" ] || fail "the tool component lacks $file"
done
"$work/prefix/bin/lzrw1" -V | grep '^lzrw1 ' >/dev/null || fail "the installed lzrw1 does not run"
# lzrw1cat and unlzrw1 are links to it, with its page and completion.
for name in lzrw1cat unlzrw1; do
  for file in bin/$name share/man/man1/$name.1.gz share/bash-completion/completions/$name; do
    [ -L "$work/prefix/$file" ] && [ -s "$work/prefix/$file" ] || fail "the tool component lacks the link $file"
  done
done
echo hi | "$work/prefix/bin/lzrw1" | "$work/prefix/bin/lzrw1cat" | grep -qx hi || fail "the installed lzrw1cat"
[ "$failures" -eq 0 ] || exit 1
echo "the tool installs on its own"
