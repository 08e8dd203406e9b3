// The file layer under faults a user meets: a lock held by another program, temporaries a
// killed save left behind, FIFOs where files should be, a file-size limit, and links in the
// write and settings directories. Whatever could hang or end the program runs in a forked
// child that the test watches and kills when it overruns; children never touch the
// temporary directory's removal (they leave with _exit).
#include "fs_support.h"
#include "kelvo.h"
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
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

// A save killed in the middle leaves its temporary; a tidy takes it once it is a minute old,
// and the saved file is as before the save.
TEST_F(FileFaults, ATidyTakesWhatAKilledSaveLeft) {
    writeFile(write + "/big.bin", "before");
    const std::string bytes(64u << 20, 'b');
    std::string temporary;
    for (int attempt = 0; attempt < 5 && temporary.empty(); attempt++) {
        pid_t saver = forkChild([&] { return kl_file_replace("big.bin", bytes.data(), bytes.size()) == 0 ? 0 : 1; });
        ASSERT_GT(saver, 0);
        for (const Clock::time_point start = Clock::now(); temporary.empty() && msSince(start) < 5000;)
            temporary = writtenTemporary(write, "big.bin");
        kill(saver, SIGKILL);
        EXPECT_NE(watchChild(saver, 5000), -1);
        if (!std::filesystem::exists(temporary))
            temporary.clear();  // the save had finished: try again
    }
    ASSERT_FALSE(temporary.empty()) << "no save was killed while it wrote";
    EXPECT_EQ(kl_file_replace_tidy("big.bin"), 0) << "too young to be sure";
    age(temporary, 61);
    EXPECT_EQ(kl_file_replace_tidy("big.bin"), 1);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(readFile(write + "/big.bin"), "before") << "killed before its rename: the old file, whole";
}

// Every name a start-up or a load reads in the search order: a FIFO of that name in the
// write dir is no file, so the open fails at once or takes the next location's file.
// A temporary's removal takes only the file its stream had open: a name that came to stand
// for another file meanwhile (renamed over it, or made a link) is left as it is.
TEST_F(FileFaults, ATemporaryIsRemovedOnlyWhileItsNameIsStillItsOwn) {
    setenv("TMPDIR", testsupport::tempDir().c_str(), 1);  // the temporaries are made here
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "its own");
        char *path = nullptr;
        FILE *fp = os_temporary_file("rididoda-test-tmp", &path);
        ASSERT_NE(fp, nullptr);
        const std::string name = path;
        ASSERT_TRUE(testsupport::insideTempDir(name)) << name;
        const std::string other = testsupport::tempDir() + "/other";
        if (swapped) {
            testsupport::writeFile(other, "keep");
            ASSERT_EQ(std::rename(other.c_str(), path), 0);
        }
        EXPECT_EQ(os_temporary_close(fp, path), !swapped);
        EXPECT_EQ(std::filesystem::exists(name), swapped);
        if (swapped) {
            EXPECT_EQ(testsupport::readFile(name), "keep");
        }
        std::free(path);
    }
}

TEST_F(FileFaults, AFifoInTheWriteDirIsNoFileAndHoldsNothing) {
    writeFile(data + "/highscore.txt", "100 data\n");
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"highscore.txt", "100 data\n"},  // the data dir's file behind it
        {"gamecontrollerdb.txt", "<none>"},
        {"sub/level.klmz", "<none>"},
    };
    std::filesystem::create_directories(write + "/sub");
    for (const Case &c : cases)
        ASSERT_EQ(mkfifo((write + "/" + c.name).c_str(), 0600), 0) << c.name;
    const std::string absolute = write + "/gamecontrollerdb.txt";
    int status = watchChild(forkChild([&] {
                                int failed = 0;
                                for (const Case &c : cases)
                                    failed += openAndRead(c.name) != c.expected;
                                failed += kl_file_open(absolute.c_str(), "rb") != nullptr;
                                // Writing modes take no FIFO either: one without a reader
                                // would hold the open, one with a reader is no file.
                                failed += kl_file_open("gamecontrollerdb.txt", "wb") != nullptr;
                                failed += kl_file_open("gamecontrollerdb.txt", "ab") != nullptr;
                                return failed;
                            }),
                            5000);
    EXPECT_EQ(status, 0) << "-1: an open hung";
}

