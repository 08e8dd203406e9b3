// The file layer under faults a user meets: a lock held by another program, temporaries a
// killed save left behind. Whatever could hang or end the program runs in a forked child
// that the test watches and kills when it overruns; children never touch the temporary
// directory's removal (they leave with _exit).
#include "fs_support.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::readFile;
using testsupport::tempDir;
using testsupport::writeFile;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs `body` in a forked child that leaves with its result.
pid_t forkChild(const std::function<int()> &body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

// The child's exit code, 128 + the signal that ended it, or -1 when it had not ended within
// the time (it is killed then). Only a positive pid this test forked is ever signalled.
int watchChild(pid_t pid, int timeout_ms) {
    if (pid <= 0)
        return -1;
    const Clock::time_point start = Clock::now();
    int status = 0;
    for (pid_t got; (got = waitpid(pid, &status, WNOHANG)) != pid;) {
        if (got < 0)
            return -1;  // not a child of ours (any more): never signalled
        if (msSince(start) > timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A child holding the write dir's lock file until it is told to let go (or 20 s pass).
struct LockHolder {
    pid_t pid = -1;
    int release = -1;  // closing it lets the child go

    bool start(const std::string &path) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0)
            return false;
        pid = forkChild([&] {
            close(ready[0]);
            close(go[1]);
            alarm(20);
            int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0)
                return 1;
            char c = 'L';
            if (write(ready[1], &c, 1) != 1)
                return 2;
            while (read(go[0], &c, 1) > 0) {
            }
            return 0;
        });
        close(ready[1]);
        close(go[0]);
        release = go[1];
        struct pollfd p = {ready[0], POLLIN, 0};
        char c = 0;
        bool held = poll(&p, 1, 5000) == 1 && read(ready[0], &c, 1) == 1 && c == 'L';
        close(ready[0]);
        return held;
    }

    // Lets go and gives the child's exit code.
    int stop() {
        if (release >= 0)
            close(release);
        release = -1;
        int status = watchChild(pid, 5000);
        pid = -1;  // reaped: its number may be another process's now
        return status;
    }

    ~LockHolder() { stop(); }
};

class FileFaults : public testsupport::FileLayerTest {
protected:
    FileFaults() : FileLayerTest("fs-faults") {}
};

TEST_F(FileFaults, LockWithATimeoutGivesUpOnAHolderInTime) {
    LockHolder holder;
    ASSERT_TRUE(holder.start(write + "/game.lock"));

    Clock::time_point start = Clock::now();
    EXPECT_EQ(kl_file_lock_timeout("game.lock", 0), -1);
    EXPECT_LT(msSince(start), 100) << "0 tries once";
    start = Clock::now();
    EXPECT_EQ(kl_file_lock_timeout("game.lock", -5), -1);
    EXPECT_LT(msSince(start), 100) << "a negative wait is none";
    start = Clock::now();
    EXPECT_EQ(kl_file_lock_timeout("game.lock", 300), -1);
    long long waited = msSince(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1500);

    EXPECT_EQ(holder.stop(), 0);
    int lock = kl_file_lock_timeout("game.lock", 0);
    EXPECT_GE(lock, 0) << "free again";
    EXPECT_TRUE(fcntl(lock, F_GETFD) & FD_CLOEXEC);
    kl_file_unlock(lock);
}

TEST_F(FileFaults, LockWithATimeoutTakesALockLetGoWhileItWaits) {
    LockHolder holder;
    ASSERT_TRUE(holder.start(write + "/game.lock"));
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder.stop();
    });
    Clock::time_point start = Clock::now();
    int lock = kl_file_lock_timeout("game.lock", 3000);
    long long waited = msSince(start);
    letGo.join();
    EXPECT_GE(lock, 0);
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 2000);
    // Held by this lock now: another open file cannot have it.
    int other = open((write + "/game.lock").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    kl_file_unlock(lock);
}

