// kelvo_filesystem: the exported file, listing and mount functions. Each forwards to the
// file layer unchanged; the handles and listings they return belong to the caller.
#include "filesystem.h"

// The returned handle goes to the other kl_file calls and ends with kl_file_close. kl_init_partial
// starts the file layer, so open files only after that call.
extern "C" KELVO_FILE *kl_file_open(const char *name, const char *mode) {
    return fsFileOpen(name, mode);
}

// Hands back the file layer's pointer in the handle's own type, so a caller can store the result
// over the variable it just closed.
extern "C" KELVO_FILE *kl_file_close(KELVO_FILE *file) {
    return fsFileClose(file);
}

extern "C" int kl_file_flush(KELVO_FILE *file) {
    return fsFileFlush(file);
}

extern "C" int kl_file_rename(const char *from, const char *to) {
    return fsFileRename(from, to);
}

extern "C" int kl_file_replace(const char *name, const void *bytes, size_t len) {
    return fsFileReplace(name, bytes, len);
}

extern "C" int kl_config_replace(const char *name, const void *bytes, size_t len) {
    return fsConfigReplace(name, bytes, len);
}

extern "C" char *kl_config_read(const char *name, size_t *len) {
    return fsConfigRead(name, len);
}

extern "C" int kl_file_lock(const char *name) {
    return fsFileLock(name);
}

extern "C" int kl_file_lock_timeout(const char *name, int timeout_ms) {
    return fsFileLockTimeout(name, timeout_ms);
}

extern "C" int kl_file_replace_tidy(const char *name) {
    return fsFileReplaceTidy(name);
}

// Takes the number that kl_file_lock or kl_file_lock_timeout returned, not a file name.
extern "C" void kl_file_unlock(int lock) {
    fsFileUnlock(lock);
}

extern "C" size_t kl_file_read(void *buffer, size_t bytes, KELVO_FILE *file) {
    return fsFileRead(buffer, bytes, file);
}

// The count is in ints, not bytes: 4 asks for four unsigned ints. The cast assumes that the buffer
// is aligned for unsigned int and has room for them all.
extern "C" size_t kl_file_read_ints(void *buffer, size_t ints, KELVO_FILE *file) {
    return fsFileReadInts(static_cast<unsigned int *>(buffer), ints, file);
}

extern "C" size_t kl_file_write(const void *buffer, size_t bytes, KELVO_FILE *file) {
    return fsFileWrite(buffer, bytes, file);
}

extern "C" size_t kl_file_write_ints(void *buffer, size_t ints, KELVO_FILE *file) {
    return fsFileWriteInts(buffer, ints, file);
}

extern "C" size_t kl_file_gets(void *buffer, size_t bytes, KELVO_FILE *file) {
    return fsFileGets(buffer, bytes, file);
}

extern "C" size_t kl_file_getln(void *buffer, size_t bytes, KELVO_FILE *file) {
    return fsFileGetLine(static_cast<char *>(buffer), bytes, file);
}

extern "C" void kl_file_whitespace_skip(KELVO_FILE *file) {
    fsFileSkipWhitespace(file);
}

extern "C" long long kl_file_tell(KELVO_FILE *file) {
    return fsFileTell(file);
}

extern "C" void kl_file_seek(KELVO_FILE *file, long long offset, int mode) {
    fsFileSeek(file, offset, mode);
}

extern "C" int kl_file_eof(KELVO_FILE *file) {
    return fsFileEOF(file);
}

extern "C" void *kl_file_list(const char *path, unsigned int type, unsigned int *entries) {
    return fsDirectoryList(path, type, entries);
}

// The cast is unchecked, so pass only a pointer that came from kl_file_list.
extern "C" void *kl_file_list_free(void *list) {
    return fsDirectoryListFree(static_cast<DIR_LIST *>(list));
}

// The length is an int here, while kl_file_read takes a size_t, so a size_t length must be known
// to fit an int before it is passed.
extern "C" int kl_file_read_compressed(KELVO_FILE *file, void *data, int len) {
    return fsReadCompressed(file, data, len);
}

extern "C" int kl_file_write_compressed(KELVO_FILE *file, const void *data, int len) {
    return fsWriteCompressed(file, data, len);
}

extern "C" void kl_directory_create(const char *dir_name) {
    fsDirectoryCreate(dir_name);
}

extern "C" char *kl_fs_exec_path(void) {
    return fsFindBinaryPath();
}

extern "C" int kl_fs_mount(const char *fname) {
    return fsMount(fname);
}

extern "C" void kl_fs_unmount(const char *fname) {
    fsUnmount(fname);
}

// Returns 0 on success, which selfmount.c tests before it loads anything. The order matters there:
// a member of the appended image can be found only once the image is mounted.
extern "C" int kl_fs_mount_self(void) {
    return fsMountSelf();
}

extern "C" void kl_fs_unmount_self(void) {
    fsUnmountSelf();
}
