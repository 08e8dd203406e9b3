#!/usr/bin/env bash
# Makes the Debian packages quorvane, librididoda0 and librididoda-dev in build-deb/packages:
# a release build for the prefix /usr with the shared library and the game's fonts as links
# to the font packages' files, then cpack. Extra arguments go to the configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DRIDIDODA_SHARED=ON -DQUORVANE_SYSTEM_FONTS=ON \
  -DRIDIDODA_TESTS=OFF -DRIDIDODA_BUILD_EXAMPLES=OFF -DQUORVANE_ONE_FILE_ALL=OFF "$@"
cmake --build build-deb -j"$(nproc)"
(cd build-deb && cpack -G DEB -B packages)
ls build-deb/packages/*.deb
