# install_support: what the CMake-script tests that build outside programs share: running a
# program without a shell, the one check a scratch directory passes before it is emptied,
# building and running the outside program (tests/fixtures/pkg/consumer), and reading a
# binary's dynamic section. Scripts set BUILD (the build tree) and WORK (their scratch
# directory inside it) before check_work, and pass the build's CMAKE_INSTALL_LIBDIR and
# CMAKE_INSTALL_INCLUDEDIR (a script has no target to work them out for).
cmake_minimum_required(VERSION 3.21)
include_guard(GLOBAL)
if(NOT DEFINED CMAKE_INSTALL_LIBDIR OR NOT DEFINED CMAKE_INSTALL_INCLUDEDIR)
  message(FATAL_ERROR "pass -DCMAKE_INSTALL_LIBDIR=<dir> -DCMAKE_INSTALL_INCLUDEDIR=<dir> as the build has them")
endif()

# run(<what> <command>...): fails with the command's output unless it succeeds; its standard
# output is left in run_output.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# WORK is where a test's scratch directories go: it must be an absolute path strictly inside
# the build tree, also once symbolic links are resolved. Nothing in it is removed but the run
# directory a test made itself (work_dir_make, work_dir_remove).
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

# run_consumer(<what> <program> [<library dir>]): runs an outside program, which opens a
# window on the test display and prints "consumer ok" once it has drawn its frames. An
# installed shared library is found through LD_LIBRARY_PATH, as for any library outside the
# system's path (a program CMake builds has a run path into the prefix as well; the ones
# built with pkg-config or by hand have none).
function(run_consumer what program)
  set(path ${ARGN})
  if(NOT "$ENV{LD_LIBRARY_PATH}" STREQUAL "")
    list(APPEND path "$ENV{LD_LIBRARY_PATH}")
  endif()
  if(path)
    string(REPLACE ";" ":" path "${path}")
    run("${what}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${path} ${program})
  else()
    run("${what}" ${program})
  endif()
  if(NOT run_output MATCHES "consumer ok")
    message(FATAL_ERROR "${what} did not finish: ${run_output}")
  endif()
endfunction()

# dynamic_section(<binary> <needed var> <soname var>): the libraries a binary needs at run
# time, and its SONAME (empty for a program).
function(dynamic_section binary needed_var soname_var)
  find_program(READELF readelf REQUIRED)
  run("readelf -d ${binary}" ${READELF} -d --wide ${binary})
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${run_output}")
  set(needed "")
  foreach(line ${lines})
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
    list(APPEND needed ${name})
  endforeach()
  set(soname "")
  if(run_output MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\]")
    set(soname ${CMAKE_MATCH_1})
  endif()
  set(${needed_var} ${needed} PARENT_SCOPE)
  set(${soname_var} ${soname} PARENT_SCOPE)
endfunction()

# check_links_shared(<program> <expected: ON or OFF> <SONAME>): fails unless the program
# needs the shared library at run time exactly when expected, so a test knows which of the
# two installed libraries a build actually linked.
function(check_links_shared program expected soname)
  dynamic_section(${program} needed unused)
  if(soname IN_LIST needed)
    set(links ON)
  else()
    set(links OFF)
  endif()
  if(NOT links STREQUAL expected)
    message(FATAL_ERROR "${program} needs ${soname}: ${links}, expected ${expected} (it needs: ${needed})")
  endif()
endfunction()

# build_with_package(<consumer source> <build dir> <prefix> <flags>): configures and builds the
# outside program through the installed CMake package: consumer links rididoda::rididoda,
# consumer_static rididoda::rididoda_static.
function(build_with_package src dir prefix flags)
  run("configuring the outside program" ${CMAKE_COMMAND} -S ${src} -B ${dir}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${flags}"
      "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
  run("building the outside program" ${CMAKE_COMMAND} --build ${dir})
endfunction()

# check_package_refuses_1_0(<scratch dir> <prefix>): the package's version file refuses a
# version it does not keep the interface of.
function(check_package_refuses_1_0 dir prefix)
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\nproject(too_new LANGUAGES C)\nfind_package(rididoda 1.0 REQUIRED)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -DCMAKE_PREFIX_PATH=${prefix}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "rididoda")
    message(FATAL_ERROR "find_package(rididoda 1.0) was not refused (${rc}):\n${err}")
  endif()
endfunction()

# pkg_config_flags(<prefix> <out var> <pkg-config options>...): the compiler arguments the
# installed pkg-config file gives, split into a list.
function(pkg_config_flags prefix out_var)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  run("pkg-config version" ${PKG_CONFIG} --atleast-version=0.2 rididoda)
  run("pkg-config" ${PKG_CONFIG} ${ARGN} --cflags --libs rididoda)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

# The process running this script: the parent of a shell it starts.
function(_work_own_pid out)
  execute_process(COMMAND sh -c "echo $PPID" OUTPUT_VARIABLE pid OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  if(NOT pid MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "no process id of this script: '${pid}'")
  endif()
  set(${out} ${pid} PARENT_SCOPE)
endfunction()

function(_work_inode path out)
  execute_process(COMMAND stat -c %i -- ${path} OUTPUT_VARIABLE inode OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  set(${out} "${inode}" PARENT_SCOPE)
  if(NOT rc EQUAL 0)
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# work_dir_make(): a fresh run directory made by mktemp -d inside WORK (checked first), its
# absolute path, inode and this script's process id recorded. WORK becomes that directory,
# so a run never reuses or empties what an earlier one left; a failed run's directory stays
# for a look.
macro(work_dir_make)
  check_work()
  file(MAKE_DIRECTORY ${WORK})
  execute_process(COMMAND mktemp -d -- ${WORK}/run.XXXXXX OUTPUT_VARIABLE WORK_RUN_DIR
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  _work_inode("${WORK_RUN_DIR}" WORK_RUN_INODE)
  _work_own_pid(WORK_RUN_PID)
  if(NOT IS_ABSOLUTE "${WORK_RUN_DIR}" OR WORK_RUN_INODE STREQUAL "")
    message(FATAL_ERROR "mktemp made no usable directory: '${WORK_RUN_DIR}'")
  endif()
  set(WORK_PARENT ${WORK})
  set(WORK ${WORK_RUN_DIR})
endmacro()

# work_dir_remove(): removes the run directory work_dir_make made, only when it is still the
# same directory (path inside the checked WORK, named as mktemp named it, not a link, the
# inode recorded) and this is the process that made it; otherwise it is left alone with a
# message.
function(work_dir_remove)
  _work_own_pid(pid)
  _work_inode("${WORK_RUN_DIR}" inode)
  cmake_path(IS_PREFIX WORK_PARENT "${WORK_RUN_DIR}" NORMALIZE inside)
  get_filename_component(name "${WORK_RUN_DIR}" NAME)
  if(WORK_RUN_INODE STREQUAL "" OR NOT inside OR NOT name MATCHES "^run\\.[A-Za-z0-9]+$"
     OR IS_SYMLINK "${WORK_RUN_DIR}" OR NOT IS_DIRECTORY "${WORK_RUN_DIR}"
     OR NOT inode STREQUAL WORK_RUN_INODE OR NOT pid STREQUAL WORK_RUN_PID)
    message(WARNING "not removing ${WORK_RUN_DIR}: it is not the directory this run made")
    return()
  endif()
  file(REMOVE_RECURSE "${WORK_RUN_DIR}")
endfunction()
