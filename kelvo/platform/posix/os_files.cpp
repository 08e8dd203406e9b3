// os_files: the file half of the os contract over POSIX. Only regular files are opened, and
// without waiting (a FIFO never holds an open). Inside the write dir every name is walked
// down with openat past no linked directory, a last link followed only to inside; a replace
// goes through a locked temporary made exclusively and is synced, file and directory. Locks
// are flock locks on a descriptor, whose number is the lock.
#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>

namespace {

// The longest path the file layer makes; a link's text longer than this is refused.
constexpr size_t OS_PATH_MAX = 2048;

char *osStrdup(const std::string &s) {
    char *copy = static_cast<char *>(std::malloc(s.size() + 1));
    if (copy)
        std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

bool osIsDirectory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string osEnv(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string osHome() {
    std::string home = osEnv("HOME");
    if (home.empty()) {
        struct passwd *pw = ::getpwuid(::getuid());
        if (pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home;
}

std::string osExecutable() {
    char path[OS_PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return "";
    return std::string(path, static_cast<size_t>(n));
}

std::string osExecutableDir() {
    std::string exe = osExecutable();
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

}  // namespace

// $XDG_DATA_HOME/<dir>, else $HOME/.local/share/<dir>, else the working directory.
char *os_user_write_dir(const char *dir_name) {
    std::string base = osEnv("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = osHome();
        if (home.empty())
            return osStrdup(".");
        base = home + "/.local/share";
    }
    return osStrdup(base + "/" + dir_name);
}

// $XDG_CONFIG_HOME/<dir>, else $HOME/.config/<dir>, else the working directory. A relative
// XDG_CONFIG_HOME is no setting at all, as the base-directory rules have it.
char *os_user_config_dir(const char *dir_name) {
    std::string base = osEnv("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = osHome();
        if (home.empty())
            return osStrdup(".");
        base = home + "/.config";
    }
    return osStrdup(base + "/" + dir_name);
}

// $RIDIDODA_DATA_DIR, else <exe dir>/data, else <exe dir>/../share/<dir>, else ".".
char *os_data_dir(const char *dir_name) {
    std::string named = osEnv("RIDIDODA_DATA_DIR");
    if (!named.empty())
        return osStrdup(named);
    std::string exe_dir = osExecutableDir();
    if (!exe_dir.empty()) {
        for (const std::string &candidate : {exe_dir + "/data", exe_dir + "/../share/" + dir_name})
            if (osIsDirectory(candidate))
                return osStrdup(candidate);
    }
    return osStrdup(".");
}

char *os_executable_path() {
    std::string exe = osExecutable();
    return exe.empty() ? nullptr : osStrdup(exe);
}

// A write beyond a file-size limit (RLIMIT_FSIZE) then fails with EFBIG, which the file
// layer reports as a failed write, instead of the signal ending the program in a save. A
// handler the program set itself stays.
void os_files_start() {
    struct sigaction now;
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO))
        return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

namespace {

// The six characters after the dot of a replace's temporary are letters and digits, as
// mkostemp makes them.
constexpr char TEMPORARY_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A directory descriptor and the last component of a name beneath it.
struct OsLeaf {
    int dir = -1;
    std::string name;
};

// The open flags of an fopen mode; -1 for one fopen would refuse.
int osModeFlags(const char *mode) {
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = 0;
        break;
    case 'w':
        flags = O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    if (std::strchr(mode + 1, '+'))
        flags |= O_RDWR;
    else
        flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (std::strchr(mode + 1, 'x'))
        flags |= O_EXCL;
    return flags;
}

// Opens a file at `dir` and keeps it only when it is a regular file; O_NONBLOCK keeps a FIFO
// from holding the open and is cleared again. errno is EINVAL for something else.
int osOpenAtRegular(int dir, const char *name, int flags, mode_t mode) {
    int fd = ::openat(dir, name, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A stream over an open descriptor, which is the stream's from here on (closed on failure).
FILE *osStreamOver(int fd, const char *mode) {
    if (fd < 0)
        return nullptr;
    FILE *fp = ::fdopen(fd, mode);
    if (!fp)
        ::close(fd);
    return fp;
}

std::string osJoin(const char *root, const std::string &name) {
    return std::string(root) + "/" + name;
}

// Opens the directory that holds the last component of a write-dir name, walking down from
// the write dir and following no link on the way (a linked directory fails with ELOOP or
// ENOTDIR). The write dir itself may be a link: the user may keep it anywhere.
bool osWalkToLeaf(const char *root, const char *name, OsLeaf *leaf) {
    int dir = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string part;
    for (const char *p = name; dir >= 0; p++) {
        if (*p != '/' && *p != '\0') {
            part += *p;
            continue;
        }
        if (*p == '\0') {
            if (part.empty() || part == ".")
                break;
            leaf->dir = dir;
            leaf->name = part;
            return true;
        }
        if (!part.empty() && part != ".") {
            int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            int why = errno;  // kept for the caller: ENOENT is a directory not made yet
            ::close(dir);
            errno = why;
            dir = next;
        }
        part.clear();
    }
    if (dir >= 0) {
        ::close(dir);
        errno = EINVAL;
    }
    return false;
}

void osLeafClose(OsLeaf *leaf) {
    if (leaf->dir >= 0)
        ::close(leaf->dir);
    leaf->dir = -1;
}

std::string osRealPath(const std::string &path) {
    char *real = ::realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
}

// Where the link at the walked write-dir name `name` points, as a name relative to the write
// dir; "" when it points outside it (or cannot be read). The file it points at need not be
// there yet; its directory must.
std::string osLinkInsideRoot(const char *root, const std::string &name, const OsLeaf &leaf) {
    char text[OS_PATH_MAX];
    ssize_t n = ::readlinkat(leaf.dir, leaf.name.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text)
        return "";
    std::string target(text, static_cast<size_t>(n));
    if (target[0] != '/') {
        size_t slash = name.rfind('/');
        target = osJoin(root, name.substr(0, slash == std::string::npos ? 0 : slash + 1)) + target;
    }
    size_t slash = target.rfind('/');
    const std::string base = target.substr(slash + 1);
    const std::string dir = osRealPath(slash == 0 ? "/" : target.substr(0, slash));
    const std::string real_root = osRealPath(root);
    if (base.empty() || base == "." || base == ".." || dir.empty() || real_root.empty())
        return "";
    if (dir == real_root)
        return base;
    const std::string prefix = real_root == "/" ? real_root : real_root + "/";
    if (dir.compare(0, prefix.size(), prefix) != 0)
        return "";
    return dir.substr(prefix.size()) + "/" + base;
}

bool osLeafIsLink(const OsLeaf &leaf) {
    struct stat st;
    return ::fstatat(leaf.dir, leaf.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Walks to a write-dir name's last component; a link there that points inside the write
// dir is followed (a few links deep) to the file it names, one to outside is refused.
bool osWriteDirTarget(const char *root, const char *name, OsLeaf *leaf) {
    constexpr int LINKS_FOLLOWED = 8;
    std::string current = name;
    for (int depth = 0; depth <= LINKS_FOLLOWED; depth++) {
        if (!osWalkToLeaf(root, current.c_str(), leaf))
            return false;
        if (!osLeafIsLink(*leaf))
            return true;
        current = osLinkInsideRoot(root, current, *leaf);
        osLeafClose(leaf);
        if (current.empty()) {
            errno = EXDEV;
            return false;
        }
    }
    errno = ELOOP;
    return false;
}

// Walks to a write-dir name's last component, which may be a link only to inside the write
// dir; the link itself is what the caller then works on (a rename moves names).
bool osWriteDirName(const char *root, const char *name, OsLeaf *leaf) {
    if (!osWalkToLeaf(root, name, leaf))
        return false;
    if (osLeafIsLink(*leaf) && osLinkInsideRoot(root, name, *leaf).empty()) {
        osLeafClose(leaf);
        errno = EXDEV;
        return false;
    }
    return true;
}

// A new file of the replace's temporary pattern beside `base` in `dir`, made exclusively
// (so no link is followed) with the mode a plain fopen gives a new file (0666 less the
// umask); its name goes to `made`.
int osMakeTemporaryAt(int dir, const std::string &base, std::string *made) {
    constexpr int ATTEMPTS = 100;
    std::random_device random;
    for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
        std::string name = base + ".";
        for (int i = 0; i < 6; i++)
            name += TEMPORARY_LETTERS[random() % (sizeof TEMPORARY_LETTERS - 1)];
        int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Waits for the lock without end.
bool osLockWait(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Tries the lock once without waiting.
bool osLockTry(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Tries the lock again every few milliseconds until it is taken or `timeout_ms` have passed.
bool osLockWithin(int fd, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    constexpr auto STEP = std::chrono::milliseconds(5);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (osLockTry(fd))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(STEP, deadline - now));
    }
}

bool osWriteAll(int fd, const void *bytes, size_t len) {
    const char *p = static_cast<const char *>(bytes);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Makes a rename in `dir` last through a power loss. A file system that cannot sync a
// directory (EINVAL) has nothing more to do.
void osSyncDirectory(int dir) {
    ::fsync(dir);
}

// The mode a replaced file had, for its successor; false when there was no regular file.
bool osModeOf(int dir, const std::string &name, mode_t *mode) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    *mode = st.st_mode & 07777;
    return true;
}

// The new bytes go to a file of a name nobody else can have (made exclusively, so no link
// is followed), reach the disk, and only then take the old file's place in `dir`, with the
// old file's mode; the directory is synced after, so the new name survives a power loss
// too. On any failure before the rename the old file stays and the new one is removed.
int osReplaceIn(int dir, const std::string &name, const void *bytes, size_t len) {
    std::string made;
    int fd = osMakeTemporaryAt(dir, name, &made);
    if (fd < 0)
        return -1;
    mode_t mode = 0;
    bool kept_mode = !osModeOf(dir, name, &mode) || ::fchmod(fd, mode) == 0;
    // The lock marks the temporary as in use until it has its name, so that a tidy-up of
    // leftovers never takes it; a second descriptor keeps it past the checked close.
    int lock = osLockTry(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    bool written = kept_mode && lock >= 0 && osWriteAll(fd, bytes, len) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    bool renamed = written && ::renameat(dir, made.c_str(), dir, name.c_str()) == 0;
    if (!renamed)
        ::unlinkat(dir, made.c_str(), 0);
    if (lock >= 0)
        ::close(lock);
    if (renamed)
        osSyncDirectory(dir);
    return renamed ? 0 : -1;
}

// What a replace of the file at `path` replaces: the file a link there points at (the
// user's own choice, followed wherever it leads), a file a link names that is not made yet,
// else the path itself. "" for a link that leads nowhere a file can be made.
std::string osFollowUserLink(const std::string &path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    std::string real = osRealPath(path);
    if (!real.empty())
        return real;
    char text[OS_PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text)
        return "";
    std::string target(text, static_cast<size_t>(n));
    if (target[0] != '/')
        target = path.substr(0, path.rfind('/') + 1) + target;
    return ::lstat(target.c_str(), &st) == 0 || errno != ENOENT ? "" : target;
}

// Exactly `base`, a dot and six letters or digits.
bool osIsTemporaryOf(const char *entry, const std::string &base) {
    constexpr size_t SUFFIX = 6;
    size_t len = std::strlen(entry);
    if (len != base.size() + 1 + SUFFIX || std::strncmp(entry, base.c_str(), base.size()) != 0 ||
        entry[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < len; i++)
        if (!std::strchr(TEMPORARY_LETTERS, entry[i]))
            return false;
    return true;
}

// A minute is far longer than any temporary lives between its creation and its lock.
bool osIsOld(const struct stat &st) {
    constexpr time_t LEFTOVER_AGE = 60;
    return std::time(nullptr) - st.st_mtime >= LEFTOVER_AGE;
}

bool osSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry when it is an old regular file (no link) that no writer holds locked,
// and is still the file that was checked when it goes.
bool osRemoveLeftover(int dir, const char *entry) {
    struct stat seen, opened, still;
    if (::fstatat(dir, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || !osIsOld(seen))
        return false;
    int fd = ::openat(dir, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && osSameFile(opened, seen) &&
                   osIsOld(opened) && osLockTry(fd) && ::fstatat(dir, entry, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
                   osSameFile(still, opened) && ::unlinkat(dir, entry, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

FILE *os_open_regular(const char *path, const char *mode) {
    int flags = osModeFlags(mode);
    if (flags < 0)
        return nullptr;
    return osStreamOver(osOpenAtRegular(AT_FDCWD, path, flags, 0666), mode);
}

char *os_read_regular(const char *path, size_t max, size_t *len) {
    *len = 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    char *bytes = nullptr;
    size_t size = 0, got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= max) {
        size = static_cast<size_t>(st.st_size);
        bytes = static_cast<char *>(std::malloc(size + 1));
    }
    // One byte more than the size seen is asked for: a file that grew meanwhile is being
    // written by someone else, and is not taken half done.
    while (bytes && got <= size) {
        ssize_t n = ::read(fd, bytes + got, size + 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || got + static_cast<size_t>(n) > size) {
            std::free(bytes);
            bytes = nullptr;
        } else {
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!bytes)
        return nullptr;
    bytes[got] = '\0';
    *len = got;
    return bytes;
}

long long os_stream_tell(FILE *fp) {
    off_t here = ::ftello(fp);
    return here < 0 ? -1 : static_cast<long long>(here);
}

int os_stream_seek(FILE *fp, long long offset, int whence) {
    return ::fseeko(fp, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

size_t os_stream_read_line(FILE *fp, char *out, size_t limit) {
    size_t n = 0;
    ::flockfile(fp);
    while (n + 1 < limit) {
        int c = ::getc_unlocked(fp);
        if (c == EOF)
            break;
        out[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    ::funlockfile(fp);
    out[n] = '\0';
    return n;
}

// In $TMPDIR, else /tmp, made by mkstemp.
FILE *os_temporary_file(const char *prefix, char **path) {
    *path = nullptr;
    std::string tmp = osEnv("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    char *name = osStrdup(tmp + "/" + prefix + "XXXXXX");
    int fd = name ? ::mkstemp(name) : -1;
    if (fd < 0) {
        std::free(name);
        return nullptr;
    }
    FILE *fp = ::fdopen(fd, "wb");
    if (!fp) {
        ::close(fd);
        ::unlink(name);
        std::free(name);
        return nullptr;
    }
    *path = name;
    return fp;
}

bool os_temporary_close(FILE *fp, const char *path) {
    struct stat opened, named;
    const bool known = ::fstat(::fileno(fp), &opened) == 0;
    std::fclose(fp);
    return known && ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino && ::unlink(path) == 0;
}

void os_make_directories(const char *path) {
    const std::string whole = path;
    for (size_t slash = whole.find('/', 1); slash != std::string::npos; slash = whole.find('/', slash + 1))
        ::mkdir(whole.substr(0, slash).c_str(), 0777);
    ::mkdir(path, 0777);
}

int os_replace_file(const char *path, const void *bytes, size_t len) {
    const std::string target = osFollowUserLink(path);
    size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return -1;
    const std::string base = target.substr(slash + 1);
    int dir = ::open(slash == 0 ? "/" : target.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    int result = base.empty() || base == "." || base == ".." ? -1 : osReplaceIn(dir, base, bytes, len);
    ::close(dir);
    return result;
}

// A new file gets the mode fopen gives it.
FILE *os_write_dir_open(const char *root, const char *name, const char *mode) {
    int flags = osModeFlags(mode);
    OsLeaf leaf;
    if (flags < 0 || !osWriteDirTarget(root, name, &leaf))
        return nullptr;
    int fd = osOpenAtRegular(leaf.dir, leaf.name.c_str(), flags | O_NOFOLLOW, 0666);
    osLeafClose(&leaf);
    return osStreamOver(fd, mode);
}

int os_write_dir_rename(const char *root, const char *from, const char *to) {
    OsLeaf source, target;
    bool renamed = osWriteDirName(root, from, &source) && osWriteDirName(root, to, &target) &&
                   ::renameat(source.dir, source.name.c_str(), target.dir, target.name.c_str()) == 0;
    osLeafClose(&source);
    osLeafClose(&target);
    return renamed ? 0 : -1;
}

int os_write_dir_replace(const char *root, const char *name, const void *bytes, size_t len) {
    OsLeaf leaf;
    if (!osWriteDirTarget(root, name, &leaf))
        return -1;
    int result = osReplaceIn(leaf.dir, leaf.name, bytes, len);
    osLeafClose(&leaf);
    return result;
}

// Where a replace of name puts its temporaries: beside the file a link inside points at.
int os_write_dir_tidy(const char *root, const char *name) {
    OsLeaf leaf;
    if (!osWriteDirTarget(root, name, &leaf))
        return errno == ENOENT ? 0 : -1;
    DIR *dir = ::fdopendir(leaf.dir);
    if (!dir) {
        ::close(leaf.dir);
        return -1;
    }
    int removed = 0;
    while (struct dirent *ent = ::readdir(dir))
        if (osIsTemporaryOf(ent->d_name, leaf.name) && osRemoveLeftover(::dirfd(dir), ent->d_name))
            removed++;
    ::closedir(dir);
    return removed;
}

void os_write_dir_make(const char *root, const char *name) {
    OsLeaf leaf;
    if (osWalkToLeaf(root, name, &leaf))
        ::mkdirat(leaf.dir, leaf.name.c_str(), 0777);
    osLeafClose(&leaf);
}

// Neither a link there nor one on the way is followed; a FIFO is opened without waiting for
// a writer, and refused with anything else that is no regular file. Closing the descriptor
// lets the lock go.
int os_write_dir_lock(const char *root, const char *name, int timeout_ms) {
    OsLeaf leaf;
    if (!osWalkToLeaf(root, name, &leaf))
        return -1;
    int fd = osOpenAtRegular(leaf.dir, leaf.name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0666);
    osLeafClose(&leaf);
    if (fd >= 0 && !(timeout_ms < 0 ? osLockWait(fd) : osLockWithin(fd, timeout_ms))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void os_unlock(int lock) {
    if (lock >= 0)
        ::close(lock);
}

struct OS_DIR {
    DIR *dir;
};

OS_DIR *os_dir_open(const char *path) {
    DIR *dir = ::opendir(path);
    if (!dir)
        return nullptr;
    auto *listing = static_cast<OS_DIR *>(std::malloc(sizeof(OS_DIR)));
    if (!listing) {
        ::closedir(dir);
        return nullptr;
    }
    listing->dir = dir;
    return listing;
}

const char *os_dir_next(OS_DIR *listing, bool *directory) {
    struct dirent *ent = ::readdir(listing->dir);
    if (!ent)
        return nullptr;
    *directory = ent->d_type == DT_DIR;
    if (ent->d_type == DT_UNKNOWN || ent->d_type == DT_LNK) {
        struct stat st;
        *directory = ::fstatat(::dirfd(listing->dir), ent->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    return ent->d_name;
}

void os_dir_close(OS_DIR *listing) {
    if (!listing)
        return;
    ::closedir(listing->dir);
    std::free(listing);
}
