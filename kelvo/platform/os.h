// os: the platform layer's contract with the operating system, beside hov.h's window and
// events. The file layer and the sockets reach the system only through these operations,
// shaped by what they need (open a regular file, work inside the write dir, replace a file
// durably, lock, list) rather than by one system's calls. Exactly one implementation is
// built, chosen by the build (posix/); its system headers stay behind its own files. Names
// are UTF-8 and use '/' between components; results are -1, null or false on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- places -----------------------------------------------------------------------------

// Where the program's own files go for `dir_name` (the per-user data directory), where its
// settings go, and where its shipped data lies. New strings (free()); null only when out of
// memory. A place that cannot be told is the working directory, ".".
char *os_user_write_dir(const char *dir_name);
char *os_user_config_dir(const char *dir_name);
char *os_data_dir(const char *dir_name);
// The running program's own file, as a new string (free()); null when it cannot be told.
char *os_executable_path();

// Readies the process for the file layer: a write beyond a file-size limit then fails as a
// write instead of ending the program in a save. A choice the program made itself stays.
void os_files_start();

// ---- plain files ------------------------------------------------------------------------
//
// Streams are ISO C's FILE, used directly for all ISO C gives them; what it lacks (positions
// past 2 GiB, a line read under one lock) is here.

// Opens `path` with an fopen `mode` when it is a regular file; a directory, a FIFO or a
// device fails at once (a FIFO never holds the open). A new file gets the mode fopen gives.
FILE *os_open_regular(const char *path, const char *mode);
// The whole of the regular file `path` of at most `max` bytes in a new buffer (free()) with a
// NUL after its bytes; `len` receives their count. Null for anything else, also for a file
// that grew while it was read (someone is writing it).
char *os_read_regular(const char *path, size_t max, size_t *len);
// Where a stream stands, in bytes from its start past any 2 GiB; -1 when it cannot be told
// (a pipe).
long long os_stream_tell(FILE *fp);
// Moves a stream as fseek does, past any 2 GiB; 0 or -1.
int os_stream_seek(FILE *fp, long long offset, int whence);
// Reads bytes up to and with the next '\n' (or the end), at most `limit` - 1 of them, holding
// the stream once for the whole line; a NUL after them. The count read, zero bytes counted
// as any other.
size_t os_stream_read_line(FILE *fp, char *out, size_t limit);
// A new, empty file no other can have, in the system's directory for temporary files, its
// name beginning with `prefix`, open "wb"; its path goes to `path` (free()). Null on failure,
// leaving nothing behind.
FILE *os_temporary_file(const char *prefix, char **path);
// Closes a temporary file's stream and removes the file, but only while `path` still names
// the file the stream had open (a regular file, no link): a name swapped meanwhile is left
// alone. False when nothing was removed.
bool os_temporary_close(FILE *fp, const char *path);
// Creates `path` and every missing parent; failures are left to later opens to find.
void os_make_directories(const char *path);
// Durably replaces the file `path` (a link there is followed: the user put it there) as
// os_write_dir_replace does; -1 when it failed and the old file stays.
int os_replace_file(const char *path, const void *bytes, size_t len);

// ---- the write dir ------------------------------------------------------------------------
//
// `name` is a write-dir name (relative, no ".." component; the caller checks) beneath the
// directory `root`. No directory on the way down may be a link; the last component may be a
// link only to a file inside `root`, which is then what is opened, replaced or tidied (a
// rename and a new directory work on the name itself). `root` itself may be a link.

// Opens the file with a writing fopen `mode`; only a regular file is written.
FILE *os_write_dir_open(const char *root, const char *name, const char *mode);
// Renames `from` to `to`, replacing a file of that name in one step; 0 or -1.
int os_write_dir_rename(const char *root, const char *from, const char *to);
// The new bytes go to a temporary beside the file (locked while it lives), reach the disk
// and only then take the file's place with its mode; the directory is made durable after.
// 0, or -1 with the old file untouched and no temporary left.
int os_write_dir_replace(const char *root, const char *name, const void *bytes, size_t len);
// Removes the temporaries killed replaces of `name` left: old, unlocked regular files of the
// replace's temporary names. The count removed (0 when the directory is missing), or -1.
int os_write_dir_tidy(const char *root, const char *name);
// Makes the directory `name`, its parent existing; failures are left to later opens.
void os_write_dir_make(const char *root, const char *name);
// An exclusive advisory lock on the lock file `name` (created when missing; a link there is
// not followed), held until os_unlock. Waits up to `timeout_ms` while another program holds
// it: 0 tries once, a negative wait has no end. The lock's number, or -1.
int os_write_dir_lock(const char *root, const char *name, int timeout_ms);
void os_unlock(int lock);

// ---- listings -----------------------------------------------------------------------------

// A directory being read; its entries come one at a time, "." and ".." among them.
struct OS_DIR;
OS_DIR *os_dir_open(const char *path);
// The next entry's name (valid until the next call) and whether it is a directory (a link
// to one counts); null at the end.
const char *os_dir_next(OS_DIR *dir, bool *directory);
void os_dir_close(OS_DIR *dir);

// ---- sockets ------------------------------------------------------------------------------

// A TCP socket of the system, as a number; OS_SOCKET_NONE is none. Sockets are closed in
// programs this one starts, and sends never raise a signal.
typedef intptr_t OS_SOCKET;
constexpr OS_SOCKET OS_SOCKET_NONE = -1;

// An IPv4 address and port, the address in network order.
struct OS_ADDRESS {
    unsigned char ipv4[4];
    int port;
};

// Readies the system's sockets; -1 when there are none.
int os_sockets_start();
// The first IPv4 address of `host`, with `port`; with `numeric_only` only an address written
// out in digits is taken, at once. False when there is none. Safe on any thread.
bool os_resolve(const char *host, int port, bool numeric_only, OS_ADDRESS *address);
// A new TCP socket over IPv4, its connect non-blocking when `background`.
OS_SOCKET os_socket_open(bool background);
void os_socket_close(OS_SOCKET sock);
// Connects (or, on a background socket, begins to); 0, or -1 when it failed at once.
int os_socket_connect(OS_SOCKET sock, const OS_ADDRESS *address);
// Whether a background connect has completed and succeeded, without waiting.
bool os_socket_connected(OS_SOCKET sock);
// Makes the socket's reads and sends non-blocking; -1 when it could not.
int os_socket_set_non_blocking(OS_SOCKET sock);
// Receives up to `len` bytes (with `peek`, leaving them to the next receive): the count, 0
// at the peer's end, -1 on failure, where `would_block` tells a receive that found nothing
// waiting (or was interrupted) from a dead connection.
int os_socket_recv(OS_SOCKET sock, char *buffer, int len, bool peek, bool *would_block);
// Sends up to `len` bytes: the count taken, or -1 (a closed peer among the failures).
int os_socket_send(OS_SOCKET sock, const void *buffer, int len);
