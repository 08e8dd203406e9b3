#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game, the tests, the format check and the
# benchmarks' table (python3) need, when missing (binutils' nm and readelf read the shared
# library's exports in the tests).
# Runs as root, or through sudo when it is available.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git binutils python3 dpkg-dev
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri
  libstb-dev libmodplug-dev libbz2-dev zlib1g-dev libvorbis-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsdl2-mixer-dev
  clang libclang-rt-dev clang-format
  xvfb xauth xdotool x11-utils x11-xkb-utils x11-xserver-utils libx11-dev
  fonts-dejavu-core fonts-play fonts-hack
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "deps: installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
