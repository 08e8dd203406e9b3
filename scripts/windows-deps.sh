#!/usr/bin/env bash
# windows-deps.sh <build dir>: the libraries a Windows build links, cross-compiled for
# x86_64-w64-mingw32 with cmake/mingw-w64-x86_64.cmake into <build dir>/deps/prefix, and the
# Debian packages that cross build and Wine need. SDL2, libmodplug, bzip2, stb, libogg and
# libvorbis are built, static, from Debian's own source packages (scripts/source-package.sh
# unpacks them into <build dir>/deps/deb-src); GoogleTest from /usr/src/googletest; zlib is
# Debian's libz-mingw-w64-dev. A library built before is kept: <build dir>/deps/stamps/<name>
# marks it finished and holds the seconds its build took. Removes nothing; builds at most -j4.
# The prefix then holds lib/pkgconfig/{sdl2,libmodplug,bzip2,zlib,stb,ogg,vorbis,vorbisenc}.pc,
# the CMake configs of GTest, SDL2, Ogg and Vorbis, and only static libraries, so each .pc
# file's Libs line names all a static link needs (pkg_check_modules reads Libs alone).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32

packages=(
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64 xvfb xauth
  cmake ninja-build pkg-config dpkg-dev make googletest libstb-dev
)

install_packages() {
  local missing=() p sudo=""
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "windows-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=sudo
  fi
  echo "windows-deps: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs build_<name> once; the stamp is written only when it succeeded.
built() {
  local name=$1 start
  if [ -f "$stamps/$name" ]; then
    echo "windows-deps: $name already built ($(cat "$stamps/$name") s)"
    return 0
  fi
  start=$(date +%s.%N)
  "build_$name"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", b - a }' >"$stamps/$name"
  echo "windows-deps: $name built in $(cat "$stamps/$name") s"
}

source_tree() {
  "$root/scripts/source-package.sh" "$1" "$deps/deb-src"
}

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRIDIDODA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release "$@"
}

# The prefix's libraries are static alone: a .pc file's private libraries join its Libs line.
flatten_pc() {
  local pc=$1 private
  private=$(sed -n 's/^Libs\.private:[[:space:]]*//p' "$pc")
  [ -n "$private" ] || return 0
  sed -i -e "s|^Libs:.*|& $private|" -e '/^Libs\.private:/d' "$pc"
}

# SDL2 with its Windows drivers only: WGL OpenGL video, WASAPI, DirectSound and winmm audio.
# Tests print to the console, so the -mwindows of SDL's own .pc is left to the game's link.
build_sdl2() {
  local tree
  tree=$(source_tree libsdl2)
  cmake_cross -S "$tree" -B "$deps/build/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_OPENGL=ON -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_WASAPI=ON -DSDL_DIRECTX=ON \
    -DSDL_RENDER_D3D=ON -DSDL_HIDAPI=ON
  cmake --build "$deps/build/sdl2" -j4
  cmake --install "$deps/build/sdl2" >/dev/null
}

# Built out of its tree by the package's own configure.
build_modplug() {
  local tree dir=$deps/build/modplug
  tree=$(source_tree libmodplug)
  mkdir -p "$dir"
  (cd "$dir" && "$tree/configure" -q --host=$triplet --prefix="$prefix" --enable-static \
    --disable-shared CC=$triplet-gcc-posix CXX=$triplet-g++-posix \
    CXXFLAGS="-O2 -Wno-register" && make -s -j4 && make -s install)
}

