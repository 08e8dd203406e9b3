// lock_holder: another program holding a lock, for tests of what a program does meanwhile.
// A child process takes an exclusive flock on a file and keeps it until let go, or at the
// latest until its own time bound passes; only that child, which this process started, is
// ever signalled.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class LockHolder {
public:
    // Starts the child and waits (at most 10 s) until it holds the lock on path, which is
    // created when missing. The child lets go by itself after hold_ms.
    explicit LockHolder(const std::string &path, int hold_ms = 60000);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // Whether the child holds the lock now.
    bool held() const { return locked; }
    // Lets go of the lock: the child ends, and is waited for.
    void release();

private:
    pid_t pid = -1;
    int release_fd = -1;  // closing it tells the child to let go
    bool locked = false;
};

}  // namespace testsupport
