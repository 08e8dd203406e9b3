#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three ways: the suite in a
# normal build, the suite again with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets (clang, libFuzzer). GL and end-to-end tests run on one Xvfb display started
# here. Every stage runs; the script exits non-zero when any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh || exit 1

jobs=$(nproc)
failed=()
export SDL_AUDIODRIVER=dummy

stage() {  # stage <name> <build dir> <ctest args> -- <cmake args>
  local name=$1 dir=$2 ctest_args=$3
  shift 4
  echo "==== $name ($dir)"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; failed+=("$name: configure"); return
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    failed+=("$name: build"); return
  fi
  # shellcheck disable=SC2086
  if ! (cd "$dir" && "$root/scripts/on-test-display.sh" ctest --output-on-failure -j"$jobs" $ctest_args); then
    failed+=("$name: tests")
  fi
}

stage "tests" build "" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDIDODA_TESTS=ON
stage "tests with ASan and UBSan" build-asan "" -- -DCMAKE_BUILD_TYPE=Debug -DRIDIDODA_TESTS=ON -DRIDIDODA_SANITIZE=ON
stage "fuzz targets" build-fuzz "-L fuzz" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDIDODA_TESTS=OFF -DRIDIDODA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All stages passed."
