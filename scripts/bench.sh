#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and runs each of them
# (on an Xvfb display of their own, since the drawing benchmarks open a window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIDIDODA_BENCH=ON -DRIDIDODA_TESTS=OFF
cmake --build build-bench -j"$(nproc)"
# Each benchmark writes only into its own temporary directory, removed when it ends.
export SDL_AUDIODRIVER=dummy
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "==== $b"
  scripts/on-test-display.sh "$b" "$@"
done
