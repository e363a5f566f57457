#!/usr/bin/env bash
# Installs what the benchmarks use on top of scripts/deps.sh: the peers of
# bench/lzrw1_bench.sh (pigz, zstd, lz4, gzip) and /usr/bin/time for its peak
# memory; Google Benchmark for bench/codec_bench comes with deps.sh.
set -euo pipefail
exec bash "$(dirname "$0")/deps.sh" pigz zstd lz4 gzip time
