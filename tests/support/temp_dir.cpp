// temp_dir: makes the process's temporary directory and removes it at exit, through the
// descriptors opened when it was made, only while path, device, inode, owner and name prefix
// all still match. Removal never follows a symbolic link and never crosses into another
// file system mounted inside.
#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {
namespace {

struct TempRecord {
    std::string path;    // absolute, as made
    std::string parent;  // the directory it was made in
    std::string name;    // its last component
    dev_t dev;
    ino_t ino;
    pid_t owner;
    int fd;         // the directory itself
    int parent_fd;  // the directory it was made in
};

// Never destroyed: the exit handler runs after static destructors may have.
TempRecord *record = nullptr;

[[noreturn]] void refuse(const char *what, const std::string &path) {
    std::fprintf(stderr, "temp_dir: %s: %s\n", what, path.c_str());
    std::abort();
}

bool sameDir(const struct stat &st, const TempRecord &r) {
    return S_ISDIR(st.st_mode) && st.st_dev == r.dev && st.st_ino == r.ino;
}

std::vector<std::string> entryNames(int dirfd) {
    std::vector<std::string> names;
    int copy = dup(dirfd);
    DIR *dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            close(copy);
        return names;
    }
    rewinddir(dir);
    while (const dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

void clearTree(int dirfd, dev_t dev);

void removeSubdir(int dirfd, const std::string &name, const struct stat &st, dev_t dev) {
    if (st.st_dev != dev)
        return;  // a mount point inside: not ours to empty
    int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return;
    struct stat opened;
    if (fstat(sub, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        fchmod(sub, 0700);  // a test may have made it read-only
        clearTree(sub, dev);
        unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
    }
    close(sub);
}

void clearTree(int dirfd, dev_t dev) {
    for (const std::string &name : entryNames(dirfd)) {
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            removeSubdir(dirfd, name, st, dev);
        else
            unlinkat(dirfd, name.c_str(), 0);
    }
}

// The record's directory is still the one this process made: same owner and name prefix,
// and its descriptor, its name in the parent and its path all the same directory.
bool recordStillOurs(const TempRecord *r) {
    if (!r || getpid() != r->owner || r->name.rfind(temp_dir_prefix, 0) != 0)
        return false;
    struct stat by_fd, by_name, by_path;
    return fstat(r->fd, &by_fd) == 0 && sameDir(by_fd, *r) &&
           fstatat(r->parent_fd, r->name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 && sameDir(by_name, *r) &&
           lstat(r->path.c_str(), &by_path) == 0 && sameDir(by_path, *r);
}

void removeAtExit() {
    const TempRecord *r = record;
    if (!recordStillOurs(r))
        return;
    fchmod(r->fd, 0700);
    clearTree(r->fd, r->dev);
    unlinkat(r->parent_fd, r->name.c_str(), AT_REMOVEDIR);
}

std::string tempBase() {
    const char *base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!tempPathPlain(dir))
        refuse("TMPDIR must be an absolute path without whitespace or shell metacharacters", dir);
    return dir;
}

TempRecord *makeRecord() {
    auto *r = new TempRecord{};
    r->parent = tempBase();
    std::string pattern = r->parent + "/" + temp_dir_prefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        refuse("cannot make a temporary directory in", r->parent);
    r->path = pattern;
    r->name = pattern.substr(r->parent.size() + 1);
    r->owner = getpid();
    r->fd = open(r->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    r->parent_fd = open(r->parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (r->fd < 0 || r->parent_fd < 0 || fstat(r->fd, &st) != 0)
        refuse("cannot open the temporary directory just made", r->path);
    r->dev = st.st_dev;
    r->ino = st.st_ino;
    return r;
}

}  // namespace

bool insideTempDir(const std::string &path) {
    std::error_code ec;
    const std::string inner = std::filesystem::weakly_canonical(path, ec).string();
    const std::string outer = std::filesystem::weakly_canonical(tempDir(), ec).string() + "/";
    return !ec && inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0;
}

bool removeInsideTempDir(const std::string &path) {
    const std::filesystem::path given(path);
    const std::filesystem::path name = given.filename();
    if (name.empty() || name == "." || name == "..")
        return false;
    // The directory is resolved, the last name is not: a link there is what gets removed.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::weakly_canonical(given.parent_path(), ec);
    const std::string outer = std::filesystem::weakly_canonical(tempDir(), ec).string();
    if (ec || (parent.string() != outer && !insideTempDir(parent.string())) || !recordStillOurs(record))
        return false;
    // Through descriptors, as at exit: a directory is emptied on its own device only.
    const int dirfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0)
        return false;
    struct stat st;
    bool removed = false;  // nothing of that name is nothing to remove
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        removed = errno == ENOENT;
    } else {
        if (S_ISDIR(st.st_mode))
            removeSubdir(dirfd, name.string(), st, record->dev);
        else
            unlinkat(dirfd, name.c_str(), 0);
        removed = fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
    }
    close(dirfd);
    return removed;
}

bool tempPathPlain(const std::string &path) {
    if (path.empty() || path[0] != '/')
        return false;
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("/._-+,@%=:", c) != nullptr;
        if (!plain || c == '\0')
            return false;
    }
    return true;
}

void usePrivateWriteDir() {
    const std::string xdg = tempDir() + "/xdg";
    if (mkdir(xdg.c_str(), 0700) != 0 && errno != EEXIST)
        refuse("cannot make the private write directory", xdg);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const std::string config = tempDir() + "/xdg-config";
    if (mkdir(config.c_str(), 0700) != 0 && errno != EEXIST)
        refuse("cannot make the private settings directory", config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

const std::string &tempDir() {
    static const std::string *path = [] {
        record = makeRecord();
        std::atexit(removeAtExit);
        return &record->path;
    }();
    return *path;
}

}  // namespace testsupport