// The pads' mapping file is read at start-up, before any window appears.
TEST(FileFaultsStart, AFifoOfThePadMappingsHoldsNoStart) {
    const std::string dir = std::string(std::getenv("XDG_DATA_HOME")) + "/fs-fifo-start";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(mkfifo((dir + "/gamecontrollerdb.txt").c_str(), 0600), 0);
    int status = watchChild(forkChild([] { return kl_init_partial("fs-fifo-start") ? 0 : 1; }), 10000);
    EXPECT_EQ(status, 0) << "-1: the start hung on the FIFO";
}

// A file-size limit makes a save fail as a write that did not fit: the program goes on, and
// the old file is whole.
TEST_F(FileFaults, AFileSizeLimitFailsTheSaveAndEndsNothing) {
    writeFile(write + "/saved.txt", "the old table\n");
    int status = watchChild(forkChild([] {
                                struct rlimit none = {0, 0};
                                if (setrlimit(RLIMIT_FSIZE, &none) != 0)
                                    return 100;
                                const std::string bytes(5000, 'n');
                                int failed = kl_file_replace("saved.txt", bytes.data(), bytes.size()) != -1;
                                KELVO_FILE *f = kl_file_open("other.txt", "wb");
                                if (f) {
                                    kl_file_write(bytes.data(), bytes.size(), f);
                                    failed += kl_file_flush(f) != -1;
                                    kl_file_close(f);
                                }
                                return failed;
                            }),
                            10000);
    EXPECT_EQ(status, 0) << "153 is the size limit's signal";
    EXPECT_EQ(readFile(write + "/saved.txt"), "the old table\n");
    for (const auto &e : std::filesystem::directory_iterator(write))
        EXPECT_EQ(e.path().filename().string().rfind("saved.txt.", 0), std::string::npos) << "a temporary left";
}

void ownSizeLimitHandler(int) {}

// Each start in a child of its own, the program's handler set before it or not.
TEST(FileFaultsStart, TheStartIgnoresTheSizeLimitSignalUnlessTheProgramHandlesIt) {
    for (bool own : {false, true}) {
        int status = watchChild(forkChild([own] {
                                    struct sigaction mine = {}, after = {};
                                    mine.sa_handler = own ? ownSizeLimitHandler : SIG_DFL;
                                    sigemptyset(&mine.sa_mask);
                                    if (sigaction(SIGXFSZ, &mine, nullptr) != 0 || !kl_init_partial("fs-signal"))
                                        return 2;
                                    sigaction(SIGXFSZ, nullptr, &after);
                                    return after.sa_handler == (own ? ownSizeLimitHandler : SIG_IGN) ? 0 : 1;
                                }),
                                10000);
        EXPECT_EQ(status, 0) << (own ? "the program's own handler" : "no handler");
    }
}

