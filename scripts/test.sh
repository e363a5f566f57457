#!/usr/bin/env bash
# Runs every test: the whole suite in the release build and in the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then each fuzz target
# for a short bounded time under libFuzzer, then the Windows programs under
# Wine (scripts/test_windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps_test.sh

for preset in release asan; do
  echo "== $preset: configure, build, test" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done

bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

# ThreadSanitizer: the codecs and the codec library, operations side by side.
echo "== tsan: configure, build, test" >&2
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j2

# The Windows programs, built with mingw-w64 and tested under Wine.
bash scripts/test_windows.sh
