# shared_exports: what a built librididoda.so promises. Its SONAME is librididoda.so.<major>;
# it names the C++ run-time and the maths library among what it needs, so a C program links
# it alone; and its dynamic symbol table defines exactly the functions rididoda.h declares:
# every kl_ function and the old name textGlyphCoords, never a platform (hov_) or C++ name.
# Included by the shared install test, or run alone:
#   cmake -DLIB=<librididoda.so> -DHEADER=<rididoda.h> -DMAJOR=<major version>
#         -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -P shared_exports.cmake
cmake_minimum_required(VERSION 3.21)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/install_support.cmake)

# header_functions(<header> <out var>): the names of the functions the header declares with
# the library's prefix, and the old name it keeps, read from the declarations themselves
# (comments removed, so a name mentioned in prose does not count).
function(header_functions header out_var)
  file(READ ${header} text)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX MATCHALL "(kl_[A-Za-z0-9_]+|textGlyphCoords)[ \t\n]*\\(" calls "${text}")
  set(names "")
  foreach(call ${calls})
    string(REGEX REPLACE "[ \t\n]*\\($" "" name "${call}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# exported_symbols(<library> <out var>): every symbol the library's dynamic table defines.
function(exported_symbols lib out_var)
  find_program(NM nm REQUIRED)
  run("nm -D ${lib}" ${NM} -D --defined-only --format=posix ${lib})
  string(REPLACE "\n" ";" lines "${run_output}")
  set(names "")
  foreach(line ${lines})
    if(line MATCHES "^([^ ]+) ")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

function(check_shared_exports lib header major)
  dynamic_section(${lib} needed soname)
  if(NOT soname STREQUAL "librididoda.so.${major}")
    message(FATAL_ERROR "${lib}: SONAME '${soname}', expected librididoda.so.${major}")
  endif()
  foreach(runtime libstdc\\+\\+\\.so libm\\.so)
    if(NOT needed MATCHES "(^|;)${runtime}")
      message(FATAL_ERROR "${lib} does not name ${runtime} among what it needs: ${needed}")
    endif()
  endforeach()

  header_functions(${header} declared)
  list(LENGTH declared count)
  if(count LESS 100 OR NOT "textGlyphCoords" IN_LIST declared OR NOT "kl_init_custom" IN_LIST declared)
    message(FATAL_ERROR "read only ${count} functions from ${header}: ${declared}")
  endif()
  exported_symbols(${lib} exported)

  set(foreign "")
  set(undeclared "")
  foreach(name ${exported})
    if(NOT name MATCHES "^kl_" AND NOT name STREQUAL "textGlyphCoords")
      list(APPEND foreign ${name})
    elseif(NOT name IN_LIST declared)
      list(APPEND undeclared ${name})
    endif()
  endforeach()
  set(missing ${declared})
  if(exported)
    list(REMOVE_ITEM missing ${exported})
  endif()
  if(foreign OR undeclared OR missing)
    message(FATAL_ERROR "${lib} exports what rididoda.h does not declare, or lacks what it does.\n"
                        "Exported, not kl_ nor textGlyphCoords: ${foreign}\n"
                        "Exported kl_ names the header does not declare: ${undeclared}\n"
                        "Declared but not exported: ${missing}")
  endif()
  message(STATUS "${lib}: ${soname}, ${count} functions exported, nothing else")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  check_shared_exports(${LIB} ${HEADER} ${MAJOR})
endif()
