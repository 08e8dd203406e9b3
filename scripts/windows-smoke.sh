#!/usr/bin/env bash
# windows-smoke.sh <build dir>: proves the Windows cross build works before the library is
# built with it. Builds the dependencies when needed (scripts/windows-deps.sh), builds
# tests/windows/ with cmake/mingw-w64-x86_64.cmake into <build dir>/windows-smoke, and runs
# it under Wine on a fresh Xvfb display (scripts/on-wine.sh): sdl_smoke draws with OpenGL,
# reads the pixels back and opens the audio device; runtime_smoke's GoogleTest cases run
# through ctest. Ends with one line, "windows-smoke: pass ..." or "windows-smoke: fail ...",
# and exits 0 only on a pass.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# Inside on-wine.sh: runs both programs and reports.
if [ "${1:-}" = --under-wine ]; then
  smoke=$2
  start=$(date +%s.%N)
  status=0
  found=$(wine "$smoke/sdl_smoke.exe" 2>"$smoke/sdl_smoke.log") || status=$?
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  tests=0
  (cd "$smoke" && ctest --output-on-failure --timeout 120 >"$smoke/ctest.log" 2>&1) || tests=$?
  summary=$(grep -E 'tests passed' "$smoke/ctest.log" || echo "ctest gave no summary")
  line=${found#sdl_smoke: }
  line=${line#result=pass }
  line=${line#result=fail }
  if [ "$status" -eq 0 ] && [ "$tests" -eq 0 ]; then
    echo "windows-smoke: pass $line runtime=\"$summary\" wine=$(wine --version 2>/dev/null) sdl_smoke_seconds=$seconds"
    exit 0
  fi
  echo "windows-smoke: fail ${line:-sdl_smoke exited $status printing nothing} runtime=\"$summary\"" \
    "(logs: $smoke/sdl_smoke.log, $smoke/ctest.log)"
  exit 1
fi

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: windows-smoke.sh <build dir>" >&2
  exit 2
fi
mkdir -p "$1"
build=$(cd "$1" && pwd)
"$root/scripts/windows-deps.sh" "$build"
smoke=$build/windows-smoke
# Configured afresh each time: pkg_check_modules keeps what it found in the cache, and a
# library that joined the prefix since would go unseen.
cmake --fresh -S "$root/tests/windows" -B "$smoke" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DRIDIDODA_WINDOWS_PREFIX="$build/deps/prefix" >"$smoke.configure.log" 2>&1 ||
  { echo "windows-smoke: fail: configuring tests/windows (log: $smoke.configure.log)"; exit 1; }
cmake --build "$smoke" -j4 >"$smoke.build.log" 2>&1 ||
  { echo "windows-smoke: fail: building tests/windows (log: $smoke.build.log)"; exit 1; }
# Linked statically: a program needs no DLL but Windows' own (none of mingw-w64's run-time,
# SDL2.dll or zlib1.dll, which a Windows machine does not have).
for exe in "$smoke/sdl_smoke.exe" "$smoke/runtime_smoke.exe"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -i -E '^(lib.*|sdl2|zlib1)\.dll$' | tr '\n' ' ' || true)
  [ -z "$foreign" ] || { echo "windows-smoke: fail: $(basename "$exe") needs $foreign"; exit 1; }
done
exec "$root/scripts/on-wine.sh" "$build" "$0" --under-wine "$smoke"
