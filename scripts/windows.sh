#!/usr/bin/env bash
# windows.sh [deps|smoke|tools|build] <build dir>: the Windows build, cross-compiled on this
# Debian machine with mingw-w64 and run under Wine. Everything lives inside <build dir>:
#   deps/     the cross-built libraries and their sources (scripts/windows-deps.sh)
#   host/     a native build of the data tools, which make the data of the Windows build
#   windows/  the library, game and examples built with cmake/mingw-w64-x86_64.cmake; the
#             GoogleTest suites stay off there: they drive X11, xdotool and POSIX processes
#   wine/     the Wine prefix and HOME the programs run with (scripts/on-wine.sh)
# deps installs the cross compilers and Wine when missing and builds the libraries; smoke
# checks them with tests/windows/ under Wine (scripts/windows-smoke.sh); tools builds the
# native tools; build (the default) does deps and tools, then configures and builds windows/.
# Run the game with: scripts/on-wine.sh <build dir> wine <build dir>/windows/quorvane.exe
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tools=(stzc tmx2klmz klpack sfxsynth modcompose leveltiles icondraw isotiles refgen)

usage() {
  echo "usage: windows.sh [deps|smoke|tools|build] <build dir>" >&2
  exit 2
}

host_tools() {
  cmake -S "$root" -B "$build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIDIDODA_BUILD_TOOLS=ON -DRIDIDODA_BUILD_GAME=OFF -DRIDIDODA_BUILD_EXAMPLES=OFF \
    -DRIDIDODA_TESTS=OFF >"$build/host.configure.log"
  cmake --build "$build/host" -j4 --target "${tools[@]}"
}

windows_build() {
  cmake -S "$root" -B "$build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DRIDIDODA_WINDOWS_PREFIX="$build/deps/prefix" \
    -DCMAKE_PROJECT_quorvane_INCLUDE="$root/cmake/windows-host-tools.cmake" \
    -DRIDIDODA_HOST_TOOLS="$build/host/tools" -DRIDIDODA_BUILD_TOOLS=OFF -DRIDIDODA_TESTS=OFF
  cmake --build "$build/windows" -j4
}

command=build
case ${1:-} in
  deps | smoke | tools | build) command=$1; shift ;;
esac
if [ $# -ne 1 ] || [ -z "$1" ]; then usage; fi
mkdir -p "$1"
build=$(cd "$1" && pwd)

case $command in
  deps) exec "$root/scripts/windows-deps.sh" "$build" ;;
  smoke) exec "$root/scripts/windows-smoke.sh" "$build" ;;
  tools) host_tools ;;
  build)
    "$root/scripts/windows-deps.sh" "$build"
    host_tools
    windows_build
    ;;
esac
