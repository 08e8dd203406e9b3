// game_process: spawning and reaping the game for end-to-end tests. With RIDIDODA_TEST_GAME_EXE
// the game is that executable instead of the build tree's; with RIDIDODA_TEST_WINE=1 as well it
// is a Windows build run through `wine` (under scripts/on-wine.sh, which sets WINEPREFIX). The
// process started, waited for and signalled is then wine's own: the Windows program runs in
// it and its exit status is the program's.
#include "game_process.h"

#include "process.h"
#include "temp_dir.h"
#include "test_support.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

std::string envText(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool isDirectory(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The prefix's %APPDATA% (C:\users\<name>\AppData\Roaming); Wine names the profile after the
// Unix user.
std::string wineAppData(const std::string &prefix) {
    std::vector<std::string> names{envText("USER")};
    if (const passwd *pw = getpwuid(getuid()))
        names.push_back(pw->pw_name);
    for (const std::string &name : names) {
        std::string dir = prefix + "/drive_c/users/" + name + "/AppData/Roaming";
        if (!name.empty() && isDirectory(dir))
            return dir;
    }
    return "";
}

// The link this process made in the prefix: its path, device, inode and the process.
struct WineLink {
    std::string place;
    dev_t dev = 0;
    ino_t ino = 0;
    pid_t owner = 0;
} wine_link;

// Wine sets %APPDATA% from the prefix, whatever the environment says, so the prefix's
// %APPDATA%\quorvane is made a link to this program's own $XDG_DATA_HOME/quorvane: each test
// program keeps its fresh write directory and the tests read the files where they expect them.
// Anything already there (a player's saved files, a link of another run) is never touched.
bool linkWineWriteDir() {
    std::string prefix = envText("WINEPREFIX");
    std::string app_data = prefix.empty() ? "" : wineAppData(prefix);
    if (app_data.empty()) {
        std::fprintf(stderr, "RIDIDODA_TEST_WINE: no %%APPDATA%% in WINEPREFIX \"%s\"\n", prefix.c_str());
        return false;
    }
    std::string own = envText("XDG_DATA_HOME") + "/quorvane";
    if (!insideTempDir(own)) {
        std::fprintf(stderr, "RIDIDODA_TEST_WINE: write directory %s outside the tests' own\n", own.c_str());
        return false;
    }
    // Made when it can be: a test of an unusable write directory links to what it set up.
    mkdir(own.c_str(), 0700);
    std::string place = app_data + "/quorvane";
    struct stat st {};
    if (lstat(place.c_str(), &st) == 0) {
        std::fprintf(stderr, "RIDIDODA_TEST_WINE: %s is there already; left as it is (remove it by hand)\n",
                     place.c_str());
        return false;
    }
    if (symlink(own.c_str(), place.c_str()) != 0 || lstat(place.c_str(), &st) != 0) {
        std::fprintf(stderr, "RIDIDODA_TEST_WINE: cannot link %s: %s\n", place.c_str(), std::strerror(errno));
        return false;
    }
    wine_link = WineLink{place, st.st_dev, st.st_ino, getpid()};
    return true;
}

// The link goes when the game has ended, removed by the process that made it and only while it
// is still that link: the prefix's own game, started by hand later, finds no link into a
// removed temporary directory.
void unlinkWineWriteDir() {
    struct stat st {};
    if (!wine_link.place.empty() && wine_link.owner == getpid() && lstat(wine_link.place.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode) && st.st_dev == wine_link.dev && st.st_ino == wine_link.ino)
        unlink(wine_link.place.c_str());
    wine_link = WineLink{};
}

}  // namespace

bool gameUnderWine() {
    return envText("RIDIDODA_TEST_WINE") == "1" && !envText("RIDIDODA_TEST_GAME_EXE").empty();
}

pid_t startGame(const std::string &workdir, const std::string &log_path, const std::string &program,
                const std::vector<std::string> &args) {
    std::vector<std::string> argv;
    if (!program.empty()) {
        argv.push_back(program);
    } else if (gameUnderWine()) {
        if (!linkWineWriteDir())
            return -1;
        argv = {"wine", envText("RIDIDODA_TEST_GAME_EXE")};
    } else {
        std::string named = envText("RIDIDODA_TEST_GAME_EXE");
        argv.push_back(named.empty() ? buildDir() + "/quorvane" : named);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return spawnChild(argv, workdir, log_path);
}

int waitGame(pid_t pid, int timeout_ms) {
    int status = waitChild(pid, timeout_ms);
    unlinkWineWriteDir();
    return status;
}

}  // namespace testsupport
