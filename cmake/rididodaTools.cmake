# rididodaTools: builds a game's data from its sources with the rididoda tools, the way the
# library's own game does. Comes with find_package(rididoda) and with add_subdirectory.
#
#   rididoda_add_string_table(<target> SOURCE <source.txt> [OUTPUT <file.stz>] [DEPENDS <file or target>...])
#   rididoda_add_map(<target> SOURCE <map.tmx> [OUTPUT <file.klmz>] [DEPENDS <file or target>...])
#   rididoda_add_image(<target> OUTPUT <image> FILES <entry>... [BASE <dir>] [DEPENDS <file or target>...])
#
# Each adds a target <target>, built by default, that makes one file. Relative sources are
# taken from the current source directory, relative outputs go to the current binary
# directory; an OUTPUT left out is the source's name with the format's extension there. The
# output's path is the target's property RIDIDODA_OUTPUT and the variable <target>_OUTPUT.
# A map names its tilesets and their images beside it: list them (or the targets that make
# them) in DEPENDS so the map is made again when they change. An image packs the FILES
# (files, directories or MEMBER=PATH entries, as klpack takes them) relative to BASE, by
# default the current source directory; list targets that make them in DEPENDS.

# The tool: the installed one from the package, or the one built alongside.
function(_rididoda_tool name out)
  if(TARGET rididoda::${name})
    set(${out} rididoda::${name} PARENT_SCOPE)
  elseif(TARGET ${name})
    set(${out} ${name} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "rididoda: the tool ${name} is neither installed with the package nor built here")
  endif()
endfunction()

function(_rididoda_paths source output extension out_source out_output)
  get_filename_component(source_path "${source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT output)
    get_filename_component(stem "${source}" NAME_WLE)
    set(output "${stem}.${extension}")
  endif()
  get_filename_component(output_path "${output}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  set(${out_source} "${source_path}" PARENT_SCOPE)
  set(${out_output} "${output_path}" PARENT_SCOPE)
endfunction()

function(_rididoda_data_target target output)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES RIDIDODA_OUTPUT ${output})
  set(${target}_OUTPUT ${output} PARENT_SCOPE)
endfunction()

# A file compiled from one source by one tool: a string table or a map.
function(_rididoda_add_compiled target tool extension kind usage)
  cmake_parse_arguments(PARSE_ARGV 5 arg "" "SOURCE;OUTPUT" "DEPENDS")
  if(NOT arg_SOURCE OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${usage}")
  endif()
  _rididoda_tool(${tool} tool)
  _rididoda_paths("${arg_SOURCE}" "${arg_OUTPUT}" ${extension} source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${tool} ${source} ${output}
    DEPENDS ${tool} ${source} ${arg_DEPENDS}
    COMMENT "${kind} ${output}"
    VERBATIM)
  _rididoda_data_target(${target} ${output})
  set(${target}_OUTPUT ${output} PARENT_SCOPE)
endfunction()

function(rididoda_add_string_table target)
  _rididoda_add_compiled(${target} stzc stz "String table"
    "rididoda_add_string_table(${target} SOURCE <source> [OUTPUT <file>] [DEPENDS ...])" ${ARGN})
  set(${target}_OUTPUT ${${target}_OUTPUT} PARENT_SCOPE)
endfunction()

function(rididoda_add_map target)
  _rididoda_add_compiled(${target} tmx2klmz klmz "Map"
    "rididoda_add_map(${target} SOURCE <map.tmx> [OUTPUT <file>] [DEPENDS ...])" ${ARGN})
  set(${target}_OUTPUT ${${target}_OUTPUT} PARENT_SCOPE)
endfunction()

function(rididoda_add_image target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT;BASE" "FILES;DEPENDS")
  if(NOT arg_OUTPUT OR NOT arg_FILES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rididoda_add_image(${target} OUTPUT <image> FILES <entry>... [BASE <dir>] [DEPENDS ...])")
  endif()
  _rididoda_tool(klpack tool)
  set(base ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_BASE)
    get_filename_component(base "${arg_BASE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  # The entries' files are what the image depends on; a MEMBER=PATH entry on its PATH.
  set(inputs "")
  foreach(entry ${arg_FILES})
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${base})
    list(APPEND inputs ${path})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${tool} pack ${output} -C ${base} ${arg_FILES}
    DEPENDS ${tool} ${inputs} ${arg_DEPENDS}
    COMMENT "Image ${output}"
    VERBATIM)
  _rididoda_data_target(${target} ${output})
  set(${target}_OUTPUT ${output} PARENT_SCOPE)
endfunction()
