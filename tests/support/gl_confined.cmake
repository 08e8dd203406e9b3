# Fails when a source other than kelvo/render_gl.h includes an OpenGL header: that header
# is the one that keeps <windows.h> (its near/far macros, its POINT) out of the render files
# of a Windows build, and takes the constants past GL 1.1 from <GL/glext.h>. Exempt, since
# they do not build on the library: the Windows smoke programs (tests/windows/) and the
# benchmarks' stand-alone programs (bench/programs/). ROOT is the tree to check.
file(GLOB_RECURSE sources ${ROOT}/kelvo/*.cpp ${ROOT}/kelvo/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.h
     ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h ${ROOT}/examples/*.c ${ROOT}/examples/*.cpp ${ROOT}/examples/*.h
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.c ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h
     ${ROOT}/bench/*.c)
set(offenders "")
foreach(f ${sources})
  file(RELATIVE_PATH relative ${ROOT} ${f})
  if(relative STREQUAL "kelvo/render_gl.h" OR relative MATCHES "^(tests/windows|bench/programs)/"
     OR relative MATCHES "^tests/support/gl_confined_stray/")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](GL|OpenGL)/")
  if(hits)
    list(APPEND offenders ${f})
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "OpenGL included past kelvo/render_gl.h: ${offenders}")
endif()
