# install_shared_test: builds the library alone (no game, tools, tests or examples) with the
# shared library beside the static one, installs it into a fresh prefix and checks both: the
# shared library's name, links and exports, then an outside C program built four ways and
# run on the test display: through the CMake package against rididoda::rididoda (shared) and
# rididoda::rididoda_static, through pkg-config, and by hand with nothing but -lrididoda.
# Arguments: -DSOURCE=<this source tree> -DBUILD=<build dir> -DSRC=<consumer source dir>
# -DWORK=<scratch dir> -DVERSION=<x.y.z> -DC_COMPILER=<path> -DCXX_COMPILER=<path> (the
# build's compilers) -DSANITIZERS=<the build's sanitizer options> -DFLAGS=<their compiler
# flags, which a program linking the library must share>, and the build's
# -DCMAKE_INSTALL_LIBDIR and -DCMAKE_INSTALL_INCLUDEDIR.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_support.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/shared_exports.cmake)
work_dir_make()
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(prefix ${WORK}/prefix)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
set(soname librididoda.so.${major})

# Unoptimised: the quickest to compile, and the build that keeps the most inline code out of
# line, where an export would show.
run("configuring the library alone" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/lib -DCMAKE_BUILD_TYPE=Debug
    -DRIDIDODA_BUILD_GAME=OFF -DRIDIDODA_BUILD_TOOLS=OFF -DRIDIDODA_BUILD_EXAMPLES=OFF
    -DRIDIDODA_TESTS=OFF -DRIDIDODA_SHARED=ON -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${SANITIZERS}
    -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=${CMAKE_INSTALL_LIBDIR})
run("building the library" ${CMAKE_COMMAND} --build ${WORK}/lib --parallel 2)
run("installing the library" ${CMAKE_COMMAND} --install ${WORK}/lib)

# The library, its two links, the static archive and the package; none of the game.
foreach(file
    ${CMAKE_INSTALL_LIBDIR}/librididoda.a
    ${CMAKE_INSTALL_LIBDIR}/librididoda.so.${VERSION}
    ${CMAKE_INSTALL_INCLUDEDIR}/rididoda.h
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaConfig.cmake
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaConfigVersion.cmake
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaTargets.cmake
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig/rididoda.pc
    share/doc/rididoda/LICENSE share/doc/rididoda/CHANGELOG.md)
  if(NOT EXISTS ${prefix}/${file} OR IS_SYMLINK ${prefix}/${file})
    message(FATAL_ERROR "not installed as a file: ${file}")
  endif()
endforeach()
foreach(link_target librididoda.so.${major}:librididoda.so.${VERSION} librididoda.so:librididoda.so.${major})
  string(REPLACE ":" ";" link_target ${link_target})
  list(GET link_target 0 link)
  list(GET link_target 1 target)
  file(READ_SYMLINK ${libdir}/${link} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${link} points to '${points_to}', expected ${target}")
  endif()
endforeach()
foreach(file bin share/quorvane share/applications)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the library alone installed ${file}")
  endif()
endforeach()

check_shared_exports(${libdir}/librididoda.so.${VERSION} ${SOURCE}/kelvo/include/rididoda.h ${major})

# Through the CMake package, from a project that enables C alone.
build_with_package(${SRC} ${WORK}/cmake-build ${prefix} "${FLAGS}")
check_links_shared(${WORK}/cmake-build/consumer ON ${soname})
check_links_shared(${WORK}/cmake-build/consumer_static OFF ${soname})
run_consumer("the outside program (CMake, shared)" ${WORK}/cmake-build/consumer ${libdir})
run_consumer("the outside program (CMake, static)" ${WORK}/cmake-build/consumer_static ${libdir})

check_package_refuses_1_0(${WORK}/too-new ${prefix})

# Through pkg-config, without --static: the shared library needs nothing more.
separate_arguments(flags_before UNIX_COMMAND "${FLAGS}")
find_program(CC cc REQUIRED)
pkg_config_flags(${prefix} flags)
run("compiling with pkg-config" ${CC} ${SRC}/consumer.c -o ${WORK}/consumer-pc ${flags_before} ${flags})
check_links_shared(${WORK}/consumer-pc ON ${soname})
run_consumer("the outside program (pkg-config)" ${WORK}/consumer-pc ${libdir})

# By hand: a C compiler, the header's and the library's directories and -lrididoda, nothing
# else; the library names the C++ run-time and everything else it calls.
run("compiling by hand" ${CC} ${flags_before} ${SRC}/consumer.c -o ${WORK}/consumer-cc
    -I${prefix}/${CMAKE_INSTALL_INCLUDEDIR} -L${libdir} -lrididoda)
check_links_shared(${WORK}/consumer-cc ON ${soname})
run_consumer("the outside program (cc -lrididoda)" ${WORK}/consumer-cc ${libdir})
work_dir_remove()
