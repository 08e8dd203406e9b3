# install_test: installs the build into a fresh prefix, checks what is there, then builds an
# outside C program against the installed library twice, through the CMake package and
# through pkg-config, and runs each on the display the test runs with.
# Arguments: -DBUILD=<build dir> -DSRC=<consumer source dir> -DWORK=<scratch dir>, and
# -DFLAGS=<compiler flags> the library was built with that a program must share (sanitizers).
# With -DDATA_PROJECT=<dir> it then runs the installed tools and builds that project's data
# with them, through the package's functions.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# WORK is emptied first: it must be an absolute path strictly inside the build tree, also
# once symbolic links are resolved, or nothing is removed.
function(check_work)
  if(NOT IS_ABSOLUTE "${WORK}" OR NOT IS_ABSOLUTE "${BUILD}")
    message(FATAL_ERROR "WORK and BUILD must be absolute paths: ${WORK}, ${BUILD}")
  endif()
  cmake_path(NORMAL_PATH WORK OUTPUT_VARIABLE work)
  cmake_path(NORMAL_PATH BUILD OUTPUT_VARIABLE build)
  file(REAL_PATH "${WORK}" work_real)
  file(REAL_PATH "${BUILD}" build_real)
  cmake_path(IS_PREFIX build "${work}" NORMALIZE inside)
  cmake_path(IS_PREFIX build_real "${work_real}" NORMALIZE inside_real)
  if(NOT inside OR NOT inside_real OR work STREQUAL build OR work STREQUAL "${build}/"
     OR work_real STREQUAL build_real)
    message(FATAL_ERROR "WORK must lie inside the build tree ${BUILD}: ${WORK}")
  endif()
endfunction()
check_work()
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

include(GNUInstallDirs)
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

# Through the CMake package.
run("configuring the outside program" ${CMAKE_COMMAND} -S ${SRC} -B ${WORK}/cmake-build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run("building the outside program" ${CMAKE_COMMAND} --build ${WORK}/cmake-build)
run("the outside program (CMake)" ${WORK}/cmake-build/consumer)
if(NOT run_output MATCHES "consumer ok")
  message(FATAL_ERROR "the CMake-built program did not finish: ${run_output}")
endif()

# The package's version file refuses a version it does not keep the interface of.
file(WRITE ${WORK}/too-new/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.20)\nproject(too_new LANGUAGES C)\nfind_package(rididoda 1.0 REQUIRED)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/too-new -B ${WORK}/too-new/build -DCMAKE_PREFIX_PATH=${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "rididoda")
  message(FATAL_ERROR "find_package(rididoda 1.0) was not refused (${rc}):\n${err}")
endif()

# Through pkg-config: the library is static, so its private requirements are asked for too.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig)
find_program(PKG_CONFIG pkg-config REQUIRED)
run("pkg-config version" ${PKG_CONFIG} --atleast-version=0.2 rididoda)
run("pkg-config" ${PKG_CONFIG} --static --cflags --libs rididoda)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${FLAGS} ${flags}")
find_program(CC cc REQUIRED)
run("compiling with pkg-config" ${CC} ${SRC}/consumer.c -o ${WORK}/consumer-pc ${flags})
run("the outside program (pkg-config)" ${WORK}/consumer-pc)
if(NOT run_output MATCHES "consumer ok")
  message(FATAL_ERROR "the pkg-config-built program did not finish: ${run_output}")
endif()

# The installed tools: each answers --version and --help and has its manual page, and the
# package's functions build an outside project's data with them.
if(DATA_PROJECT)
  foreach(tool stzc tmx2klmz klpack)
    run("${tool} --version" ${prefix}/bin/${tool} --version)
    if(NOT run_output MATCHES "^${tool} \\(rididoda\\) [0-9]+\\.[0-9]+\\.[0-9]+")
      message(FATAL_ERROR "${tool} --version says: ${run_output}")
    endif()
    run("${tool} --help" ${prefix}/bin/${tool} --help)
    if(NOT EXISTS ${prefix}/${CMAKE_INSTALL_MANDIR}/man1/${tool}.1)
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
