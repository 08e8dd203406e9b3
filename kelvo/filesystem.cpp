// filesystem: file handles over real files and image members, and the search order for
// relative names: write dir, working dir, mounted images (newest first), data dir. Writing
// modes, renames and new directories only ever touch the write dir; a replace there is
// durable (synced before it is named). A handle owns its stream and its two strings; a
// mounted image owns its open image file and its directory, kept in memory for lookups.
// Nothing here trusts an image: its directory and every member must lie inside the file.
#include "filesystem.h"

#include "kelvo.h"

#include <bzlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

char *fsStrdup(const char *s) {
    size_t len = std::strlen(s);
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy)
        std::memcpy(copy, s, len + 1);
    return copy;
}

bool fsIsDirectory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` and every missing parent; failures are left to later opens to find.
void fsMakeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

std::string fsEnv(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string fsHome() {
    std::string home = fsEnv("HOME");
    if (home.empty()) {
        struct passwd *pw = ::getpwuid(::getuid());
        if (pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home;
}

// $XDG_DATA_HOME/<dir>, else $HOME/.local/share/<dir>, else the working directory.
std::string fsUserWriteDir(const char *dir_name) {
    std::string base = fsEnv("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = fsHome();
        if (home.empty())
            return ".";
        base = home + "/.local/share";
    }
    return base + "/" + dir_name;
}

// $XDG_CONFIG_HOME/<dir>, else $HOME/.config/<dir>, else the working directory. A relative
// XDG_CONFIG_HOME is no setting at all, as the base-directory rules have it.
std::string fsUserConfigDir(const char *dir_name) {
    std::string base = fsEnv("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = fsHome();
        if (home.empty())
            return ".";
        base = home + "/.config";
    }
    return base + "/" + dir_name;
}

std::string fsExecutableDir() {
    char path[FILESYSTEM_PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return "";
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// $RIDIDODA_DATA_DIR, else <exe dir>/data, else <exe dir>/../share/<dir>, else ".".
std::string fsUserDataDir(const char *dir_name) {
    std::string named = fsEnv("RIDIDODA_DATA_DIR");
    if (!named.empty())
        return named;
    std::string exe_dir = fsExecutableDir();
    if (!exe_dir.empty()) {
        for (const std::string &candidate : {exe_dir + "/data", exe_dir + "/../share/" + dir_name})
            if (fsIsDirectory(candidate))
                return candidate;
    }
    return ".";
}

bool fsModeWrites(const char *mode) {
    return std::strpbrk(mode, "wa+") != nullptr;
}

// The one place a write may land: the write dir and what lies beneath it. An absolute name
// or one that climbs with a ".." component could reach any file the user may write, so it
// is no write-dir name. (A drive-letter form is a plain name here, and stays in the dir.)
bool fsIsWriteDirName(const char *name) {
    if (!name[0] || name[0] == '/')
        return false;
    for (const char *part = name; part;) {
        const char *slash = std::strchr(part, '/');
        size_t len = slash ? static_cast<size_t>(slash - part) : std::strlen(part);
        if (len == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = slash ? slash + 1 : nullptr;
    }
    return true;
}

std::string fsWriteDirPath(const char *name) {
    return std::string(kelvo->fs.write_dir) + "/" + name;
}

// A directory descriptor and the last component of a name beneath it.
struct FsLeaf {
    int dir = -1;
    std::string name;
};

// Opens a file at `dir` and keeps it only when it is a regular file; O_NONBLOCK keeps a FIFO
// from holding the open and is cleared again. errno is EINVAL for something else.
int fsOpenAtRegular(int dir, const char *name, int flags, mode_t mode) {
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

// Opens the directory that holds the last component of a write-dir name, walking down from
// the write dir and following no link on the way (a linked directory fails with ELOOP or
// ENOTDIR). The write dir itself may be a link: the user may keep it anywhere.
bool fsWalkToLeaf(const char *name, FsLeaf *leaf) {
    int dir = ::open(kelvo->fs.write_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
            ::close(dir);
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

// Waits for the lock without end.
bool fsLockWait(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Tries the lock once without waiting.
bool fsLockTry(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Tries the lock again every few milliseconds until it is taken or `timeout_ms` have passed.
bool fsLockWithin(int fd, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    constexpr auto STEP = std::chrono::milliseconds(5);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (fsLockTry(fd))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(STEP, deadline - now));
    }
}

bool fsStreamIsDirectory(FILE *fp) {
    struct stat st;
    return ::fstat(::fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens one real file with `mode`. A directory is no file: opening one fails here, so the
// search goes on to the next location.
FILESYSTEM_FILE *fsOpenReal(const char *path, const char *mode) {
    char *translated = utilPathTranslate(path);
    if (!translated)
        return nullptr;
    FILE *fp = std::fopen(translated, mode);
    if (!fp) {
        std::free(translated);
        return nullptr;
    }
    if (fsStreamIsDirectory(fp)) {
        std::fclose(fp);
        std::free(translated);
        return nullptr;
    }
    long long size = fsModeWrites(mode) ? -1 : fsFILELenghtGet(fp);
    FILESYSTEM_FILE *file = fsFileNew(translated, mode, fp, size, 0);
    if (!file)
        std::fclose(fp);
    return file;
}

// The newest mounted image holding a member called exactly `name`, and that member.
const FILESYSTEM_IMAGE_FILE *fsContainerFind(const char *name, FILESYSTEM_IMAGE **image_out) {
    unsigned int sum = utilStringSum(name);
    for (FILESYSTEM_IMAGE *image = kelvo->fs.mount; image; image = image->next) {
        const FILESYSTEM_IMAGE_FILE *dir = image->dir;
        for (unsigned int i = 0; i < image->dir_ents; i++) {
            if (dir[i].comp == sum && std::strcmp(dir[i].name, name) == 0) {
                if (image_out)
                    *image_out = image;
                return &dir[i];
            }
        }
    }
    return nullptr;
}

FILESYSTEM_FILE *fsOpenMember(const char *name, const char *mode) {
    FILESYSTEM_IMAGE *image = nullptr;
    const FILESYSTEM_IMAGE_FILE *member = fsContainerFind(name, &image);
    if (!member)
        return nullptr;
    FILE *fp = fsFILEDup(image->file);
    if (!fp)
        return nullptr;
    char *copy = fsStrdup(name);
    if (!copy) {
        std::fclose(fp);
        return nullptr;
    }
    FILESYSTEM_FILE *file = fsFileNew(copy, mode, fp, member->length, member->pos);
    if (!file)
        std::fclose(fp);
    return file;
}

}  // namespace

int fsInit(const char *dir_name) {
    FILESYSTEM &fs = kelvo->fs;
    if (!dir_name)
        dir_name = "";
    fs.mount = nullptr;
    fs.directory_suffix = fsStrdup(dir_name);
    if (!fs.directory_suffix)
        return -1;
    unsigned int platform = kelvo->platform.platform;
    std::string write_dir = ".", data_dir = ".", config_dir = ".";
    if (platform & KELVO_PLATFORM_NUBS) {
        // All stay in the working directory.
    } else if (platform & (KELVO_PLATFORM_SYSTEM | KELVO_PLATFORM_ANALOG)) {
        write_dir = fsUserWriteDir(dir_name);
        data_dir = fsUserDataDir(dir_name);
        config_dir = fsUserConfigDir(dir_name);
    }
    fs.write_dir = fsStrdup(write_dir.c_str());
    if (!fs.write_dir)
        return -1;
    // Made only when a setting is first written: a program without settings leaves no trace.
    fs.config_dir = fsStrdup(config_dir.c_str());
    if (!fs.config_dir)
        return -1;
    fs.data_dir = fsStrdup(data_dir.c_str());
    if (!fs.data_dir)
        return -1;  // out of memory: the start fails and frees what it made
    fsMakeDirectories(write_dir);
    return 0;
}

void fsRelease() {
    FILESYSTEM &fs = kelvo->fs;
    std::free(fs.directory_suffix);
    std::free(fs.write_dir);
    std::free(fs.config_dir);
    std::free(fs.data_dir);
    fs.directory_suffix = fs.write_dir = fs.config_dir = fs.data_dir = nullptr;
}

char *fsFindBinaryPath() {
    char *path = static_cast<char *>(std::malloc(FILESYSTEM_PATH_MAX));
    if (!path)
        return nullptr;
    path[0] = '\0';
    if (kelvo->platform.platform & (KELVO_PLATFORM_SYSTEM | KELVO_PLATFORM_NUBS)) {
        ssize_t n = ::readlink("/proc/self/exe", path, FILESYSTEM_PATH_MAX);
        if (n > 0 && static_cast<size_t>(n) < FILESYSTEM_PATH_MAX) {
            path[n] = '\0';
            return path;
        }
    }
    std::free(path);
    return nullptr;
}

void fsPathMakeNative(char *path) {
    for (; *path; path++)
        if (*path == '\\')
            *path = '/';
}

FILESYSTEM_FILE *fsFileOpen(const char *name, const char *mode) {
    if (!name || !mode)
        return nullptr;
    const FILESYSTEM &fs = kelvo->fs;
    size_t name_len = std::strlen(name);
    if (std::strlen(fs.data_dir) + name_len + 2 > FILESYSTEM_PATH_MAX ||
        std::strlen(fs.write_dir) + name_len + 2 > FILESYSTEM_PATH_MAX)
        return nullptr;
    if (fsModeWrites(mode))
        return fsIsWriteDirName(name) ? fsOpenReal(fsWriteDirPath(name).c_str(), mode) : nullptr;
    if (name[0] != '/') {
        std::string path = std::string(fs.write_dir) + "/" + name;
        if (FILESYSTEM_FILE *file = fsOpenReal(path.c_str(), mode))
            return file;
    }
    if (name[0] == '/' || (name[0] && name[1] == ':'))
        return fsOpenReal(name, mode);
    if (FILESYSTEM_FILE *file = fsOpenReal(name, mode))
        return file;
    if (fs.mount)
        if (FILESYSTEM_FILE *file = fsOpenMember(name, mode))
            return file;
    std::string path = std::string(fs.data_dir) + "/" + name;
    return fsOpenReal(path.c_str(), mode);
}

FILESYSTEM_FILE *fsFileNew(char *name, const char *mode, FILE *fp, long long file_size, long long file_start) {
    FILESYSTEM_FILE *file = static_cast<FILESYSTEM_FILE *>(std::malloc(sizeof(FILESYSTEM_FILE)));
    char *mode_copy = file ? fsStrdup(mode) : nullptr;
    if (!mode_copy) {
        std::free(file);
        std::free(name);
        return nullptr;
    }
    file->fp = fp;
    file->mode = mode_copy;
    file->file = name;
    file->offset = file_start;
    file->pos = 0;
    file->size = file_size;
    file->temporary = 0;
    ::fseeko(fp, static_cast<off_t>(file_start), SEEK_SET);
    return file;
}

long long fsFILELenghtGet(FILE *fp) {
    off_t here = ::ftello(fp);
    if (here < 0 || ::fseeko(fp, 0, SEEK_END) != 0)
        return -1;  // not seekable: the length is unknown
    off_t end = ::ftello(fp);
    ::fseeko(fp, here, SEEK_SET);
    return end < here ? -1 : static_cast<long long>(end - here);
}

FILE *fsFILEDup(FILESYSTEM_FILE *file) {
    if (!file || !file->fp)
        return nullptr;
    FILE *fp = std::fopen(file->file, file->mode);
    if (!fp)
        return nullptr;
    off_t where = ::ftello(file->fp);
    if (where >= 0)
        ::fseeko(fp, where, SEEK_SET);
    return fp;
}

size_t fsFileRead(void *buffer, size_t bytes, FILESYSTEM_FILE *file) {
    if (!file)
        return 0;
    if (file->size != -1) {
        long long left = file->size - file->pos;
        if (left < 0)
            left = 0;
        if (static_cast<unsigned long long>(bytes) > static_cast<unsigned long long>(left))
            bytes = static_cast<size_t>(left);
    }
    if (bytes == 0)
        return 0;
    // pos follows what the stream delivered, so a short read (a file cut short after it was
    // opened, a read error) never reports bytes that are not in the buffer.
    size_t got = std::fread(buffer, 1, bytes, file->fp);
    file->pos += static_cast<long long>(got);
    return got;
}

size_t fsFileReadInts(unsigned int *buffer, size_t ints, FILESYSTEM_FILE *file) {
    if (!file)
        return 0;
    size_t words = fsFileRead(buffer, ints * 4, file) / 4;
    for (size_t done = 0; done < words;) {
        size_t step = words - done < static_cast<size_t>(INT_MAX) ? words - done : static_cast<size_t>(INT_MAX);
        utilBlockToHostEndian(buffer + done, static_cast<int>(step));
        done += step;
    }
    return words;
}

size_t fsFileWrite(const void *buffer, size_t bytes, FILESYSTEM_FILE *file) {
    if (!file)
        return 0;
    size_t put = std::fwrite(buffer, 1, bytes, file->fp);
    file->pos += static_cast<long long>(put);
    return put;
}

size_t fsFileWriteInts(void *buffer, size_t ints, FILESYSTEM_FILE *file) {
    if (!file)
        return 0;
    // Converted through a scratch block, so the caller's words are never touched (and may be
    // unaligned or read-only).
    constexpr size_t CHUNK = 1024;
    unsigned int scratch[CHUNK];
    const unsigned char *src = static_cast<const unsigned char *>(buffer);
    size_t written = 0;
    for (size_t done = 0; done < ints;) {
        size_t step = ints - done < CHUNK ? ints - done : CHUNK;
        std::memcpy(scratch, src + done * 4, step * 4);
        utilBlockToHostEndian(scratch, static_cast<int>(step));
        size_t put = fsFileWrite(scratch, step * 4, file);
        written += put;
        if (put != step * 4)
            break;
        done += step;
    }
    return written / 4;
}

size_t fsFileGets(void *buffer, size_t bytes, FILESYSTEM_FILE *file) {
    if (!file || bytes == 0)
        return 0;
    size_t limit = bytes;
    if (file->size != -1) {
        long long room = file->size - file->pos + 1;
        if (room < 1)
            room = 1;
        if (static_cast<unsigned long long>(room) < limit)
            limit = static_cast<size_t>(room);
    }
    // The line read of the standard library, counting the bytes it takes so that pos stays
    // with the stream even when the line holds a zero byte.
    char *out = static_cast<char *>(buffer);
    size_t n = 0;
    ::flockfile(file->fp);
    while (n + 1 < limit) {
        int c = ::getc_unlocked(file->fp);
        if (c == EOF)
            break;
        out[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    ::funlockfile(file->fp);
    out[n] = '\0';
    file->pos += static_cast<long long>(n);
    return n;
}

size_t fsFileGetLine(char *buffer, size_t bytes, FILESYSTEM_FILE *file) {
    if (!file)
        return 0;
    size_t n = fsFileGets(buffer, bytes, file);
    if (n > 0 && buffer[n - 1] == '\n')
        buffer[n - 1] = '\0';
    return n;
}

namespace {

// A range of known size is read in one go, and must deliver every byte it holds.
void *fsReadKnownRest(FILESYSTEM_FILE *file, size_t max, size_t *len) {
    long long rest = file->size - file->pos;
    if (rest < 0)
        rest = 0;
    if (static_cast<unsigned long long>(rest) > max)
        return nullptr;
    size_t bytes = static_cast<size_t>(rest);
    void *buffer = std::malloc(bytes ? bytes : 1);
    if (buffer && fsFileRead(buffer, bytes, file) != bytes) {
        std::free(buffer);
        return nullptr;
    }
    *len = bytes;
    return buffer;
}

// A stream of unknown length (a pipe) is read into a buffer that doubles until a read comes
// up short of filling it; a buffer one byte larger than `max` that fills holds too much.
void *fsReadUnknownRest(FILESYSTEM_FILE *file, size_t max, size_t *len) {
    constexpr size_t FIRST_ROOM = 4096;
    const size_t full = max < SIZE_MAX ? max + 1 : SIZE_MAX;
    size_t room = std::min(FIRST_ROOM, full), got = 0;
    char *buffer = static_cast<char *>(std::malloc(room));
    while (buffer) {
        got += fsFileRead(buffer + got, room - got, file);
        if (got < room) {
            *len = got;
            return buffer;
        }
        if (room >= full)
            break;
        size_t grown_room = room > full / 2 ? full : room * 2;
        char *grown = static_cast<char *>(std::realloc(buffer, grown_room));
        if (!grown)
            break;
        buffer = grown;
        room = grown_room;
    }
    std::free(buffer);
    return nullptr;
}

}  // namespace

void *fsFileReadRest(FILESYSTEM_FILE *file, size_t max, size_t *len) {
    *len = 0;
    if (!file)
        return nullptr;
    return file->size != -1 ? fsReadKnownRest(file, max, len) : fsReadUnknownRest(file, max, len);
}

void *fsFileReadAll(const char *name, size_t max, size_t *len) {
    *len = 0;
    FILESYSTEM_FILE *file = fsFileOpen(name, "rb");
    void *bytes = fsFileReadRest(file, max, len);
    fsFileClose(file);
    return bytes;
}

long long fsFileTell(FILESYSTEM_FILE *file) {
    return file ? file->pos : 0;
}

int fsFileSeek(FILESYSTEM_FILE *file, long long offset, int mode) {
    if (!file)
        return 0;
    long long target;
    switch (mode) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->pos + offset;
        break;
    case SEEK_END:
        target = file->size + offset;
        break;
    default:
        return -1;
    }
    // A known size of 0 is a limit like any other: beyond it reads take nothing and the
    // end would never be reported again.
    if (target < 0 || (file->size != -1 && target > file->size))
        return -1;
    if (::fseeko(file->fp, static_cast<off_t>(file->offset + target), SEEK_SET) != 0)
        return -1;
    file->pos = target;
    return 0;
}

int fsFileEOF(FILESYSTEM_FILE *file) {
    if (!file)
        return 1;
    if (file->pos == file->size)
        return 1;
    if (file->size != -1)
        return 0;
    return std::feof(file->fp) ? 1 : 0;
}

void fsFileSkipWhitespace(FILESYSTEM_FILE *file) {
    unsigned char c;
    // At the end of the range there is nothing to step back over.
    while (fsFileRead(&c, 1, file) == 1) {
        if (c != ' ' && c != '\t') {
            fsFileSeek(file, -1, SEEK_CUR);
            return;
        }
    }
}

FILESYSTEM_FILE *fsFileClose(FILESYSTEM_FILE *file) {
    if (!file)
        return nullptr;
    std::fclose(file->fp);
    if (file->temporary)
        ::unlink(file->file);
    std::free(file->file);
    std::free(file->mode);
    std::free(file);
    return nullptr;
}

// Hands the stream's buffered bytes to the system; -1 when they could not all be written.
int fsFileFlush(FILESYSTEM_FILE *file) {
    if (!file)
        return -1;
    if (std::fflush(file->fp) != 0 || std::ferror(file->fp))
        return -1;
    return 0;
}

// Renames a file of the write directory, replacing one of the new name in a single step: a
// reader sees the old file or the new, never a mix.
int fsFileRename(const char *from, const char *to) {
    if (!from || !to || !fsIsWriteDirName(from) || !fsIsWriteDirName(to))
        return -1;
    std::string source = fsWriteDirPath(from), target = fsWriteDirPath(to);
    if (source.size() + 1 > FILESYSTEM_PATH_MAX || target.size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    return std::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
}

namespace {

bool fsWriteAll(int fd, const void *bytes, size_t len) {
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
void fsSyncDirectory(const std::string &dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The new bytes go to a file of a name nobody else can have (made exclusively, so no link
// is followed), reach the disk, and only then take the old file's place; the directory is
// synced after, so the new name survives a power loss too. On any failure before the
// rename the old file stays and the new one is removed.
static int fsReplaceAt(const std::string &target, const void *bytes, size_t len) {
    std::string made = target + ".XXXXXX";
    if (made.size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    int fd = ::mkostemp(&made[0], O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The lock marks the temporary as in use until it has its name, so that a tidy-up of
    // leftovers never takes it; a second descriptor keeps it past the checked close.
    int lock = fsLockTry(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    bool written = lock >= 0 && fsWriteAll(fd, bytes, len) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    bool renamed = written && std::rename(made.c_str(), target.c_str()) == 0;
    if (!renamed)
        ::unlink(made.c_str());
    if (lock >= 0)
        ::close(lock);
    if (!renamed)
        return -1;
    fsSyncDirectory(target.substr(0, target.rfind('/')));
    return 0;
}

int fsFileReplace(const char *name, const void *bytes, size_t len) {
    if (!name || (!bytes && len > 0) || !fsIsWriteDirName(name))
        return -1;
    return fsReplaceAt(fsWriteDirPath(name), bytes, len);
}

int fsConfigReplace(const char *name, const void *bytes, size_t len) {
    if (!name || (!bytes && len > 0) || !fsIsWriteDirName(name) || !kelvo->fs.config_dir)
        return -1;
    std::string target = std::string(kelvo->fs.config_dir) + "/" + name;
    fsMakeDirectories(target.substr(0, target.rfind('/')));
    return fsReplaceAt(target, bytes, len);
}

namespace {

// mkostemp's six characters: letters and digits.
bool fsIsTemporaryOf(const char *entry, const std::string &base) {
    constexpr size_t SUFFIX = 6;
    size_t len = std::strlen(entry);
    if (len != base.size() + 1 + SUFFIX || std::strncmp(entry, base.c_str(), base.size()) != 0 ||
        entry[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < len; i++)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}

// A minute is far longer than any temporary lives between its creation and its lock.
bool fsIsOld(const struct stat &st) {
    constexpr time_t LEFTOVER_AGE = 60;
    return std::time(nullptr) - st.st_mtime >= LEFTOVER_AGE;
}

bool fsSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry when it is an old regular file (no link) that no writer holds locked,
// and is still the file that was checked when it goes.
bool fsRemoveLeftover(int dir, const char *entry) {
    struct stat seen, opened, still;
    if (::fstatat(dir, entry, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || !fsIsOld(seen))
        return false;
    int fd = ::openat(dir, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && fsSameFile(opened, seen) &&
                   fsIsOld(opened) && fsLockTry(fd) && ::fstatat(dir, entry, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
                   fsSameFile(still, opened) && ::unlinkat(dir, entry, 0) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

int fsFileReplaceTidy(const char *name) {
    if (!name || !fsIsWriteDirName(name) || fsWriteDirPath(name).size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    FsLeaf leaf;
    if (!fsWalkToLeaf(name, &leaf))
        return errno == ENOENT ? 0 : -1;
    DIR *dir = ::fdopendir(leaf.dir);
    if (!dir) {
        ::close(leaf.dir);
        return -1;
    }
    int removed = 0;
    while (struct dirent *ent = ::readdir(dir))
        if (fsIsTemporaryOf(ent->d_name, leaf.name) && fsRemoveLeftover(::dirfd(dir), ent->d_name))
            removed++;
    ::closedir(dir);
    return removed;
}

// A settings file is small: anything larger is no settings file of ours, and is not read
// into memory whole.
constexpr size_t FS_CONFIG_MAX = 1u << 20;

char *fsConfigRead(const char *name, size_t *len) {
    if (len)
        *len = 0;
    if (!name || !fsIsWriteDirName(name) || !kelvo->fs.config_dir)
        return nullptr;
    std::string path = std::string(kelvo->fs.config_dir) + "/" + name;
    // Non-blocking, so a FIFO of that name cannot hold the program; a regular file reads as ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    char *bytes = nullptr;
    size_t size = 0, got = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= FS_CONFIG_MAX) {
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
    if (len)
        *len = got;
    return bytes;
}

namespace {

// Opens (creating it when missing) the lock file `name` of the write dir. A link there is
// not followed, and neither is a link on the way; a FIFO is opened without waiting for a
// writer, and refused with anything else that is no regular file.
int fsLockOpen(const char *name) {
    if (!name || !fsIsWriteDirName(name) || fsWriteDirPath(name).size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    FsLeaf leaf;
    if (!fsWalkToLeaf(name, &leaf))
        return -1;
    int fd = fsOpenAtRegular(leaf.dir, leaf.name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0666);
    ::close(leaf.dir);
    return fd;
}

}  // namespace

// An exclusive advisory lock (flock) on a file of the write dir, created when missing; waits
// while another program holds it. Closing the descriptor lets it go.
int fsFileLock(const char *name) {
    int fd = fsLockOpen(name);
    if (fd >= 0 && !fsLockWait(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// As fsFileLock, but waits at most `timeout_ms` (0 or less: tries once).
int fsFileLockTimeout(const char *name, int timeout_ms) {
    int fd = fsLockOpen(name);
    if (fd >= 0 && !fsLockWithin(fd, std::max(timeout_ms, 0))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void fsFileUnlock(int lock) {
    if (lock >= 0)
        ::close(lock);
}

void fsDirectoryCreate(const char *dir_name) {
    const char *write_dir = kelvo->fs.write_dir;
    if (!dir_name || !fsIsWriteDirName(dir_name) || std::strlen(write_dir) + std::strlen(dir_name) + 2 > 256)
        return;
    std::string path = std::string(write_dir) + "/" + dir_name;
    ::mkdir(path.c_str(), 0777);
}

// ---- listings -------------------------------------------------------------------------

namespace {

bool fsListPush(DIR_LIST **list, const char *name, size_t len, bool directory, int rw, bool in_image) {
    DIR_LIST *entry = static_cast<DIR_LIST *>(std::malloc(sizeof(DIR_LIST)));
    char *fname = entry ? static_cast<char *>(std::malloc(len + 1)) : nullptr;
    if (!fname) {
        std::free(entry);
        return false;
    }
    std::memcpy(fname, name, len);
    fname[len] = '\0';
    fsPathMakeNative(fname);
    entry->fname = fname;
    entry->directory = directory ? 1 : 0;
    entry->file = directory ? 0 : 1;
    entry->writeable = rw ? 1 : 0;
    entry->in_file_image = in_image ? 1 : 0;
    entry->next = *list;
    *list = entry;
    return true;
}

// Members under `path/`: each yields the next level of its name, a directory when more
// levels follow.
int fsListImages(const char *path, DIR_LIST **list) {
    size_t k = std::strlen(path);
    int added = 0;
    for (FILESYSTEM_IMAGE *image = kelvo->fs.mount; image; image = image->next) {
        for (unsigned int i = 0; i < image->dir_ents; i++) {
            const char *name = image->dir[i].name;
            if (std::strncmp(name, path, k) != 0 || name[k] != '/')
                continue;
            const char *rest = name + k + 1;
            const char *slash = std::strchr(rest, '/');
            size_t len = slash ? static_cast<size_t>(slash - rest) : std::strlen(rest);
            added += fsListPush(list, rest, len, slash != nullptr, 0, true) ? 1 : 0;
        }
    }
    return added;
}

int fsScanJoined(const char *dir, const char *path, DIR_LIST **list, int rw) {
    std::string joined = std::string(dir) + "/" + path;
    if (joined.size() > 255)
        return 0;
    return fsScanRealDir(joined.c_str(), list, rw);
}

}  // namespace

int fsScanRealDir(const char *path, DIR_LIST **list, int rw) {
    if (!path || std::strlen(path) > 257)
        return 0;
    char *translated = utilPathTranslate(path);
    if (!translated)
        return 0;
    DIR *dir = ::opendir(translated);
    std::free(translated);
    if (!dir)
        return 0;
    int added = 0;
    while (struct dirent *ent = ::readdir(dir)) {
        bool directory = ent->d_type == DT_DIR;
        if (ent->d_type == DT_UNKNOWN || ent->d_type == DT_LNK) {
            struct stat st;
            directory = ::fstatat(::dirfd(dir), ent->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        added += fsListPush(list, ent->d_name, std::strlen(ent->d_name), directory, rw, false) ? 1 : 0;
    }
    ::closedir(dir);
    return added;
}

DIR_LIST *fsDirectoryList(const char *path, unsigned int type, unsigned int *entries) {
    DIR_LIST *list = nullptr;
    int count = 0;
    if (path) {
        count += fsListImages(path, &list);
        if (type & 0x1) {
            count += fsScanJoined(kelvo->fs.data_dir, path, &list, 0);
            count += fsScanRealDir(path, &list, 0);
        }
        if (type & 0x2)
            count += fsScanJoined(kelvo->fs.write_dir, path, &list, 1);
    }
    if (entries)
        *entries = static_cast<unsigned int>(count);
    return list;
}

DIR_LIST *fsDirectoryListFree(DIR_LIST *list) {
    while (list) {
        DIR_LIST *next = list->next;
        std::free(list->fname);
        std::free(list);
        list = next;
    }
    return nullptr;
}

// ---- compressed blocks ------------------------------------------------------------------
//
// A block is one plain bzip2 stream (block size 9) written at the handle's position, with
// nothing of ours around it. Input is taken through the handle, so a block is never read
// beyond the handle's range.

int fsWriteCompressed(FILESYSTEM_FILE *f, const void *data, int len) {
    if (!f || len < 0 || (!data && len > 0))
        return -1;
    bz_stream strm;
    std::memset(&strm, 0, sizeof strm);
    if (BZ2_bzCompressInit(&strm, 9, 0, 0) != BZ_OK)
        return -1;
    strm.next_in = static_cast<char *>(const_cast<void *>(data));
    strm.avail_in = static_cast<unsigned int>(len);
    char out[16384];
    int result = 0;
    for (;;) {
        strm.next_out = out;
        strm.avail_out = sizeof out;
        int ret = BZ2_bzCompress(&strm, BZ_FINISH);
        if (ret != BZ_FINISH_OK && ret != BZ_STREAM_END) {
            result = -1;
            break;
        }
        size_t produced = sizeof out - strm.avail_out;
        if (fsFileWrite(out, produced, f) != produced) {
            result = -1;
            break;
        }
        if (ret == BZ_STREAM_END)
            break;
    }
    BZ2_bzCompressEnd(&strm);
    if (result == 0 && std::fflush(f->fp) != 0)
        result = -1;
    return result;
}

int fsReadCompressed(FILESYSTEM_FILE *f, void *data, int len) {
    if (!f || len < 0 || (!data && len > 0))
        return -1;
    long long start = f->pos;
    bz_stream strm;
    std::memset(&strm, 0, sizeof strm);
    if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
        return -1;
    char in[5000];
    char spare;  // one byte past the caller's buffer: anything landing here is too much
    bool on_spare = false;
    strm.next_out = static_cast<char *>(data);
    strm.avail_out = static_cast<unsigned int>(len);
    bool ended = false;
    for (;;) {
        if (strm.avail_out == 0) {
            if (on_spare)
                break;
            strm.next_out = &spare;
            strm.avail_out = 1;
            on_spare = true;
        }
        if (strm.avail_in == 0) {
            size_t got = fsFileRead(in, sizeof in, f);
            if (got == 0)
                break;  // cut short
            strm.next_in = in;
            strm.avail_in = static_cast<unsigned int>(got);
        }
        int ret = BZ2_bzDecompress(&strm);
        if (ret == BZ_STREAM_END) {
            ended = !(on_spare && strm.avail_out == 0);
            break;
        }
        if (ret != BZ_OK)
            break;
    }
    unsigned int unused = strm.avail_in;
    BZ2_bzDecompressEnd(&strm);
    if (!ended) {
        fsFileSeek(f, start, SEEK_SET);
        return -1;
    }
    // Give back what was fetched beyond the end of the block.
    fsFileSeek(f, -static_cast<long long>(unused), SEEK_CUR);
    return 0;
}

FILESYSTEM_FILE *fsGetRealFile(const char *path_src) {
    FILESYSTEM_FILE *src = fsFileOpen(path_src, "rb");
    if (!src || src->offset == 0)
        return src;
    std::string tmp = fsEnv("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    std::string pattern = tmp + "/" + kelvo->fs.directory_suffix + "XXXXXX";
    char *name = fsStrdup(pattern.c_str());
    int fd = name ? ::mkstemp(name) : -1;
    if (fd < 0) {
        std::free(name);
        fsFileClose(src);
        return nullptr;
    }
    FILE *fp = ::fdopen(fd, "wb");
    if (!fp) {
        ::close(fd);
        ::unlink(name);
        std::free(name);
        fsFileClose(src);
        return nullptr;
    }
    std::string made = name;
    FILESYSTEM_FILE *copy = fsFileNew(name, "wb", fp, -1, 0);
    if (!copy) {
        std::fclose(fp);
        ::unlink(made.c_str());
        fsFileClose(src);
        return nullptr;
    }
    copy->temporary = 1;
    char chunk[4096];
    bool copied = true;
    for (size_t n; (n = fsFileRead(chunk, sizeof chunk, src)) > 0;) {
        if (fsFileWrite(chunk, n, copy) != n) {
            copied = false;
            break;
        }
    }
    copied = copied && src->pos == src->size;
    fsFileClose(src);
    if (!copied || std::fflush(copy->fp) != 0)
        return fsFileClose(copy);
    return copy;
}

// ---- container images -------------------------------------------------------------------
//
// Header (magic, version, entry count), then entries of a 128-byte name and three words
// (position after the directory, length, unused), then the members' bytes. An image
// appended to another file is followed by its length and the magic.

namespace {

unsigned int fsWordAt(const unsigned char *b) {
    return (static_cast<unsigned int>(b[0]) << 24) | (static_cast<unsigned int>(b[1]) << 16) |
           (static_cast<unsigned int>(b[2]) << 8) | b[3];
}

bool fsReadWord(FILESYSTEM_FILE *f, unsigned int *word) {
    unsigned char b[4];
    if (fsFileRead(b, 4, f) != 4)
        return false;
    *word = fsWordAt(b);
    return true;
}

bool fsReadHeader(FILESYSTEM_FILE *f, FILESYSTEM_IMG_HEADER *header) {
    return fsReadWord(f, &header->magic) && fsReadWord(f, &header->version) && fsReadWord(f, &header->files) &&
           header->magic == FILESYSTEM_IMG_MAGIC && header->version == FILESYSTEM_IMG_VERSION;
}

// Finds the image: at the start of the file, or where the trailer at its end says. `end`
// receives where the image's bytes stop.
bool fsImageLocate(FILESYSTEM_FILE *f, FILESYSTEM_IMG_HEADER *header, long long *start, long long *end) {
    long long offset = 0;
    long long limit = f->size;
    for (;;) {
        if (fsReadHeader(f, header)) {
            *start = offset;
            *end = limit;
            return true;
        }
        unsigned int magic, length;
        if (offset != 0 || fsFileSeek(f, -4, SEEK_END) != 0 || !fsReadWord(f, &magic) || magic != FILESYSTEM_IMG_MAGIC)
            return false;
        if (fsFileSeek(f, -8, SEEK_END) != 0 || !fsReadWord(f, &length))
            return false;
        limit = f->size - FILESYSTEM_IMG_TRAILER_SIZE;
        offset = limit - static_cast<long long>(length);
        if (offset <= 0 || fsFileSeek(f, offset, SEEK_SET) != 0)
            return false;
    }
}

// Reads the directory; refuses an image whose directory or any member lies outside it.
FILESYSTEM_IMAGE_FILE *fsImageDirRead(FILESYSTEM_FILE *f, unsigned int files, long long start, long long end) {
    long long data_start =
        start + FILESYSTEM_IMG_HEADER_SIZE + static_cast<long long>(files) * FILESYSTEM_IMG_ENTRY_SIZE;
    if (data_start > end)
        return nullptr;
    FILESYSTEM_IMAGE_FILE *dir =
        static_cast<FILESYSTEM_IMAGE_FILE *>(std::malloc(sizeof(FILESYSTEM_IMAGE_FILE) * (files ? files : 1)));
    if (!dir)
        return nullptr;
    for (unsigned int i = 0; i < files; i++) {
        unsigned char raw[FILESYSTEM_IMG_ENTRY_SIZE];
        if (fsFileRead(raw, sizeof raw, f) != sizeof raw || !std::memchr(raw, '\0', FILESYSTEM_IMG_NAME_LEN)) {
            std::free(dir);
            return nullptr;
        }
        FILESYSTEM_IMAGE_FILE &entry = dir[i];
        std::memcpy(entry.name, raw, FILESYSTEM_IMG_NAME_LEN);
        entry.pos = data_start + fsWordAt(raw + FILESYSTEM_IMG_NAME_LEN);
        entry.length = fsWordAt(raw + FILESYSTEM_IMG_NAME_LEN + 4);
        entry.comp = utilStringSum(entry.name);
        if (entry.pos + entry.length > end) {
            std::free(dir);
            return nullptr;
        }
    }
    return dir;
}

}  // namespace

int fsMount(const char *name) {
    FILESYSTEM_FILE *f = fsFileOpen(name, "rb");
    if (!f)
        return -1;
    // An image must be a real file of known length: members are read through a second
    // stream opened on its path.
    FILESYSTEM_IMG_HEADER header;
    long long start = 0, end = 0;
    FILESYSTEM_IMAGE_FILE *dir = nullptr;
    FILESYSTEM_IMAGE *image = nullptr;
    if (f->offset == 0 && f->size > 0 && fsImageLocate(f, &header, &start, &end))
        dir = fsImageDirRead(f, header.files, start, end);
    if (dir)
        image = static_cast<FILESYSTEM_IMAGE *>(std::malloc(sizeof(FILESYSTEM_IMAGE)));
    if (!image) {
        std::free(dir);
        fsFileClose(f);
        return -1;
    }
    image->file = f;
    image->dir = dir;
    image->offset = start;
    image->dir_ents = header.files;
    image->next = kelvo->fs.mount;
    kelvo->fs.mount = image;
    return 0;
}

void fsUnmount(const char *name) {
    if (!kelvo->fs.mount || !name)
        return;
    char *translated = utilPathTranslate(name);
    if (!translated)
        return;
    for (FILESYSTEM_IMAGE **link = &kelvo->fs.mount; *link; link = &(*link)->next) {
        FILESYSTEM_IMAGE *image = *link;
        if (std::strcmp(image->file->file, translated) == 0) {
            *link = image->next;
            fsFileClose(image->file);
            std::free(image->dir);
            std::free(image);
            break;
        }
    }
    std::free(translated);
}

int fsMountSelf() {
    char *path = fsFindBinaryPath();
    if (!path)
        return -1;
    int result = fsMount(path);
    std::free(path);
    return result;
}

void fsUnmountSelf() {
    char *path = fsFindBinaryPath();
    if (!path)
        return;
    fsUnmount(path);
    std::free(path);
}

FILE *fsContainerFileInternalGet(const char *name) {
    FILESYSTEM_IMAGE *image = nullptr;
    return fsContainerFind(name, &image) ? image->file->fp : nullptr;
}

FILESYSTEM_IMAGE *fsContainerFS(FILE *fp) {
    for (FILESYSTEM_IMAGE *image = kelvo->fs.mount; image; image = image->next)
        if (image->file->fp == fp)
            return image;
    return nullptr;
}

FILESYSTEM_IMAGE_FILE *fsContainerGetDir(FILE *fp, const char *name) {
    FILESYSTEM_IMAGE *image = fsContainerFS(fp);
    if (!image)
        return nullptr;
    unsigned int sum = utilStringSum(name);
    for (unsigned int i = 0; i < image->dir_ents; i++)
        if (image->dir[i].comp == sum && std::strcmp(image->dir[i].name, name) == 0)
            return &image->dir[i];
    return nullptr;
}

long long fsContainerFILEStart(FILE *fp, const char *name) {
    const FILESYSTEM_IMAGE_FILE *entry = fsContainerGetDir(fp, name);
    return entry ? entry->pos : 0;
}

long long fsContainerFILELength(FILE *fp, const char *name) {
    const FILESYSTEM_IMAGE_FILE *entry = fsContainerGetDir(fp, name);
    return entry ? entry->length : 0;
}
