# Debian packages, made by `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# -DRIDIDODA_SHARED=ON (-DQUORVANE_SYSTEM_FONTS=ON links the game's fonts to the font
# packages' files; scripts/package.sh does all of it). One package per install component:
#   quorvane         (game)     the game, its data, desktop entry, AppStream record, icons
#                               and manual page
#   librididoda0     (runtime)  the shared library and its SONAME link
#   librididoda-dev  (dev)      header, static library, .so link, CMake and pkg-config
#                               packages, the tools stzc, tmx2klmz and klpack
# dpkg-shlibdeps works out what each needs of the system's libraries; the rest is named here.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The quorvane and rididoda developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Maintainer field wants a name and an address; none has been chosen yet, so the address
# is one that cannot be delivered to (.invalid) until a builder names a real one.
set(RIDIDODA_PACKAGE_MAINTAINER "The quorvane and rididoda developers <maintainers@quorvane.invalid>"
  CACHE STRING "Maintainer field of the Debian packages: name <address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RIDIDODA_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Owner root for every file, whoever builds; programs and the library stripped, as packages
# ship them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL dev)
if(RIDIDODA_SHARED)
  list(APPEND CPACK_COMPONENTS_ALL runtime)
endif()
if(RIDIDODA_BUILD_GAME)
  list(APPEND CPACK_COMPONENTS_ALL game)
endif()

# Each package's first description line is its summary; CPack indents the rest.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-play, fonts-hack")
set(CPACK_DEBIAN_GAME_DESCRIPTION "side-scrolling vector shooter
Quorvane is a side-scrolling shooter drawn in glowing vector lines, with
synthesised sound effects and tracker music. It plays with the keyboard or a
game controller.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME librididoda0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so programs built against the library depend on this package, and the
# ldconfig trigger (CPack also adds ldconfig calls to postinst and postrm, which lintian
# warns of; they are harmless). Before 1.0 a minor release may change
# the interface under the same SONAME, so a program built against 0.2.x asks for a 0.2 library
# of at least that patch level; from 1.0 on the SONAME carries such changes and ">=" will do.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  math(EXPR next_minor "${PROJECT_VERSION_MINOR} + 1")
  set(shlibs_depends "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${PROJECT_VERSION}), ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (<< 0.${next_minor}~)")
else()
  set(shlibs_depends "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${PROJECT_VERSION})")
endif()
set(control_dir ${PROJECT_BINARY_DIR}/debian-runtime)
file(WRITE ${control_dir}/shlibs "librididoda ${PROJECT_VERSION_MAJOR} ${shlibs_depends}\n")
file(WRITE ${control_dir}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${control_dir}/shlibs ${control_dir}/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "small 2D game library over OpenGL and SDL2 (shared library)
rididoda draws sprites, vector models, tile maps and text with OpenGL 1.x,
plays sound effects and tracker music, and reads input, files and data
containers through SDL2.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME librididoda-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS ON)
# The static library and the packages for CMake and pkg-config name the development files of
# what the library calls.
set(dev_depends "libsdl2-dev, libgl-dev, libstb-dev, libmodplug-dev, libbz2-dev")
if(RIDIDODA_SHARED)
  set(dev_depends "librididoda0 (= ${CPACK_PACKAGE_VERSION}), ${dev_depends}")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${dev_depends}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "small 2D game library over OpenGL and SDL2 (development files)
rididoda draws sprites, vector models, tile maps and text with OpenGL 1.x,
plays sound effects and tracker music, and reads input, files and data
containers through SDL2.
.
This package holds the header, the static library, the packages for CMake and
pkg-config, and the data tools stzc, tmx2klmz and klpack.")

# Every Debian package carries a copyright file and a Debian change log (changelog.gz, the
# release's entry) in /usr/share/doc/<package>. The game's copyright is installed with its
# documents (data/CMakeLists.txt); the rest is for the packages alone, so a plain
# `cmake --install` leaves it out.
execute_process(COMMAND date -u -R -d "${RIDIDODA_RELEASE_DATE} 00:00:00 UTC" OUTPUT_VARIABLE release_date
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
find_program(GZIP gzip REQUIRED)
foreach(component_package game:quorvane runtime:librididoda0 dev:librididoda-dev)
  string(REPLACE ":" ";" component_package ${component_package})
  list(GET component_package 0 component)
  list(GET component_package 1 package)
  if(NOT component IN_LIST CPACK_COMPONENTS_ALL)
    continue()
  endif()
  set(changelog ${PROJECT_BINARY_DIR}/debian-${package}/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${changelog} @ONLY)
  execute_process(COMMAND ${GZIP} -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
  if(NOT component STREQUAL game)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
