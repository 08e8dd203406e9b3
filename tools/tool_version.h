// tool_version: the version the tools say to --version: the library's, from its header.
#pragma once

#include "rididoda.h"

#define RIDIDODA_TOOLS_TEXT(x) #x
#define RIDIDODA_TOOLS_NUMBER(x) RIDIDODA_TOOLS_TEXT(x)
#define RIDIDODA_TOOLS_VERSION                                                                                         \
    RIDIDODA_TOOLS_NUMBER(RIDIDODA_VERSION_MAJOR)                                                                      \
    "." RIDIDODA_TOOLS_NUMBER(RIDIDODA_VERSION_MINOR) "." RIDIDODA_TOOLS_NUMBER(RIDIDODA_VERSION_PATCH)
