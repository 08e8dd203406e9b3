#!/usr/bin/env bash
# Makes the game's screenshot gallery: builds the screenshot program in build/ (with the game's
# data) and runs it on a fresh Xvfb display. It plays the shipped level with the tests'
# scripted player and writes menu.png, play.png, hit.png, grenade.png and boss.png into a new
# directory (shots-XXXXXX, made by mktemp) inside the directory given (build/screenshots by
# default, made when missing), so nothing already there is ever written over; it says where.
# --half writes them at half size, as docs/ keeps two of them for the README.
# Usage: scripts/screenshots.sh [--half] [directory]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh
half=()
if [ "${1:-}" = --half ]; then
  half=(--half)
  shift
fi
out=${1:-build/screenshots}
mkdir -p -- "$out"
out=$(mktemp -d "$(cd -- "$out" && pwd)/shots-XXXXXX")
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDIDODA_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target quorvane_screenshots
SDL_AUDIODRIVER=dummy RIDIDODA_BUILD_DIR="$root/build" \
  scripts/on-test-display.sh "$root/build/tests/quorvane_screenshots" "${half[@]}" "$out"
