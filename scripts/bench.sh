#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and runs each of them
# (on an Xvfb display, since the drawing benchmarks open a window).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRIDIDODA_BENCH=ON -DRIDIDODA_TESTS=OFF
cmake --build build-bench -j"$(nproc)"
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$(mktemp -d)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "==== $b"
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$b" "$@"
done
