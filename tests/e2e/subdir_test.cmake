# subdir_test: configures an outside project that adds this source tree with add_subdirectory
# (tests/fixtures/pkg/subdir) on a machine without the game's fonts, builds it, and runs its
# program on the test display. Added that way, the project builds the library alone: the
# game, its data (which needs the fonts), the tools, tests and examples are not configured,
# and nothing they need is looked for.
# Arguments: -DSOURCE=<this source tree> -DBUILD=<build dir> -DSRC=<fixture dir>
# -DWORK=<scratch dir> -DC_COMPILER=<path> -DCXX_COMPILER=<path> (the build's compilers), and
# the build's -DCMAKE_INSTALL_LIBDIR and -DCMAKE_INSTALL_INCLUDEDIR.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_support.cmake)
work_dir_make()
set(build ${WORK}/build)

# No build type: nothing optimised, the quickest build of the library's sources.
run("configuring the outside project" ${CMAKE_COMMAND} -S ${SRC} -B ${build} -DRIDIDODA_SOURCE_DIR=${SOURCE}
    -DRIDIDODA_FONT_UNIVOX=/nonexistent/Play-Bold.ttf -DRIDIDODA_FONT_VECTROID=/nonexistent/Hack-Regular.ttf
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
foreach(dir data src tools tests examples bench)
  if(EXISTS ${build}/rididoda/${dir})
    message(FATAL_ERROR "the library alone configured ${dir}/")
  endif()
endforeach()
# What only the tools, the tests or the benchmarks need stays unlooked-for.
file(STRINGS ${build}/CMakeCache.txt found REGEX "^(VORBISENC_FOUND|ZLIB_INCLUDE_DIR|GTest_DIR|X11_X11_LIB|benchmark_DIR)[:=]")
if(found)
  message(FATAL_ERROR "the library alone looked for what the rest needs: ${found}")
endif()

run("building the outside project" ${CMAKE_COMMAND} --build ${build} --parallel 2)
run_consumer("the outside program" ${build}/consumer)
if(NOT EXISTS ${build}/consumer_alias)
  message(FATAL_ERROR "consumer_alias (linked with rididoda::rididoda) was not built")
endif()
work_dir_remove()
