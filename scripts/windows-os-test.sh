#!/usr/bin/env bash
# windows-os-test.sh <build dir>: builds tests/windows/os/ (the os contract's test over
# kelvo/platform/win32/) with cmake/mingw-w64-x86_64.cmake into <build dir>/windows-os and runs
# its cases through ctest under Wine on a fresh Xvfb display (scripts/on-wine.sh). The
# dependencies' prefix is $RIDIDODA_WINDOWS_PREFIX when set, else <build dir>/deps/prefix,
# made by scripts/windows-deps.sh when missing. Exits 0 only when every case passes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --under-wine ]; then
  cd "$2" && exec ctest --output-on-failure --timeout 120
fi
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: windows-os-test.sh <build dir>" >&2
  exit 2
fi
mkdir -p "$1"
build=$(cd "$1" && pwd)
prefix=${RIDIDODA_WINDOWS_PREFIX:-$build/deps/prefix}
[ -n "${RIDIDODA_WINDOWS_PREFIX:-}" ] || [ -d "$prefix" ] || "$root/scripts/windows-deps.sh" "$build"
out=$build/windows-os
cmake --fresh -S "$root/tests/windows/os" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DRIDIDODA_WINDOWS_PREFIX="$prefix" >"$out.configure.log" 2>&1 ||
  { echo "windows-os-test: configuring failed (log: $out.configure.log)"; exit 1; }
cmake --build "$out" -j4 2>&1 | tee "$out.build.log" | grep -E 'warning|error' || true
[ -f "$out/os_contract_test.exe" ] || { echo "windows-os-test: build failed (log: $out.build.log)"; exit 1; }
exec "$root/scripts/on-wine.sh" "$build" "$0" --under-wine "$out"
