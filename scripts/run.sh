#!/usr/bin/env bash
# The main job: builds the release tree and runs the codec benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
./build/release/bench/codec_bench
