# The data tools of a cross build, taken from a native build of them: the game's data, the
# examples' and the tests' fixtures are made on the build machine, so a Windows build runs
# the host's stzc, tmx2klmz, klpack and the rest rather than its own .exe files. Each tool in
# RIDIDODA_HOST_TOOLS (a native build's tools/ directory, made by scripts/windows.sh) becomes
# an imported executable of the tool's own name, which add_custom_command's COMMAND and the
# rididoda_add_* helpers resolve to the host program. Read through
# CMAKE_PROJECT_quorvane_INCLUDE, right after project(), with RIDIDODA_BUILD_TOOLS=OFF.
if(NOT RIDIDODA_HOST_TOOLS)
  message(FATAL_ERROR "windows-host-tools.cmake needs RIDIDODA_HOST_TOOLS: a native build's tools/ directory")
endif()
foreach(name stzc tmx2klmz klpack sfxsynth modcompose leveltiles icondraw isotiles refgen)
  if(NOT EXISTS ${RIDIDODA_HOST_TOOLS}/${name})
    message(FATAL_ERROR "the host tool ${name} is not in ${RIDIDODA_HOST_TOOLS}")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${RIDIDODA_HOST_TOOLS}/${name})
endforeach()
# The game, the examples and the tests ask for the tools; these stand in for them.
set(RIDIDODA_TOOLS_IMPORTED ON)
