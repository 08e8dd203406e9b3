# Cross toolchain for 64-bit Windows with Debian's mingw-w64 (gcc-mingw-w64-x86-64-posix,
# g++-mingw-w64-x86-64-posix). The posix-threads variant of the compilers is named outright:
# the win32 variant's libstdc++ has no std::thread, std::mutex or std::condition_variable, which
# the library's audio and file layers use. Its winpthreads runtime is linked statically, like
# libgcc and libstdc++, so a built .exe needs no DLL beside it.
# Libraries are looked for only in the cross prefix that scripts/windows-deps.sh fills
# (RIDIDODA_WINDOWS_PREFIX, default <build dir>/deps/prefix) and in mingw-w64's own sysroot,
# never among the host's: the host's SDL2 or zlib would link but not run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# The prefix is passed on to try_compile projects, which read this file again.
if(NOT RIDIDODA_WINDOWS_PREFIX)
  if(DEFINED ENV{RIDIDODA_WINDOWS_PREFIX})
    set(RIDIDODA_WINDOWS_PREFIX $ENV{RIDIDODA_WINDOWS_PREFIX})
  else()
    set(RIDIDODA_WINDOWS_PREFIX ${CMAKE_BINARY_DIR}/deps/prefix)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RIDIDODA_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${RIDIDODA_WINDOWS_PREFIX} /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${RIDIDODA_WINDOWS_PREFIX})

# pkg-config reads the prefix's .pc files alone (sdl2.pc, libmodplug.pc, bzip2.pc, zlib.pc).
set(ENV{PKG_CONFIG_LIBDIR} ${RIDIDODA_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# FindZLIB would take mingw-w64's import library libz.dll.a, whose zlib1.dll a Windows machine
# does not have; libz.a beside it is linked instead.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests and tools built for Windows run under Wine (scripts/windows.sh sets up its prefix).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(RIDIDODA_WINE wine)
  if(RIDIDODA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RIDIDODA_WINE})
  endif()
endif()
