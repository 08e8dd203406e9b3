// process: posix_spawn with the output caught through a pipe, and a register of the children
// started here so a pid is only ever signalled when it is one of them.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

// Starts programs with this process's own environment and waits for them against a deadline. Both
// ways of starting go through spawn, which records the pid in a set shared under a mutex;
// waitChild refuses a pid that is not in the set and takes it out once the child is reaped,
// because the system may then give the number to another process. For run, the pipe is emptied
// before the wait, since a child blocked on a full pipe would never exit.
extern char **environ;

namespace testsupport {
namespace {

std::mutex children_lock;
std::set<pid_t> *children = new std::set<pid_t>;  // never destroyed: children may outlive main

void remember(pid_t pid) {
    std::lock_guard<std::mutex> hold(children_lock);
    children->insert(pid);
}

bool forget(pid_t pid) {
    std::lock_guard<std::mutex> hold(children_lock);
    return children->erase(pid) == 1;
}

bool ours(pid_t pid) {
    std::lock_guard<std::mutex> hold(children_lock);
    return pid > 0 && children->count(pid) == 1;
}

// The pointers borrow the strings of the argument, which must stay alive and unchanged until the
// spawn is done. The closing null marks the end of the vector.
std::vector<char *> argvOf(const std::vector<std::string> &argv) {
    std::vector<char *> out;
    for (const std::string &a : argv)
        out.push_back(const_cast<char *>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

pid_t spawn(const std::vector<std::string> &argv, posix_spawn_file_actions_t *actions) {
    if (argv.empty())
        return -1;
    std::vector<char *> args = argvOf(argv);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    int err = posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ);
    if (err != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(err));
        return -1;
    }
    remember(pid);
    return pid;
}

// A child killed by signal 9 gives 128 + 9 = 137.
int statusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the pipe until it closes or the time is up; false when the time ran out.
bool drain(int fd, std::string &out, std::chrono::steady_clock::time_point end) {
    char buf[4096];
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the check of the time left
        // decides whether to stop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

RunResult run(const std::vector<std::string> &argv, bool with_stderr, int timeout_ms) {
    RunResult result{-1, {}};
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of other children started meanwhile; the duplicates
    // made below stay open in this child.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    if (with_stderr)
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // This copy of the write end must go before draining, or the pipe would never report its end.
    close(pipe_fds[1]);
    if (pid > 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        bool ended = drain(pipe_fds[0], result.output, end);
        // The pipe closes as the child exits; give it a moment to be reaped.
        result.status = waitChild(pid, ended ? 5000 : 0);
    }
    close(pipe_fds[0]);
    return result;
}

pid_t spawnChild(const std::vector<std::string> &argv, const std::string &workdir, const std::string &log_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicated rather than opened again, so both streams share one file position and do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Actions run in the order added: a relative log path is therefore opened from the caller's
    // directory, before the child changes to its own.
    if (!workdir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitChild(pid_t pid, int timeout_ms) {
    if (!ours(pid))
        return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        // Checked before the deadline, so even a timeout of 0 collects a child that has already
        // ended.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            forget(pid);
            return statusOf(status);
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, so that no zombie stays behind.
    waitpid(pid, &status, 0);
    forget(pid);
    return -1;
}

}  // namespace testsupport
