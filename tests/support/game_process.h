// game_process: starting the real quorvane executable from the build tree, and waiting for
// it to end, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// True when RIDIDODA_TEST_GAME_EXE names a Windows build and RIDIDODA_TEST_WINE=1 runs it
// through wine; the game then keeps its saved files and its settings in one directory.
bool gameUnderWine();

// Starts <build>/quorvane ($RIDIDODA_TEST_GAME_EXE when set, through wine when
// gameUnderWine(); or the given executable) in the given working directory; its
// output goes to the given log. The arguments follow the program's name.
pid_t startGame(const std::string &workdir, const std::string &log_path, const std::string &exe = "",
                const std::vector<std::string> &args = {});

// The exit status, or -1 when it had not ended within the time (it is then killed).
int waitGame(pid_t pid, int timeout_ms);

}  // namespace testsupport
