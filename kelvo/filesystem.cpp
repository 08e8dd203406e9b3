// filesystem: file handles over real files and image members, and the search order for
// relative names: write dir, working dir, mounted images (newest first), data dir. Only
// regular files are opened (a FIFO never holds an open). Writes only touch the write dir,
// and the system's part of that (walking past no linked directory, the durable replace,
// locks) is the os contract's. A handle owns its stream and its two strings; a mounted
// image owns its image file and directory. Nothing here trusts an image: its directory and
// every member must lie inside the file.
#include "filesystem.h"

#include "kelvo.h"
#include "os.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char *fsStrdup(const char *s) {
    size_t len = std::strlen(s);
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (copy)
        std::memcpy(copy, s, len + 1);
    return copy;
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
// A handle over an open stream; the stream is the handle's from here on.
FILESYSTEM_FILE *fsFileOverStream(FILE *fp, const char *path, const char *mode) {
    if (!fp)
        return nullptr;
    char *translated = utilPathTranslate(path);
    if (!translated) {
        std::fclose(fp);
        return nullptr;
    }
    long long size = fsModeWrites(mode) ? -1 : fsFILELenghtGet(fp);
    FILESYSTEM_FILE *file = fsFileNew(translated, mode, fp, size, 0);
    if (!file)
        std::fclose(fp);
    return file;
}

// Opens one real file for reading. Only a regular file is one: a directory, a FIFO or a
// device fails here at once (a FIFO is opened without waiting for a writer), so the search
// goes on to the next location.
FILESYSTEM_FILE *fsOpenReal(const char *path, const char *mode) {
    return fsFileOverStream(os_open_regular(path, mode), path, mode);
}

