// lock_holder: the child takes the lock, reports one byte (1: held), then waits on a pipe
// for the parent's byte (or its end) to let go. Between fork and exit the child makes only calls that
// are safe in a child of a process with threads.
#include "lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

namespace {

[[noreturn]] void holdInChild(const char *path, int ready_fd, int release_fd, int hold_ms) {
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
    if (::write(ready_fd, &ok, 1) != 1)
        ::_exit(1);
    pollfd wait_for = {release_fd, POLLIN, 0};
    ::poll(&wait_for, 1, hold_ms);
    ::_exit(0);
}

bool readByte(int fd, int timeout_ms, char *byte) {
    pollfd ready = {fd, POLLIN, 0};
    return ::poll(&ready, 1, timeout_ms) == 1 && ::read(fd, byte, 1) == 1;
}

}  // namespace

LockHolder::LockHolder(const std::string &path, int hold_ms) {
    int ready[2], go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    // A socket pair, so telling a child that has gone already raises no SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid = ::fork();
    if (pid == 0) {
        // The child's copy of the write end would keep the pipe open after the parent's close.
        ::close(ready[0]);
        ::close(go[1]);
        holdInChild(path.c_str(), ready[1], go[0], hold_ms);
    }
    ::close(ready[1]);
    ::close(go[0]);
    release_fd = go[1];
    char ok = 0;
    locked = pid > 0 && readByte(ready[0], 10000, &ok) && ok == 1;
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    release();
}

void LockHolder::release() {
    if (release_fd >= 0) {
        // A byte, not only the close: a process forked meanwhile may hold a copy of this end.
        char go = 1;
        if (::send(release_fd, &go, 1, MSG_NOSIGNAL) != 1) {
            // The child has gone already: nothing to tell it.
        }
        ::close(release_fd);
    }
    release_fd = -1;
    locked = false;
    if (pid <= 0)
        return;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

}  // namespace testsupport
