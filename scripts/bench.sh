#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and runs each of them
# (on an Xvfb display of their own, since the drawing benchmarks open a window), then prints
# one table of the benchmarks that are measured against an anchor in the same run: figure,
# anchor, ratio, goal, met or not. Each program's JSON report goes through descriptor 3 to
# the table's reader, while its usual output stays on the terminal; nothing is written to
# disk for it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIDIDODA_BENCH=ON -DRIDIDODA_TESTS=OFF
cmake --build build-bench -j"$(nproc)"
# Each benchmark writes only into its own temporary directory, removed when it ends.
export SDL_AUDIODRIVER=dummy
exec 4>&1
{
  for b in build-bench/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "==== $b"
    scripts/on-test-display.sh "$b" --benchmark_out=/dev/fd/3 --benchmark_out_format=json "$@"
  done
} 3>&1 1>&4 | python3 scripts/bench_table.py
