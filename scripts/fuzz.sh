#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   scripts/fuzz.sh [SECONDS]      (20 seconds a target unless told)
# A crash or sanitizer report, undefined behaviour included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzzing skipped" >&2
  exit 0
fi

cmake --preset fuzz >/dev/null
# Only the fuzz targets: the rest of the tree is not built for libFuzzer.
targets=$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build --preset fuzz --target $targets ub_canary
dir=build/fuzz/fuzz

# A quiet run means something only if undefined behaviour would have stopped it.
printf 'UB\001' >build/fuzz/ub_canary.input
if "$dir/ub_canary" build/fuzz/ub_canary.input >build/fuzz/ub_canary.log 2>&1; then
  echo "the fuzz build goes on after undefined behaviour:" >&2
  cat build/fuzz/ub_canary.log >&2
  exit 1
fi
grep -q "runtime error" build/fuzz/ub_canary.log || {
  echo "ub_canary failed without a UB report:" >&2
  cat build/fuzz/ub_canary.log >&2
  exit 1
}

found=0
for target in "$dir"/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  found=1
  name=$(basename "$target")
  work="build/fuzz/corpus-work/$name"
  mkdir -p "$work"
  seeds="fuzz/corpus/$name"
  echo "== fuzzing $name for ${seconds}s" >&2
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  # Per-target options, such as a -max_len that lets inputs grow long enough
  # for the LZH tree to rebuild.
  if [ -f "$target.options" ]; then
    read -r -a options <"$target.options"
    args=("${options[@]}" "${args[@]}")
  fi
  "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="build/fuzz/$name-" \
    "${args[@]}" 2> "build/fuzz/$name.log" || { tail -40 "build/fuzz/$name.log" >&2; exit 1; }
  grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "build/fuzz/$name.log" | tail -1 >&2 || true
done
[ "$found" -eq 1 ] || echo "no fuzz targets built" >&2
