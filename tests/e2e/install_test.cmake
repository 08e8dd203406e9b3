# install_test: installs the build into a fresh prefix, checks what is there, then builds an
# outside C program against the installed library through the CMake package and through
# pkg-config, and runs each on the display the test runs with. The build's own library is
# the static one, unless the build was configured with RIDIDODA_SHARED.
# Arguments: -DBUILD=<build dir> -DSRC=<consumer source dir> -DWORK=<scratch dir>,
# -DSHARED=<RIDIDODA_SHARED of the build>, -DMAJOR=<major version>, and -DFLAGS=<compiler
# flags> the library was built with that a program must share (sanitizers), and the build's
# -DCMAKE_INSTALL_LIBDIR and -DCMAKE_INSTALL_INCLUDEDIR.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_support.cmake)
check_work()
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
set(soname librididoda.so.${MAJOR})
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

foreach(file
    ${CMAKE_INSTALL_LIBDIR}/librididoda.a
    ${CMAKE_INSTALL_INCLUDEDIR}/rididoda.h
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaConfig.cmake
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaConfigVersion.cmake
    ${CMAKE_INSTALL_LIBDIR}/cmake/rididoda/rididodaTargets.cmake
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig/rididoda.pc
    bin/quorvane
    share/quorvane/models.stz share/quorvane/level0.klmz share/quorvane/level0_tiles.png
    share/quorvane/univox.ttf share/quorvane/vectroid.ttf share/quorvane/music.mod
    share/quorvane/explosion.ogg share/quorvane/shoot.ogg
    share/applications/quorvane.desktop
    share/icons/hicolor/64x64/apps/quorvane.png
    share/doc/quorvane/LICENSE share/doc/quorvane/THIRD_PARTY.md share/doc/quorvane/CHANGELOG.md
    share/quorvane/THIRD_PARTY.md share/quorvane/licenses/Play.txt share/quorvane/licenses/Hack.txt)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB shared_files ${libdir}/librididoda.so*)
if(NOT SHARED AND shared_files)
  message(FATAL_ERROR "a build without RIDIDODA_SHARED installed ${shared_files}")
endif()

# Through the CMake package, from a project that enables C alone: rididoda::rididoda is the
# static library here (unless the build was shared), and rididoda::rididoda_static is too.
build_with_package(${SRC} ${WORK}/cmake-build ${prefix} "${FLAGS}")
check_links_shared(${WORK}/cmake-build/consumer ${SHARED} ${soname})
check_links_shared(${WORK}/cmake-build/consumer_static OFF ${soname})
run_consumer("the outside program (CMake)" ${WORK}/cmake-build/consumer ${libdir})
run_consumer("the outside program (CMake, static target)" ${WORK}/cmake-build/consumer_static ${libdir})

check_package_refuses_1_0(${WORK}/too-new ${prefix})

# Through pkg-config: for the static library its private requirements are asked for too.
pkg_config_flags(${prefix} flags --static)
separate_arguments(flags_before UNIX_COMMAND "${FLAGS}")
find_program(CC cc REQUIRED)
run("compiling with pkg-config" ${CC} ${SRC}/consumer.c -o ${WORK}/consumer-pc ${flags_before} ${flags})
run_consumer("the outside program (pkg-config)" ${WORK}/consumer-pc ${libdir})
