# debian_packages_test: configures a packaging build of these sources in a scratch directory
# (prefix /usr, the shared library, the fonts as links to the system's), makes the Debian
# packages with cpack, unpacks the three into a scratch root and checks them: their control
# fields, their files, the game's --version, the font links, and an outside C program built
# by hand against the root's header and shared library and run on the test display. When
# lintian is installed it checks the packages too, and its errors fail the test.
# Arguments: -DSOURCE=<this source tree> -DBUILD=<build dir> -DSRC=<consumer source dir>
# -DWORK=<scratch dir> -DVERSION=<x.y.z> -DAPP_ID=<the game's component id>
# -DC_COMPILER=<path> -DCXX_COMPILER=<path>, and the build's -DCMAKE_INSTALL_LIBDIR and
# -DCMAKE_INSTALL_INCLUDEDIR.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_support.cmake)
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(STATUS "SKIP: dpkg-deb or dpkg-shlibdeps is missing; no Debian packages are made")
  return()
endif()
work_dir_make()
set(build ${WORK}/build)
set(root ${WORK}/root)

# Unoptimised, the quickest to compile; the game's one-file copy, tests and examples are not
# packaged and not built.
run("configuring the packaging build" ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_INSTALL_PREFIX=/usr -DRIDIDODA_SHARED=ON -DQUORVANE_SYSTEM_FONTS=ON
    -DRIDIDODA_TESTS=OFF -DRIDIDODA_BUILD_EXAMPLES=OFF -DQUORVANE_ONE_FILE_ALL=OFF -DQUORVANE_APP_ID=${APP_ID}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
run("building" ${CMAKE_COMMAND} --build ${build} --parallel 2)
# The cpack beside the cmake running this script.
get_filename_component(cmake_dir ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack PATHS ${cmake_dir} NO_DEFAULT_PATH REQUIRED)
run("cpack" ${CPACK} -G DEB -B ${WORK}/packages --config ${build}/CPackConfig.cmake)

# package name -> what Depends must name (besides what dpkg-shlibdeps adds).
set(packages quorvane librididoda0 librididoda-dev)
set(depends_quorvane "fonts-play" "fonts-hack")
set(depends_librididoda0 "libc6")
set(depends_librididoda-dev "librididoda0 (= ${VERSION})" "libsdl2-dev")
set(section_quorvane games)
set(section_librididoda0 libs)
set(section_librididoda-dev libdevel)
file(MAKE_DIRECTORY ${root})
foreach(package ${packages})
  file(GLOB deb ${WORK}/packages/${package}_${VERSION}_*.deb)
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    file(GLOB made ${WORK}/packages/*.deb)
    message(FATAL_ERROR "expected one ${package}_${VERSION}_<arch>.deb, cpack made: ${made}")
  endif()
  set(deb_${package} ${deb})
  foreach(field Package Version Section Depends Maintainer Description)
    run("dpkg-deb -f ${deb} ${field}" ${DPKG_DEB} -f ${deb} ${field})
    string(STRIP "${run_output}" value)
    set(${field} "${value}")
    if(value STREQUAL "")
      message(FATAL_ERROR "${package}: no ${field} field")
    endif()
  endforeach()
  if(NOT Package STREQUAL package OR NOT Version STREQUAL VERSION OR NOT Section STREQUAL section_${package})
    message(FATAL_ERROR "${deb}: Package '${Package}', Version '${Version}', Section '${Section}'")
  endif()
  string(REPLACE ", " ";" depends "${Depends}")
  foreach(needed ${depends_${package}})
    set(found OFF)
    foreach(dep ${depends})
      if(dep STREQUAL needed OR dep MATCHES "^${needed} \\(")
        set(found ON)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${package}: Depends '${Depends}' lacks ${needed}")
    endif()
  endforeach()
  run("dpkg-deb -x ${deb}" ${DPKG_DEB} -x ${deb} ${root})
  if(NOT EXISTS ${root}/usr/share/doc/${package}/copyright)
    message(FATAL_ERROR "${package} has no /usr/share/doc/${package}/copyright")
  endif()
endforeach()

# The game in /usr/games, its data where it looks from there (../share/quorvane), the fonts
# as links to the font packages' files, which it opens by name through them.
foreach(file usr/games/quorvane usr/share/quorvane/models.stz usr/share/quorvane/strokefont.stz
    usr/share/quorvane/level0.klmz
    usr/share/applications/${APP_ID}.desktop usr/share/metainfo/${APP_ID}.metainfo.xml
    usr/share/man/man6/quorvane.6.gz
    usr/share/icons/hicolor/256x256/apps/quorvane.png usr/share/doc/quorvane/CHANGELOG.md
    usr/include/rididoda.h usr/bin/stzc usr/bin/tmx2klmz usr/bin/klpack usr/share/man/man1/klpack.1.gz)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not in the packages: /${file}")
  endif()
endforeach()
# Programs built against the library ask for a library of this minor release.
run("dpkg-deb -I shlibs" ${DPKG_DEB} -I ${deb_librididoda0} shlibs)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
if(NOT run_output STREQUAL "librididoda ${CMAKE_MATCH_1} librididoda0 (>= ${VERSION}), librididoda0 (<< ${CMAKE_MATCH_1}.${next_minor}~)\n")
  message(FATAL_ERROR "librididoda0's shlibs: '${run_output}'")
endif()
# The desktop entry and the AppStream record, checked by their validators where installed.
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  run("appstreamcli validate" ${APPSTREAMCLI} validate --no-net --strict ${root}/usr/share/metainfo/${APP_ID}.metainfo.xml)
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  run("desktop-file-validate" ${DESKTOP_FILE_VALIDATE} ${root}/usr/share/applications/${APP_ID}.desktop)
endif()
foreach(font univox.ttf vectroid.ttf)
  set(link ${root}/usr/share/quorvane/${font})
  if(NOT IS_SYMLINK ${link})
    message(FATAL_ERROR "/usr/share/quorvane/${font} is not a link")
  endif()
  file(READ_SYMLINK ${link} target)
  get_filename_component(points_to ${target} ABSOLUTE BASE_DIR /usr/share/quorvane)
  if(IS_ABSOLUTE ${target} OR NOT points_to MATCHES "^/usr/share/fonts/truetype/(play|hack)/"
     OR NOT EXISTS ${points_to})
    message(FATAL_ERROR "/usr/share/quorvane/${font} points to '${points_to}'")
  endif()
endforeach()
run("quorvane --version" ${root}/usr/games/quorvane --version)
if(NOT run_output STREQUAL "quorvane ${VERSION}\n")
  message(FATAL_ERROR "quorvane --version said '${run_output}'")
endif()

# The shared library and its links, from the two library packages together.
file(GLOB_RECURSE libraries LIST_DIRECTORIES false ${root}/usr/lib/librididoda.so.${VERSION})
list(LENGTH libraries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one librididoda.so.${VERSION} under /usr/lib: ${libraries}")
endif()
get_filename_component(libdir ${libraries} DIRECTORY)
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
foreach(link librididoda.so.${major} librididoda.so)
  if(NOT IS_SYMLINK ${libdir}/${link} OR NOT EXISTS ${libdir}/${link})
    message(FATAL_ERROR "${libdir}/${link} is no working link")
  endif()
endforeach()
find_program(CC cc REQUIRED)
run("compiling by hand" ${CC} ${SRC}/consumer.c -o ${WORK}/consumer -I${root}/usr/include -L${libdir} -lrididoda)
check_links_shared(${WORK}/consumer ON librididoda.so.${major})
run_consumer("the outside program" ${WORK}/consumer ${libdir})

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --no-tag-display-limit ${deb_quorvane} ${deb_librididoda0} ${deb_librididoda-dev}
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian:\n${out}${err}")
  if(out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors:\n${out}")
  endif()
else()
  message(STATUS "lintian is not installed; the packages were not linted")
endif()
work_dir_remove()
