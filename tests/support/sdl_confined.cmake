# Fails when a source outside kelvo/platform/sdl2/ includes an SDL header; among the tests
# only the virtual pads' helper may, since pads can be plugged in only through SDL itself, and
# the Windows smoke programs in tests/windows/, which check a cross-built SDL2 before the
# library is built on it; among the benchmarks only the one that measures SDL_mixer as the
# mixer's anchor.
file(GLOB_RECURSE sources ${ROOT}/kelvo/*.cpp ${ROOT}/kelvo/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.h
     ${ROOT}/tools/*.cpp ${ROOT}/examples/*.c ${ROOT}/examples/*.cpp
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.c ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
set(offenders "")
foreach(f ${sources})
  if(f MATCHES "/kelvo/platform/sdl2/" OR f MATCHES "/tests/support/virtual_pad\\.cpp$"
     OR f MATCHES "/tests/windows/" OR f MATCHES "/bench/audio_peers\\.cpp$")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]SDL")
  if(hits)
    list(APPEND offenders ${f})
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "SDL included outside kelvo/platform/sdl2/: ${offenders}")
endif()