mode_t modeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const std::string &path) {
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// Names in a directory, for "nothing but these" checks.
std::set<std::string> entriesOf(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Restores the umask a test changed.
struct UmaskScope {
    mode_t old;
    explicit UmaskScope(mode_t mask) : old(umask(mask)) {}
    ~UmaskScope() { umask(old); }
};

TEST_F(FileFaults, AReplaceKeepsTheModeOfTheFileItReplaces) {
    UmaskScope mask(022);
    struct Case {
        const char *name;
        mode_t before, after;  // 0: no file before
    } cases[] = {
        {"shared.txt", 0644, 0644},
        {"private.txt", 0600, 0600},
        {"group.txt", 0640, 0640},
        {"new.txt", 0, 0644},  // as fopen makes it: 0666 less the umask
    };
    for (const Case &c : cases) {
        if (c.before) {
            writeFile(write + "/" + c.name, "old");
            ASSERT_EQ(chmod((write + "/" + c.name).c_str(), c.before), 0);
        }
        EXPECT_EQ(kl_file_replace(c.name, "new", 3), 0) << c.name;
        EXPECT_EQ(readFile(write + "/" + c.name), "new");
        EXPECT_EQ(modeOf(write + "/" + c.name), c.after) << c.name;
    }
    UmaskScope tighter(077);
    EXPECT_EQ(kl_file_replace("newer.txt", "x", 1), 0);
    EXPECT_EQ(modeOf(write + "/newer.txt"), 0600u);
    EXPECT_EQ(kl_config_replace("settings.txt", "a", 1), 0);
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/fs-faults";
    ASSERT_EQ(chmod((config + "/settings.txt").c_str(), 0644), 0);
    EXPECT_EQ(kl_config_replace("settings.txt", "b", 1), 0);
    EXPECT_EQ(modeOf(config + "/settings.txt"), 0644u) << "settings keep their mode too";
}

// A dotfile manager's link for the settings file: the save replaces the file it points at,
// in that file's own directory, and the link stays.
TEST_F(FileFaults, ASettingsLinkStaysAndItsTargetIsReplaced) {
    UmaskScope mask(022);
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/fs-faults";
    const std::string dotfiles = tempDir() + "/dotfiles";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(dotfiles + "/deeper");
    writeFile(dotfiles + "/settings.txt", "volume = 1\n");
    ASSERT_EQ(chmod((dotfiles + "/settings.txt").c_str(), 0644), 0);
    struct Case {
        const char *name, *link_text, *target;  // target relative to dotfiles
        bool existed;
    } cases[] = {
        {"settings.txt", nullptr, "settings.txt", true},  // absolute link
        {"relative.txt", "../../dotfiles/settings.txt", "settings.txt", true},
        {"chained.txt", "relative.txt", "settings.txt", true},  // a link to a link
        {"fresh.txt", nullptr, "deeper/fresh.txt", false},      // points at no file yet
    };
    for (const Case &c : cases) {
        std::string text = c.link_text ? c.link_text : dotfiles + "/" + c.target;
        std::filesystem::create_symlink(text, config + "/" + c.name);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = std::string("saved as ") + c.name + "\n";
        ASSERT_EQ(kl_config_replace(c.name, saved.data(), saved.size()), 0);
        EXPECT_TRUE(isLink(config + "/" + c.name)) << "the link stays";
        EXPECT_EQ(readFile(dotfiles + "/" + c.target), saved);
        EXPECT_EQ(modeOf(dotfiles + "/" + c.target), 0644u);
        size_t len = 0;
        char *back = kl_config_read(c.name, &len);
        EXPECT_EQ(back ? std::string(back, len) : "", saved);
        std::free(back);
    }
    EXPECT_EQ(entriesOf(config), (std::set<std::string>{"settings.txt", "relative.txt", "chained.txt", "fresh.txt"}));
    EXPECT_EQ(entriesOf(dotfiles), (std::set<std::string>{"settings.txt", "deeper"})) << "no temporaries left";
    EXPECT_EQ(entriesOf(dotfiles + "/deeper"), std::set<std::string>{"fresh.txt"});

    // A link that leads nowhere a file can be made fails, and leaves the link.
    std::filesystem::create_symlink(tempDir() + "/no/such/dir/x.txt", config + "/lost.txt");
    EXPECT_EQ(kl_config_replace("lost.txt", "x", 1), -1);
    EXPECT_TRUE(isLink(config + "/lost.txt"));
}

// Writing modes, replaces and renames in the write dir against links: a link to a file
// outside is refused, a link to a file inside is followed (renames move the link itself),
// a linked directory on the way is refused, and a plain file is as ever.
TEST_F(FileFaults, WritesNeverLeaveTheWriteDirThroughALink) {
    const std::string outside = tempDir() + "/outside";
    enum Op { WB, AB, RPLUS, REPLACE, RENAME_FROM, RENAME_TO };
    const char *op_names[] = {"wb", "ab", "r+b", "replace", "rename from", "rename to"};
    struct Case {
        const char *what, *name;
        bool allowed;
        const char *written;  // where the bytes land, relative to the write dir; null: nowhere
    } cases[] = {
        {"a link to outside", "out.txt", false, nullptr},
        {"a link inside", "in.txt", true, "real.txt"},
        {"a link inside, up a level", "sub/up.txt", true, "real.txt"},
        {"a linked directory", "linkdir/x.txt", false, nullptr},
        {"a linked directory further down", "sub/linkdir/x.txt", false, nullptr},
        {"a plain file", "plain.txt", true, "plain.txt"},
    };
    auto setUp = [&] {
        std::filesystem::create_directories(outside);
        for (const std::string &d : {write, outside})
            for (const std::string &entry : entriesOf(d))
                ASSERT_TRUE(testsupport::removeInsideTempDir(d + "/" + entry));
        std::filesystem::create_directories(write + "/sub");
        writeFile(outside + "/file.txt", "outside");
        writeFile(outside + "/x.txt", "outside");
        writeFile(write + "/real.txt", "real");
        writeFile(write + "/plain.txt", "plain");
        std::filesystem::create_symlink(outside + "/file.txt", write + "/out.txt");
        std::filesystem::create_symlink("real.txt", write + "/in.txt");
        std::filesystem::create_symlink("../real.txt", write + "/sub/up.txt");
        std::filesystem::create_directory_symlink(outside, write + "/linkdir");
        std::filesystem::create_directory_symlink(outside, write + "/sub/linkdir");
    };
    auto apply = [](Op op, const char *name) -> bool {
        if (op == REPLACE)
            return kl_file_replace(name, "NEW", 3) == 0;
        if (op == RENAME_FROM)
            return kl_file_rename(name, "moved.txt") == 0;
        if (op == RENAME_TO) {
            writeFile(std::string(kelvo->fs.write_dir) + "/source.txt", "NEW");
            return kl_file_rename("source.txt", name) == 0;
        }
        KELVO_FILE *f = kl_file_open(name, op == WB ? "wb" : op == AB ? "ab" : "r+b");
        if (!f)
            return false;
        bool written = kl_file_write("NEW", 3, f) == 3 && kl_file_flush(f) == 0;
        kl_file_close(f);
        return written;
    };
    for (Op op : {WB, AB, RPLUS, REPLACE, RENAME_FROM, RENAME_TO}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(op_names[op]) + ", " + c.what);
            setUp();
            const bool link = isLink(write + "/" + c.name);
            EXPECT_EQ(apply(op, c.name), c.allowed);
            EXPECT_EQ(readFile(outside + "/file.txt"), "outside");
            EXPECT_EQ(readFile(outside + "/x.txt"), "outside");
            EXPECT_EQ(entriesOf(outside), (std::set<std::string>{"file.txt", "x.txt"}));
            if (!c.allowed || op == RENAME_FROM)
                continue;
            if (op == RENAME_TO) {
                // The new name takes the place of whatever was there, a link included.
                EXPECT_FALSE(isLink(write + "/" + c.name));
                EXPECT_EQ(readFile(write + "/" + c.name), "NEW");
                continue;
            }
            const std::string before = c.written == std::string("plain.txt") ? "plain" : "real";
            const std::string expected = op == AB ? before + "NEW" : op == RPLUS ? "NEW" + before.substr(3) : "NEW";
            EXPECT_EQ(readFile(write + "/" + c.written), expected);
            EXPECT_EQ(isLink(write + "/" + c.name), link) << "a link stays a link";
        }
    }
    // Renaming a link inside moves the link, never the file it points at.
    setUp();
    ASSERT_EQ(kl_file_rename("in.txt", "moved.txt"), 0);
    EXPECT_TRUE(isLink(write + "/moved.txt"));
    EXPECT_EQ(readFile(write + "/moved.txt"), "real");
    // A lock and a new directory are refused below a linked directory too.
    setUp();
    EXPECT_EQ(kl_file_lock("linkdir/x.lock"), -1);
    EXPECT_EQ(kl_file_lock_timeout("linkdir/x.lock", 0), -1);
    kl_directory_create("linkdir/newdir");
    kl_directory_create("sub/linkdir/newdir");
    EXPECT_EQ(entriesOf(outside), (std::set<std::string>{"file.txt", "x.txt"}));
    kl_directory_create("sub/newdir");
    EXPECT_TRUE(std::filesystem::is_directory(write + "/sub/newdir"));
}

// The write dir itself may be a link: the user keeps it where they like.
TEST(FileFaultsStart, ALinkedWriteDirectoryIsTheWriteDirectory) {
    const std::string real = tempDir() + "/elsewhere/fs-linked-root";
    std::filesystem::create_directories(real);
    std::filesystem::create_directories(tempDir() + "/linked-xdg");
    std::filesystem::create_directory_symlink(real, tempDir() + "/linked-xdg/fs-linked-root");
    setenv("XDG_DATA_HOME", (tempDir() + "/linked-xdg").c_str(), 1);
    ASSERT_NE(kl_init_partial("fs-linked-root"), nullptr);
    EXPECT_EQ(kl_file_replace("saved.txt", "kept", 4), 0);
    KELVO_FILE *f = kl_file_open("log.txt", "ab");
    ASSERT_NE(f, nullptr);
    kl_file_close(f);
    int lock = kl_file_lock("game.lock");
    EXPECT_GE(lock, 0);
    kl_file_unlock(lock);
    EXPECT_EQ(readFile(real + "/saved.txt"), "kept");
    EXPECT_TRUE(std::filesystem::exists(real + "/log.txt"));
}

}  // namespace