TEST_F(FileFaults, LockWithATimeoutTakesTheLockFileRulesOfLock) {
    std::filesystem::create_symlink(tempDir() + "/elsewhere.lock", write + "/linked.lock");
    std::filesystem::create_directories(write + "/a_dir.lock");
    for (const char *name : {"../game.lock", "", "/tmp/game.lock", "linked.lock", "a_dir.lock", "no/dir.lock"})
        EXPECT_EQ(kl_file_lock_timeout(name, 0), -1) << name;
    EXPECT_EQ(kl_file_lock_timeout(nullptr, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/elsewhere.lock")) << "a link is not followed";
    int lock = kl_file_lock_timeout("fresh.lock", 10);
    EXPECT_GE(lock, 0) << "created when missing";
    EXPECT_TRUE(std::filesystem::is_regular_file(write + "/fresh.lock"));
    kl_file_unlock(lock);
}

// Sets a file's (or a link's own) times `seconds` into the past.
void age(const std::string &path, int seconds) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(FileFaults, TidyRemovesOnlyOldUnheldTemporariesOfTheName) {
    std::filesystem::create_directories(write + "/sub");
    const std::string dir = write + "/sub";
    writeFile(dir + "/saved.txt", "the table");
    writeFile(tempDir() + "/outside.txt", "outside");
    age(tempDir() + "/outside.txt", 600);
    enum Kind { FILE_, LINK, DIRECTORY, FIFO };
    struct Case {
        const char *entry;
        Kind kind;
        int age_s;
        bool removed;
    } cases[] = {
        {"saved.txt.ab12CD", FILE_, 120, true},    // a killed save's leftover
        {"saved.txt.Zz09aa", FILE_, 61, true},     // just over a minute
        {"saved.txt.ab12CE", FILE_, 0, false},     // a save of now
        {"saved.txt.ab12CF", FILE_, 45, false},    // under a minute
        {"saved.txt.ab12HL", FILE_, 120, false},   // held: a save still writing it
        {"saved.txt.ab12C", FILE_, 120, false},    // five characters
        {"saved.txt.ab12CDE", FILE_, 120, false},  // seven
        {"saved.txt.ab-2CD", FILE_, 120, false},   // not a letter or digit
        {"saved.txt.ab.2CD", FILE_, 120, false},     {"saved.txtXab12CD", FILE_, 120, false},  // no dot
        {"other.txt.ab12CD", FILE_, 120, false},                                               // another file's
        {"saved.tx.ab12CDx", FILE_, 120, false},     {"saved.txt.ab12CD.old", FILE_, 120, false},
        {"saved.txt.Lnk123", LINK, 120, false},  // a link, to an old file outside
        {"saved.txt.Dir123", DIRECTORY, 120, false}, {"saved.txt.Fif123", FIFO, 120, false},
    };
    for (const Case &c : cases) {
        const std::string path = dir + "/" + c.entry;
        switch (c.kind) {
        case FILE_:
            writeFile(path, "leftover");
            break;
        case LINK:
            std::filesystem::create_symlink(tempDir() + "/outside.txt", path);
            break;
        case DIRECTORY:
            std::filesystem::create_directories(path + "/inside");
            break;
        case FIFO:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        }
        age(path, c.age_s);
    }
    int held = open((dir + "/saved.txt.ab12HL").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    // In a child, so that a FIFO or a lock it waited on could not hold the test.
    int status = watchChild(forkChild([] { return kl_file_replace_tidy("sub/saved.txt"); }), 10000);
    EXPECT_EQ(status, 2) << "the two leftovers";
    for (const Case &c : cases)
        EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(dir + "/" + c.entry)), c.removed) << c.entry;
    EXPECT_EQ(readFile(dir + "/saved.txt"), "the table");
    EXPECT_EQ(readFile(tempDir() + "/outside.txt"), "outside");
    close(held);

    EXPECT_EQ(kl_file_replace_tidy("sub/saved.txt"), 1) << "no longer held";
    EXPECT_EQ(kl_file_replace_tidy("sub/saved.txt"), 0);
}

TEST_F(FileFaults, TidyRefusesBadNamesAndLinkedDirectories) {
    std::filesystem::create_directories(tempDir() + "/elsewhere");
    writeFile(tempDir() + "/elsewhere/saved.txt.ab12CD", "not ours");
    age(tempDir() + "/elsewhere/saved.txt.ab12CD", 120);
    std::filesystem::create_directory_symlink(tempDir() + "/elsewhere", write + "/linked");
    for (const char *name : {"../elsewhere/saved.txt", "", "/tmp/saved.txt", "linked/saved.txt"})
        EXPECT_EQ(kl_file_replace_tidy(name), -1) << name;
    EXPECT_EQ(kl_file_replace_tidy(nullptr), -1);
    EXPECT_EQ(kl_file_replace_tidy("missing/saved.txt"), 0) << "nothing there to tidy";
    EXPECT_TRUE(std::filesystem::exists(tempDir() + "/elsewhere/saved.txt.ab12CD"));
}

// The temporary of this write dir's `name`, once one has bytes in it; "" when none has.
std::string writtenTemporary(const std::string &dir, const std::string &name) {
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        std::string entry = e.path().filename().string();
        struct stat st;
        if (entry.size() == name.size() + 7 && entry.rfind(name + ".", 0) == 0 && stat(e.path().c_str(), &st) == 0 &&
            st.st_size > 0)
            return e.path().string();
    }
    return "";
}

// A save stopped in the middle of writing its temporary: the tidy must leave that
// temporary, even made to look old, and the save goes on to finish.
TEST_F(FileFaults, ASaveHoldsItsTemporarySoATidyNeverTakesIt) {
    const std::string bytes(64u << 20, 'b');
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; attempt++) {
        pid_t saver = forkChild([&] { return kl_file_replace("big.bin", bytes.data(), bytes.size()) == 0 ? 0 : 1; });
        ASSERT_GT(saver, 0);
        std::string temporary;
        for (const Clock::time_point start = Clock::now(); temporary.empty() && msSince(start) < 5000;)
            temporary = writtenTemporary(write, "big.bin");
        if (!temporary.empty() && kill(saver, SIGSTOP) == 0 && std::filesystem::exists(temporary)) {
            caught = true;
            age(temporary, 120);
            EXPECT_EQ(kl_file_replace_tidy("big.bin"), 0);
            EXPECT_TRUE(std::filesystem::exists(temporary)) << "taken from a save in progress";
        }
        kill(saver, SIGCONT);
        EXPECT_EQ(watchChild(saver, 20000), 0) << "the save finished";
    }
    EXPECT_TRUE(caught) << "no save was caught while it wrote";
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(write + "/big.bin", ec), bytes.size());
}

}  // namespace
