// process: running programs from tests, benchmarks and fuzz targets without a shell. A
// program is an argument vector handed to posix_spawn, never a command line built from
// paths; only children started here are ever signalled.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int status;          // exit status, 128 + signal, or -1 when it did not start or end in time
    std::string output;  // what it wrote to standard output (and standard error, when asked)
};

// Runs argv[0] (a path, or a name looked up in PATH) with the arguments and waits for it.
RunResult run(const std::vector<std::string> &argv, bool with_stderr = false, int timeout_ms = 120000);

// Starts a program in the given working directory with its output (both streams) in the
// given log file; -1 when it cannot start.
pid_t spawnChild(const std::vector<std::string> &argv, const std::string &workdir, const std::string &log_path);

// The exit status (or 128 + signal) of a child started here; -1 when it had not ended within
// the time, and it is then killed. A pid this process did not start is never signalled.
int waitChild(pid_t pid, int timeout_ms);

}  // namespace testsupport
