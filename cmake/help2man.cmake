# help2man: writes a tool's manual page (section 1) from its --help text, so the page and
# the help are one source. The help's first line is "<tool>: <summary>"; the rest, usage
# lines and all, becomes the page's description as the tool prints it.
# Arguments: -DTOOL=<program to run> -DNAME=<its name> -DVERSION=<x.y.z> -DOUTPUT=<page>.
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} --help failed (${rc}): ${err}")
endif()
string(FIND "${help}" "\n" first_end)
string(SUBSTRING "${help}" 0 ${first_end} first)
if(NOT first MATCHES "^${NAME}: (.+)$")
  message(FATAL_ERROR "${NAME} --help does not begin with '${NAME}: <summary>': ${first}")
endif()
set(summary "${CMAKE_MATCH_1}")
math(EXPR rest_start "${first_end} + 1")
string(SUBSTRING "${help}" ${rest_start} -1 body)
string(STRIP "${body}" body)

# roff: a backslash is written \e; a line starting with a dot or a quote would be a request.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
roff_escape("${summary}" summary)
roff_escape("${body}" body)
string(TOUPPER "${NAME}" upper)
file(WRITE ${OUTPUT}
".TH ${upper} 1 \"\" \"rididoda ${VERSION}\" \"rididoda tools\"\n"
".SH NAME\n"
"${NAME} \\- ${summary}\n"
".SH DESCRIPTION\n"
".nf\n"
"${body}\n"
".fi\n"
".SH SEE ALSO\n"
"The rididoda reference and guide, installed with the library's documentation.\n")