# The library alone: its Makefile builds the command-line tools too and runs them.
build_bzip2() {
  local tree dir=$deps/build/bzip2 f version pids=() pid
  tree=$(source_tree bzip2)
  mkdir -p "$dir" "$prefix/lib/pkgconfig" "$prefix/include"
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $triplet-gcc-posix -O2 -D_FILE_OFFSET_BITS=64 -c "$tree/$f.c" -o "$dir/$f.o" &
    pids+=($!)
    [ ${#pids[@]} -lt 4 ] && continue
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  $triplet-gcc-ar-posix rcs "$dir/libbz2.a" "$dir"/*.o
  install -m 644 "$dir/libbz2.a" "$prefix/lib/"
  install -m 644 "$tree/bzlib.h" "$prefix/include/"
  version=$(sed -n 's/^#define BZ_VERSION[[:space:]]*"\([0-9.]*\).*/\1/p' "$tree/bzlib_private.h")
  cat >"$prefix/lib/pkgconfig/bzip2.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: bzip2
Description: bzip2 compression library (static, for $triplet)
Version: $version
Libs: -L\${libdir} -lbz2
Cflags: -I\${includedir}
EOF
}

# libogg and libvorbis (with vorbisenc) for the tests, which write the Vorbis files they
# play (tools/vorbis_write.h); the library decodes Vorbis by itself.
build_ogg() {
  local tree
  tree=$(source_tree libogg)
  cmake_cross -S "$tree" -B "$deps/build/ogg" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF \
    -DBUILD_TESTING=OFF
  cmake --build "$deps/build/ogg" -j4
  cmake --install "$deps/build/ogg" >/dev/null
}

build_vorbis() {
  local tree
  tree=$(source_tree libvorbis)
  cmake_cross -S "$tree" -B "$deps/build/vorbis" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
  cmake --build "$deps/build/vorbis" -j4
  cmake --install "$deps/build/vorbis" >/dev/null
}

# stb's implementations, compiled by the package's own Makefile as Debian's libstb is (the
# library calls into them rather than compiling them itself), in a copy of the tree: the
# Makefile writes its generated sources beside the headers. The headers go to include/stb/,
# where both <stb_image.h> and <stb/stb_image.h> find them, as on Debian.
build_stb() {
  local tree dir=$deps/build/stb h
  tree=$(source_tree libstb)
  mkdir -p "$dir" "$prefix/include/stb" "$prefix/lib"
  cp -R "$tree/." "$dir/"
  make -s -C "$dir" -j4 CC=$triplet-gcc-posix AR=$triplet-gcc-ar-posix MULTIARCH=$triplet \
    CFLAGS="-O2 -fwrapv -w" libstb.a
  install -m 644 "$dir/libstb.a" "$prefix/lib/"
  for h in "$dir"/*.h "$dir/deprecated/stb.h"; do install -m 644 "$h" "$prefix/include/stb/"; done
  install -m 644 "$dir/stb_vorbis.c" "$prefix/include/stb/stb_vorbis.h"
}

build_googletest() {
  cmake_cross -S /usr/src/googletest -B "$deps/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$deps/build/googletest" -j4
  cmake --install "$deps/build/googletest" >/dev/null
}

# The prefix's .pc files as the main build reads them; run on every call (each edit holds
# when made twice). SDL2's -mwindows is left out: tests print to the console, and the game's
# link asks for the GUI subsystem itself. MODPLUG_STATIC makes modplug.h declare plain (not
# dllimport) functions. zlib (libz-mingw-w64-dev) and stb get .pc files here so the
# prefix's pkgconfig directory alone answers the main build; zlib's names no -I of
# mingw-w64's own include directory, which would come before libstdc++'s wrappers and break
# their #include_next. The -static link takes libz.a over libz.dll.a.
write_pcs() {
  local pc=$prefix/lib/pkgconfig
  flatten_pc "$pc/sdl2.pc"
  sed -i 's/[[:space:]]-mwindows//g' "$pc/sdl2.pc"
  flatten_pc "$pc/libmodplug.pc"
  flatten_pc "$pc/vorbis.pc"
  grep -q -- '-DMODPLUG_STATIC' "$pc/libmodplug.pc" || sed -i 's|^Cflags:.*|& -DMODPLUG_STATIC|' "$pc/libmodplug.pc"
  cat >"$pc/zlib.pc" <<EOF
Name: zlib
Description: zlib compression library (libz-mingw-w64-dev, in mingw-w64's own directories)
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
Libs: -lz
Cflags:
EOF
  cat >"$pc/stb.pc" <<EOF
Name: stb
Description: single-file public domain libraries (Debian's libstb, static, for $triplet)
Version: $(dpkg-query -W -f='${Version}' libstb-dev)
Libs: -L$prefix/lib -lstb
Cflags: -I$prefix/include/stb -I$prefix/include
EOF
}

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: windows-deps.sh <build dir>" >&2
  exit 2
fi
install_packages
mkdir -p "$1"
build=$(cd "$1" && pwd)
deps=$build/deps
prefix=$deps/prefix
stamps=$deps/stamps
mkdir -p "$prefix" "$stamps" "$deps/build"
export RIDIDODA_WINDOWS_PREFIX=$prefix

built bzip2
built modplug
built stb
built googletest
built ogg
built vorbis
built sdl2
write_pcs
echo "windows-deps: prefix $prefix ($(wine --version 2>/dev/null || echo 'no wine'))"
