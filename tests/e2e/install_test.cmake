# install_test: installs the build into a fresh prefix, checks what is there, then builds an
# outside C program against the installed library through the CMake package and through
# pkg-config, and runs each on the display the test runs with. The build's own library is
# the static one, unless the build was configured with RIDIDODA_SHARED.
# Arguments: -DBUILD=<build dir> -DSRC=<consumer source dir> -DWORK=<scratch dir>,
# -DSHARED=<RIDIDODA_SHARED of the build>, -DMAJOR=<major version>, -DAPP_ID=<the game's component id>, and -DFLAGS=<compiler
# flags> the library was built with that a program must share (sanitizers), and the build's
# -DCMAKE_INSTALL_LIBDIR and -DCMAKE_INSTALL_INCLUDEDIR. With -DDATA_PROJECT=<dir> it then
# runs the installed tools and builds that project's data with them, through the package's
# functions.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_support.cmake)
work_dir_make()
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
    share/quorvane/models.stz share/quorvane/strokefont.stz share/quorvane/level0.klmz
    share/quorvane/level0_tiles.png
    share/quorvane/univox.ttf share/quorvane/vectroid.ttf share/quorvane/music.mod
    share/quorvane/explosion.ogg share/quorvane/shoot.ogg
    share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
    ${CMAKE_INSTALL_MANDIR}/man6/quorvane.6.gz
    share/icons/hicolor/64x64/apps/quorvane.png share/icons/hicolor/128x128/apps/quorvane.png
    share/icons/hicolor/256x256/apps/quorvane.png share/doc/rididoda/LICENSE share/doc/rididoda/CHANGELOG.md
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

# The installed tools: each answers --version and --help and has its manual page, and the
# package's functions build an outside project's data with them.
if(DATA_PROJECT)
  foreach(tool stzc tmx2klmz klpack)
    run("${tool} --version" ${prefix}/bin/${tool} --version)
    if(NOT run_output MATCHES "^${tool} \\(rididoda\\) [0-9]+\\.[0-9]+\\.[0-9]+")
      message(FATAL_ERROR "${tool} --version says: ${run_output}")
    endif()
    run("${tool} --help" ${prefix}/bin/${tool} --help)
    if(NOT EXISTS ${prefix}/${CMAKE_INSTALL_MANDIR}/man1/${tool}.1.gz)
      message(FATAL_ERROR "no manual page for ${tool}")
    endif()
  endforeach()
  run("configuring the data project" ${CMAKE_COMMAND} -S ${DATA_PROJECT} -B ${WORK}/data-build
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  run("building the data project" ${CMAKE_COMMAND} --build ${WORK}/data-build)
  # Its data was made by the installed tools, not by the ones in the build tree.
  file(READ ${WORK}/data-build/CMakeFiles/texts.dir/build.make rules)
  if(NOT rules MATCHES "${prefix}/bin/stzc")
    message(FATAL_ERROR "the string table was not made by the installed stzc")
  endif()
  run("the data program" ${WORK}/data-build/datademo ${WORK}/data-build/data.img)
  if(NOT run_output MATCHES "Hello from a string table" OR NOT run_output MATCHES "datademo ok")
    message(FATAL_ERROR "the data program did not read its data: ${run_output}")
  endif()
endif()
work_dir_remove()
