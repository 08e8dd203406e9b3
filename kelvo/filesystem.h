// filesystem: file handles over real files and image members, and the search order for
// relative names: write dir, working dir, mounted images (newest first), data dir. Writing
// modes, renames and new directories only ever touch the write dir, and never by an absolute
// name or a ".." component. Integers in files are 32-bit, most significant byte first.
// Container images are read in place through a second stream on the image file.
#pragma once

#include "rididoda.h"

#include <cstddef>
#include <cstdio>

constexpr unsigned int FILESYSTEM_IMG_MAGIC = 0x83B3661Bu;
constexpr unsigned int FILESYSTEM_IMG_VERSION = 0xBBA77ABCu;
constexpr int FILESYSTEM_IMG_NAME_LEN = 128;
constexpr int FILESYSTEM_IMG_HEADER_SIZE = 12;
constexpr int FILESYSTEM_IMG_ENTRY_SIZE = 140;
constexpr int FILESYSTEM_IMG_TRAILER_SIZE = 8;
constexpr size_t FILESYSTEM_PATH_MAX = 2048;

// The image header as it lies on disk (three big-endian words).
struct FILESYSTEM_IMG_HEADER {
    unsigned int magic;
    unsigned int version;
    unsigned int files;
};

// One directory entry of a mounted image. On disk `pos` counts from the end of the directory
// and `comp` is unused; in memory `pos` is absolute in the image file and `comp` is the byte
// sum of `name`.
struct FILESYSTEM_IMAGE_FILE {
    char name[FILESYSTEM_IMG_NAME_LEN];
    long long pos;
    unsigned int length;
    unsigned int comp;
};

// The public header's KELVO_FILE; the library calls it by its own name.
struct KELVO_FILE {
    FILE *fp;          // for an image member, a stream of its own on the image file
    char *file;        // resolved path, or the member name as requested
    char *mode;        // copy of the open mode
    long long offset;  // where the handle's bytes begin in fp
    long long pos;     // counted from offset
    long long size;    // bytes in the range; -1 when unknown (writing modes)
    int temporary;     // delete `file` on close
};
using FILESYSTEM_FILE = KELVO_FILE;

struct FILESYSTEM_IMAGE {
    FILESYSTEM_IMAGE *next;      // the image mounted before this one
    FILESYSTEM_FILE *file;       // the image file, open "rb" while mounted
    FILESYSTEM_IMAGE_FILE *dir;  // dir_ents entries
    long long offset;            // where the image begins in its file
    unsigned int dir_ents;
};

struct FILESYSTEM {
    char *data_dir;
    char *write_dir;
    char *config_dir;         // the per-user settings directory; made on the first write
    FILESYSTEM_IMAGE *mount;  // newest first
    char *directory_suffix;
};

typedef KELVO_DIR_LIST DIR_LIST;

int fsInit(const char *dir_name);
// Frees what fsInit made (the directory strings), for a start that is undone.
void fsRelease();
char *fsFindBinaryPath();
void fsPathMakeNative(char *path);

FILESYSTEM_FILE *fsFileOpen(const char *name, const char *mode);
FILESYSTEM_FILE *fsFileNew(char *name, const char *mode, FILE *fp, long long file_size, long long file_start);
long long fsFILELenghtGet(FILE *fp);
FILE *fsFILEDup(FILESYSTEM_FILE *file);
size_t fsFileRead(void *buffer, size_t bytes, FILESYSTEM_FILE *file);
size_t fsFileReadInts(unsigned int *buffer, size_t ints, FILESYSTEM_FILE *file);
size_t fsFileWrite(const void *buffer, size_t bytes, FILESYSTEM_FILE *file);
size_t fsFileWriteInts(void *buffer, size_t ints, FILESYSTEM_FILE *file);
size_t fsFileGets(void *buffer, size_t bytes, FILESYSTEM_FILE *file);
size_t fsFileGetLine(char *buffer, size_t bytes, FILESYSTEM_FILE *file);
// The rest of a handle, from its position to the end of its range, in a new buffer (free());
// `len` receives its length, 0 for an empty rest. Null when it holds more than `max` bytes
// or cannot be read in full.
void *fsFileReadRest(FILESYSTEM_FILE *file, size_t max, size_t *len);
// A whole file found through the search, read as fsFileReadRest reads; null also when the
// file is found nowhere.
void *fsFileReadAll(const char *name, size_t max, size_t *len);
long long fsFileTell(FILESYSTEM_FILE *file);
int fsFileSeek(FILESYSTEM_FILE *file, long long offset, int mode);
int fsFileEOF(FILESYSTEM_FILE *file);
void fsFileSkipWhitespace(FILESYSTEM_FILE *file);
FILESYSTEM_FILE *fsFileClose(FILESYSTEM_FILE *file);
int fsFileFlush(FILESYSTEM_FILE *file);
int fsFileRename(const char *from, const char *to);
int fsFileReplace(const char *name, const void *bytes, size_t len);
// Settings live apart from the write dir, in the per-user configuration directory, under the
// same rules for names. Replacing is as durable as fsFileReplace; reading gives the whole
// file (at most 1 MiB) in a new buffer (free()), NUL after its bytes, or null.
int fsConfigReplace(const char *name, const void *bytes, size_t len);
char *fsConfigRead(const char *name, size_t *len);
// Removes what killed replaces of `name` left beside it: old, unlocked files of the
// temporary name pattern. The count removed, or -1 for a bad name.
int fsFileReplaceTidy(const char *name);
int fsFileLock(const char *name);
int fsFileLockTimeout(const char *name, int timeout_ms);
void fsFileUnlock(int lock);

void fsDirectoryCreate(const char *dir_name);
int fsScanRealDir(const char *path, DIR_LIST **list, int rw);
DIR_LIST *fsDirectoryList(const char *path, unsigned int type, unsigned int *entries);
DIR_LIST *fsDirectoryListFree(DIR_LIST *list);

int fsWriteCompressed(FILESYSTEM_FILE *f, const void *data, int len);
int fsReadCompressed(FILESYSTEM_FILE *f, void *data, int len);
FILESYSTEM_FILE *fsGetRealFile(const char *path_src);

// Container images.
int fsMount(const char *name);
void fsUnmount(const char *name);
int fsMountSelf();
void fsUnmountSelf();
FILE *fsContainerFileInternalGet(const char *name);
FILESYSTEM_IMAGE_FILE *fsContainerGetDir(FILE *fp, const char *name);
long long fsContainerFILEStart(FILE *fp, const char *name);
long long fsContainerFILELength(FILE *fp, const char *name);
FILESYSTEM_IMAGE *fsContainerFS(FILE *fp);
