// lsan_suppressions: the system's GL, X11, D-Bus and SDL libraries keep allocations for the
// life of the process; leak checks of the test and fuzz programs leave those out.
#include "lsan_suppressions.h"

namespace testsupport {

const char system_leaks[] = "leak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\nleak:swrast_dri\nleak:libdrm\n"
                            "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\nleak:libLLVM\nleak:libfontconfig\n";

}  // namespace testsupport

extern "C" const char *__lsan_default_suppressions() {
    return testsupport::system_leaks;
}
