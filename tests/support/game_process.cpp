// game_process: spawning and reaping the game for end-to-end tests.
#include "game_process.h"

#include "process.h"
#include "test_support.h"

namespace testsupport {

// Puts the executable first in the argument vector, the build tree's own when none is named, then
// the caller's arguments; the pid from spawnChild is what waitGame hands to waitChild.
pid_t startGame(const std::string &workdir, const std::string &log_path, const std::string &program,
                const std::vector<std::string> &args) {
    std::vector<std::string> argv{program.empty() ? buildDir() + "/quorvane" : program};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawnChild(argv, workdir, log_path);
}

int waitGame(pid_t pid, int timeout_ms) {
    return waitChild(pid, timeout_ms);
}

}  // namespace testsupport
