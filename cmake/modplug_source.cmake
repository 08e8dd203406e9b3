# The fuzz build's libmodplug: compiled here from Debian's source package with the build's own
# sanitizer and coverage flags, so that a stray read inside the module decoder is a finding
# rather than a silent one inside the uninstrumented system library, and so that the fuzzer
# is guided by the decoder's coverage too. scripts/source-package.sh unpacks the package into
# a cache inside the build tree (made on the first configuration, reused after). Sets
# RIDIDODA_MODPLUG_LINK to the target the library links.
set(RIDIDODA_SOURCE_CACHE ${PROJECT_BINARY_DIR}/deb-src CACHE PATH
  "Where Debian source packages are unpacked for the builds that compile them")
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/source-package.sh libmodplug ${RIDIDODA_SOURCE_CACHE}
  OUTPUT_VARIABLE modplug_tree ERROR_VARIABLE modplug_log RESULT_VARIABLE modplug_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT modplug_result EQUAL 0 OR NOT EXISTS ${modplug_tree}/src/modplug.h)
  message(FATAL_ERROR "RIDIDODA_FUZZ compiles libmodplug from its Debian source package, which "
                      "scripts/source-package.sh could not unpack:\n${modplug_log}")
endif()
message(STATUS "rididoda: libmodplug from its source package in ${modplug_tree}")

# The sources as the package's own Makefile.am lists them; the API header is copied to where
# the library's #include <libmodplug/modplug.h> finds it.
set(modplug_sources sndmix sndfile snd_fx snd_flt snd_dsp fastmix mmcmp load_xm load_wav load_umx
  load_ult load_stm load_s3m load_ptm load_okt load_mtm load_mod load_med load_mdl load_it load_far
  load_dsm load_dmf load_dbm load_ams load_amf load_669 load_j2b load_mt2 load_psm load_abc load_mid
  load_pat modplug)
list(TRANSFORM modplug_sources PREPEND ${modplug_tree}/src/)
list(TRANSFORM modplug_sources APPEND .cpp)
set(modplug_include ${PROJECT_BINARY_DIR}/modplug-include)
configure_file(${modplug_tree}/src/modplug.h ${modplug_include}/libmodplug/modplug.h COPYONLY)

add_library(rididoda_modplug STATIC ${modplug_sources})
set_target_properties(rididoda_modplug PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(rididoda_modplug PRIVATE ${modplug_tree}/src ${modplug_tree}/src/libmodplug)
target_include_directories(rididoda_modplug SYSTEM INTERFACE ${modplug_include})
# What the package's configure finds on a glibc system; its own code is not ours to warn about.
target_compile_definitions(rididoda_modplug PRIVATE MODPLUG_BUILD=1 HAVE_STDINT_H HAVE_INTTYPES_H
  HAVE_MALLOC_H HAVE_SETENV HAVE_SINF _REENTRANT)
target_compile_definitions(rididoda_modplug PUBLIC MODPLUG_STATIC)
# It declares register variables, which C++17 dropped: compiled as C++20 all the same, where a
# left shift of a negative value (all through its mixer) is defined. Its pattern scan reads
# each 6-byte note as a 4-byte word at any address, on every module; the x86 and ARM targets
# load that fine, so that one check is left out, and every other stays fatal.
target_compile_options(rididoda_modplug PRIVATE -w -Wno-register -fno-sanitize=alignment)
target_link_libraries(rididoda_modplug PUBLIC m)
# Only the build links it; an installed package would name the system library.
set(RIDIDODA_MODPLUG_LINK $<BUILD_INTERFACE:rididoda_modplug>)