// Opens a file of the write dir with a writing mode: no directory on the way may be a link,
// and the file itself only a link to a file inside the write dir. Only a regular file is
// written; a new one gets the mode fopen gives it.
FILESYSTEM_FILE *fsOpenWriteDir(const char *name, const char *mode) {
    if (!fsIsWriteDirName(name))
        return nullptr;
    return fsFileOverStream(os_write_dir_open(kelvo->fs.write_dir, name, mode), fsWriteDirPath(name).c_str(), mode);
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
    // All stay in the working directory for a platform of no user directories.
    unsigned int platform = kelvo->platform.platform;
    bool user_places =
        !(platform & KELVO_PLATFORM_NUBS) && (platform & (KELVO_PLATFORM_SYSTEM | KELVO_PLATFORM_ANALOG));
    fs.write_dir = user_places ? os_user_write_dir(dir_name) : fsStrdup(".");
    if (!fs.write_dir)
        return -1;
    // Made only when a setting is first written: a program without settings leaves no trace.
    fs.config_dir = user_places ? os_user_config_dir(dir_name) : fsStrdup(".");
    if (!fs.config_dir)
        return -1;
    fs.data_dir = user_places ? os_data_dir(dir_name) : fsStrdup(".");
    if (!fs.data_dir)
        return -1;  // out of memory: the start fails and frees what it made
    os_make_directories(fs.write_dir);
    os_files_start();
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

// The caller is promised a buffer of FILESYSTEM_PATH_MAX bytes.
char *fsFindBinaryPath() {
    if (!(kelvo->platform.platform & (KELVO_PLATFORM_SYSTEM | KELVO_PLATFORM_NUBS)))
        return nullptr;
    char *exe = os_executable_path();
    char *path =
        exe && std::strlen(exe) < FILESYSTEM_PATH_MAX ? static_cast<char *>(std::malloc(FILESYSTEM_PATH_MAX)) : nullptr;
    if (path)
        std::memcpy(path, exe, std::strlen(exe) + 1);
    std::free(exe);
    return path;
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
        return fsOpenWriteDir(name, mode);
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
    os_stream_seek(fp, file_start, SEEK_SET);
    return file;
}

long long fsFILELenghtGet(FILE *fp) {
    long long here = os_stream_tell(fp);
    if (here < 0 || os_stream_seek(fp, 0, SEEK_END) != 0)
        return -1;  // not seekable: the length is unknown
    long long end = os_stream_tell(fp);
    os_stream_seek(fp, here, SEEK_SET);
    return end < here ? -1 : end - here;
}

FILE *fsFILEDup(FILESYSTEM_FILE *file) {
    if (!file || !file->fp)
        return nullptr;
    FILE *fp = os_open_regular(file->file, "rb");
    if (!fp)
        return nullptr;
    long long where = os_stream_tell(file->fp);
    if (where >= 0)
        os_stream_seek(fp, where, SEEK_SET);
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
    // Counted as it is read, so that pos stays with the stream even when the line holds a
    // zero byte.
    size_t n = os_stream_read_line(file->fp, static_cast<char *>(buffer), limit);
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

void *fsWriteDirReadAll(const char *name, size_t max, size_t *len) {
    *len = 0;
    if (!name || !fsIsWriteDirName(name))
        return nullptr;
    FILESYSTEM_FILE *file = fsOpenReal(fsWriteDirPath(name).c_str(), "rb");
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
    if (os_stream_seek(file->fp, file->offset + target, SEEK_SET) != 0)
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
    if (file->temporary)
        os_temporary_close(file->fp, file->file);
    else
        std::fclose(file->fp);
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
    if (fsWriteDirPath(from).size() + 1 > FILESYSTEM_PATH_MAX || fsWriteDirPath(to).size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    return os_write_dir_rename(kelvo->fs.write_dir, from, to);
}

int fsFileReplace(const char *name, const void *bytes, size_t len) {
    if (!name || (!bytes && len > 0) || !fsIsWriteDirName(name) ||
        fsWriteDirPath(name).size() + 8 > FILESYSTEM_PATH_MAX)
        return -1;
    return os_write_dir_replace(kelvo->fs.write_dir, name, bytes, len);
}

int fsConfigReplace(const char *name, const void *bytes, size_t len) {
    if (!name || (!bytes && len > 0) || !fsIsWriteDirName(name) || !kelvo->fs.config_dir)
        return -1;
    std::string path = std::string(kelvo->fs.config_dir) + "/" + name;
    if (path.size() + 8 > FILESYSTEM_PATH_MAX)
        return -1;
    os_make_directories(path.substr(0, path.rfind('/')).c_str());
    return os_replace_file(path.c_str(), bytes, len);
}

int fsFileReplaceTidy(const char *name) {
    if (!name || !fsIsWriteDirName(name) || fsWriteDirPath(name).size() + 1 > FILESYSTEM_PATH_MAX)
        return -1;
    return os_write_dir_tidy(kelvo->fs.write_dir, name);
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
    // A FIFO of that name cannot hold the program; a regular file reads as ever.
    size_t got = 0;
    char *bytes = os_read_regular(path.c_str(), FS_CONFIG_MAX, &got);
    if (bytes && len)
        *len = got;
    return bytes;
}

namespace {

bool fsLockName(const char *name) {
    return name && fsIsWriteDirName(name) && fsWriteDirPath(name).size() + 1 <= FILESYSTEM_PATH_MAX;
}

}  // namespace

// An exclusive advisory lock on a file of the write dir, created when missing; waits while
// another program holds it. A link there is not followed, and neither is a link on the way.
int fsFileLock(const char *name) {
    return fsLockName(name) ? os_write_dir_lock(kelvo->fs.write_dir, name, -1) : -1;
}

// As fsFileLock, but waits at most `timeout_ms` (0 or less: tries once).
int fsFileLockTimeout(const char *name, int timeout_ms) {
    return fsLockName(name) ? os_write_dir_lock(kelvo->fs.write_dir, name, std::max(timeout_ms, 0)) : -1;
}

void fsFileUnlock(int lock) {
    os_unlock(lock);
}

void fsDirectoryCreate(const char *dir_name) {
    const char *write_dir = kelvo->fs.write_dir;
    if (!dir_name || !fsIsWriteDirName(dir_name) || std::strlen(write_dir) + std::strlen(dir_name) + 2 > 256)
        return;
    os_write_dir_make(write_dir, dir_name);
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
    OS_DIR *dir = os_dir_open(translated);
    std::free(translated);
    if (!dir)
        return 0;
    int added = 0;
    bool directory = false;
    while (const char *name = os_dir_next(dir, &directory))
        added += fsListPush(list, name, std::strlen(name), directory, rw, false) ? 1 : 0;
    os_dir_close(dir);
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
    char *name = nullptr;
    FILE *fp = os_temporary_file(kelvo->fs.directory_suffix, &name);
    if (!fp) {
        fsFileClose(src);
        return nullptr;
    }
    std::string made = name;
    FILESYSTEM_FILE *copy = fsFileNew(name, "wb", fp, -1, 0);
    if (!copy) {
        os_temporary_close(fp, made.c_str());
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
