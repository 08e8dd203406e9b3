// os_files: the file half of the os contract over Win32. Names arrive as UTF-8 and reach the
// system as UTF-16 (CreateFileW and its kin); every stream is opened binary, since text mode
// would write CRLF. Only regular disk files are opened, each shared for reading, writing and
// deletion as a POSIX file is. Inside the write dir no reparse point (symbolic link or
// junction) is passed or worked on, on the way down or at the last component. A replace
// writes a temporary made exclusively beside the file, held open with no sharing while it is
// written (so a tidy-up never takes it), flushed, and put in place by ReplaceFileW or
// MoveFileExW with write-through. Locks are LockFileEx locks on a handle, whose CRT
// descriptor (_open_osfhandle) is the lock's number.
#include "os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>

namespace {

char *osStrdup(const std::string &s) {
    char *copy = static_cast<char *>(std::malloc(s.size() + 1));
    if (copy)
        std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

// UTF-8 to UTF-16; false for bytes that are no UTF-8 (such a name names no file).
bool osWide(const std::string &utf8, std::wstring *wide) {
    wide->clear();
    if (utf8.empty())
        return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    wide->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide->data(),
                               n) == n;
}

std::string osUtf8(const wchar_t *wide, size_t len) {
    if (len == 0)
        return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(len), out.data(), n, nullptr, nullptr);
    return out;
}

std::string osUtf8(const std::wstring &wide) {
    return osUtf8(wide.data(), wide.size());
}

// The environment's UTF-16 value, as UTF-8 ("" when unset).
std::string osEnv(const wchar_t *name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return "";
    std::wstring value(n, L'\0');
    DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    if (got == 0 || got >= n)
        return "";
    value.resize(got);
    return osUtf8(value);
}

DWORD osAttributes(const std::string &path) {
    std::wstring wide;
    return osWide(path, &wide) ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool osIsDirectory(const std::string &path) {
    DWORD attributes = osAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string osExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return "";
        if (n < path.size()) {
            path.resize(n);
            return osUtf8(path);
        }
        if (path.size() >= 32768)
            return "";
        path.resize(path.size() * 2);
    }
}

size_t osLastSeparator(const std::string &path) {
    return path.find_last_of("/\\");
}

// `dir` and a name in it. A path of the \\?\ form (as GetFinalPathNameByHandleW gives) takes
// only backslashes; every other path takes '/' as the file layer writes it.
std::string osJoin(const std::string &dir, const std::string &name) {
    return dir + (dir.compare(0, 4, "\\\\?\\") == 0 ? "\\" : "/") + name;
}

std::string osExecutableDir() {
    std::string exe = osExecutable();
    size_t slash = osLastSeparator(exe);
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

// %APPDATA%\<dir>, else the working directory.
char *osAppDataPlace(const char *dir_name) {
    std::string base = osEnv(L"APPDATA");
    if (base.empty())
        return osStrdup(".");
    return osStrdup(base + "/" + dir_name);
}

}  // namespace

char *os_user_write_dir(const char *dir_name) {
    return osAppDataPlace(dir_name);
}

// Settings live beside the saved files, in the same roaming per-user place.
char *os_user_config_dir(const char *dir_name) {
    return osAppDataPlace(dir_name);
}

// $RIDIDODA_DATA_DIR, else <exe dir>/data, else <exe dir> (an unpacked archive keeps its
// data beside the program), else ".".
char *os_data_dir(const char *) {
    std::string named = osEnv(L"RIDIDODA_DATA_DIR");
    if (!named.empty())
        return osStrdup(named);
    std::string exe_dir = osExecutableDir();
    if (!exe_dir.empty()) {
        for (const std::string &candidate : {exe_dir + "/data", exe_dir})
            if (osIsDirectory(candidate))
                return osStrdup(candidate);
    }
    return osStrdup(".");
}

char *os_executable_path() {
    std::string exe = osExecutable();
    return exe.empty() ? nullptr : osStrdup(exe);
}

// A write beyond a size limit already fails as a write here; no signal ends the program.
void os_files_start() {}

namespace {

// The six characters after the dot of a replace's temporary, as on every system.
constexpr char TEMPORARY_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an fopen mode asks of CreateFileW, and the CRT flags and binary mode of its stream.
struct OsMode {
    DWORD access = 0;
    DWORD disposition = 0;
    bool truncate = false;
    int crt_flags = 0;
    char stream_mode[4] = {};
};

bool osParseMode(const char *mode, OsMode *out) {
    bool plus = std::strchr(mode + 1, '+') != nullptr;
    bool exclusive = std::strchr(mode + 1, 'x') != nullptr;
    switch (mode[0]) {
    case 'r':
        out->access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
        out->disposition = OPEN_EXISTING;
        out->crt_flags = plus ? _O_RDWR : _O_RDONLY;
        break;
    case 'w':
        out->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        out->disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
        out->truncate = !exclusive;
        out->crt_flags = plus ? _O_RDWR : _O_WRONLY;
        break;
    case 'a':
        out->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        out->disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
        out->crt_flags = (plus ? _O_RDWR : _O_WRONLY) | _O_APPEND;
        break;
    default:
        return false;
    }
    out->crt_flags |= _O_BINARY;
    out->stream_mode[0] = mode[0];
    out->stream_mode[1] = plus ? '+' : 'b';
    out->stream_mode[2] = plus ? 'b' : '\0';
    return true;
}

// A regular disk file: no directory, pipe or character device (CON, NUL), and, when
// `no_reparse`, no reparse point opened as itself.
bool osHandleIsRegular(HANDLE h, bool no_reparse) {
    if (GetFileType(h) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !no_reparse || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opens `path` and keeps it only when it is a regular file; a 'w' mode truncates only then.
// With `no_reparse` a reparse point at `path` is opened as itself and refused.
HANDLE osOpenRegularHandle(const std::string &path, const OsMode &mode, bool no_reparse) {
    std::wstring wide;
    if (!osWide(path, &wide) || wide.empty())
        return INVALID_HANDLE_VALUE;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (no_reparse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(wide.c_str(), mode.access, SHARE_ALL, nullptr, mode.disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    if (!osHandleIsRegular(h, no_reparse) || (mode.truncate && !SetEndOfFile(h))) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// A stream over an open handle, which is the stream's from here on (closed on failure).
FILE *osStreamOver(HANDLE h, const OsMode &mode) {
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), mode.crt_flags);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE *fp = _fdopen(fd, mode.stream_mode);
    if (!fp)
        _close(fd);
    return fp;
}

// A write-dir name resolved to a path: the directory that holds its last component, and
// the whole. `missing` tells a directory on the way not made yet.
struct OsLeaf {
    std::string dir;
    std::string path;
    std::string name;
    bool missing = false;
};

// A component Windows would read as something other than a name in its directory: one of
// dots and spaces only, which the system trims toward "..", or one with a ':' (a drive or a
// file's alternate stream). The caller checks for ".." between '/'s; '\\' also separates
// here, so the check is made again on every component.
bool osStrangeComponent(const std::string &part) {
    if (part.find(':') != std::string::npos)
        return true;
    return !part.empty() && part != "." && part.find_first_not_of(". ") == std::string::npos;
}

// Walks a write-dir name down from the write dir, refusing a component on the way that is
// a reparse point or no directory. The write dir itself may be a link: the user may keep it
// anywhere. The check and the later open are separate steps; what a user's own program
// changes between them is the user's own doing.
bool osWalkToLeaf(const char *root, const char *name, OsLeaf *leaf) {
    std::string dir = root;
    std::string part;
    for (const char *p = name;; p++) {
        if (*p != '/' && *p != '\\' && *p != '\0') {
            part += *p;
            continue;
        }
        if (osStrangeComponent(part))
            return false;
        if (*p == '\0') {
            if (part.empty() || part == ".")
                return false;
            leaf->dir = dir;
            leaf->name = part;
            leaf->path = dir + "/" + part;
            return true;
        }
        if (!part.empty() && part != ".") {
            dir += "/" + part;
            DWORD attributes = osAttributes(dir);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                DWORD why = GetLastError();
                leaf->missing = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
                return false;
            }
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                return false;
        }
        part.clear();
    }
}

// The last component may not be a reparse point either: a link in the write dir is refused
// outright, the simple rule that keeps every write inside it.
bool osLeafIsReparse(const OsLeaf &leaf) {
    DWORD attributes = osAttributes(leaf.path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool osWriteDirTarget(const char *root, const char *name, OsLeaf *leaf) {
    return osWalkToLeaf(root, name, leaf) && !osLeafIsReparse(*leaf);
}

// A new file of the replace's temporary pattern beside `base` in `dir`, made exclusively
// (CREATE_NEW follows no link) and shared with no one while it is open, so that no tidy-up
// can open it; writes go through to the disk. Its name goes to `made`.
HANDLE osMakeTemporary(const std::string &dir, const std::string &base, std::string *made) {
    constexpr int ATTEMPTS = 100;
    std::random_device random;
    for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
        std::string name = osJoin(dir, base + ".");
        for (int i = 0; i < 6; i++)
            name += TEMPORARY_LETTERS[random() % (sizeof TEMPORARY_LETTERS - 1)];
        std::wstring wide;
        if (!osWide(name, &wide))
            return INVALID_HANDLE_VALUE;
        HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            *made = name;
            return h;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool osWriteAll(HANDLE h, const void *bytes, size_t len) {
    const char *p = static_cast<const char *>(bytes);
    while (len > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(len, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(h, p, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        p += wrote;
        len -= wrote;
    }
    return true;
}

// The temporary takes the file's place. ReplaceFileW keeps the old file's attributes and
// security; where it cannot (no old file, or a system that refuses), a write-through
// MoveFileExW replaces the name in one step.
bool osPutInPlace(const std::string &made, const std::string &target) {
    std::wstring from, to;
    if (!osWide(made, &from) || !osWide(target, &to))
        return false;
    DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The new bytes go to the temporary, reach the disk, and only then take the file's place.
// On any failure the old file stays and the temporary is removed.
int osReplaceIn(const std::string &dir, const std::string &name, const void *bytes, size_t len) {
    std::string made;
    HANDLE h = osMakeTemporary(dir, name, &made);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    bool written = osWriteAll(h, bytes, len) && FlushFileBuffers(h);
    written = CloseHandle(h) && written;
    bool placed = written && osPutInPlace(made, osJoin(dir, name));
    if (!placed) {
        std::wstring wide;
        if (osWide(made, &wide))
            DeleteFileW(wide.c_str());
    }
    return placed ? 0 : -1;
}

// Exactly `base`, a dot and six letters or digits.
bool osIsTemporaryOf(const std::string &entry, const std::string &base) {
    constexpr size_t SUFFIX = 6;
    if (entry.size() != base.size() + 1 + SUFFIX || entry.compare(0, base.size(), base) != 0 ||
        entry[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < entry.size(); i++)
        if (!std::strchr(TEMPORARY_LETTERS, entry[i]))
            return false;
    return true;
}

// A minute is far longer than any temporary lives between its creation and its close.
bool osIsOld(const FILETIME &written) {
    constexpr unsigned long long LEFTOVER_AGE = 60ull * 10000000ull;  // in 100 ns
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = written.dwLowDateTime;
    a.HighPart = written.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    return b.QuadPart >= a.QuadPart && b.QuadPart - a.QuadPart >= LEFTOVER_AGE;
}

// Removes the leftover when it is an old regular file that no one has open: it is opened
// with no sharing (which fails while a replace still writes it), checked through that
// handle, and deleted through it, so what goes is what was checked.
bool osRemoveLeftover(const std::string &path) {
    std::wstring wide;
    if (!osWide(path, &wide))
        return false;
    HANDLE h = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_DISPOSITION_INFO dispose = {TRUE};
    bool removed = osHandleIsRegular(h, true) && GetFileInformationByHandle(h, &info) &&
                   osIsOld(info.ftLastWriteTime) &&
                   SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(h);
    return removed;
}

bool osLockTry(HANDLE h) {
    OVERLAPPED at = {};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

// Waits for the lock without end.
bool osLockWait(HANDLE h) {
    OVERLAPPED at = {};
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

// Tries the lock again every few milliseconds until it is taken or `timeout_ms` have passed.
bool osLockWithin(HANDLE h, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    constexpr auto STEP = std::chrono::milliseconds(5);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (osLockTry(h))
            return true;
        DWORD why = GetLastError();
        if (why != ERROR_LOCK_VIOLATION && why != ERROR_IO_PENDING)
            return false;
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(STEP, deadline - now));
    }
}

// A FindFirstFileW pattern of every entry in `dir`.
bool osListPattern(const std::string &dir, std::wstring *pattern) {
    if (!osWide(dir, pattern) || pattern->empty())
        return false;
    if (pattern->back() != L'/' && pattern->back() != L'\\')
        *pattern += L'/';
    *pattern += L'*';
    return true;
}

}  // namespace

FILE *os_open_regular(const char *path, const char *mode) {
    OsMode parsed;
    if (!osParseMode(mode, &parsed))
        return nullptr;
    return osStreamOver(osOpenRegularHandle(path, parsed, false), parsed);
}

char *os_read_regular(const char *path, size_t max, size_t *len) {
    *len = 0;
    OsMode mode;
    osParseMode("r", &mode);
    HANDLE h = osOpenRegularHandle(path, mode, false);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size_seen;
    char *bytes = nullptr;
    size_t size = 0, got = 0;
    if (GetFileSizeEx(h, &size_seen) && static_cast<unsigned long long>(size_seen.QuadPart) <= max) {
        size = static_cast<size_t>(size_seen.QuadPart);
        bytes = static_cast<char *>(std::malloc(size + 1));
    }
    // One byte more than the size seen is asked for: a file that grew meanwhile is being
    // written by someone else, and is not taken half done.
    while (bytes && got <= size) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size + 1 - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(h, bytes + got, chunk, &n, nullptr) || got + n > size) {
            std::free(bytes);
            bytes = nullptr;
        } else if (n == 0) {
            break;
        } else {
            got += n;
        }
    }
    CloseHandle(h);
    if (!bytes)
        return nullptr;
    bytes[got] = '\0';
    *len = got;
    return bytes;
}

long long os_stream_tell(FILE *fp) {
    return _ftelli64(fp);
}

int os_stream_seek(FILE *fp, long long offset, int whence) {
    return _fseeki64(fp, offset, whence) == 0 ? 0 : -1;
}

size_t os_stream_read_line(FILE *fp, char *out, size_t limit) {
    size_t n = 0;
    _lock_file(fp);
    while (n + 1 < limit) {
        int c = getc(fp);
        if (c == EOF)
            break;
        out[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    _unlock_file(fp);
    out[n] = '\0';
    return n;
}

// Removes a file this call has just made (CREATE_NEW) and could not hand over.
static void osDeleteMade(const std::string &name) {
    std::wstring wide;
    if (osWide(name.c_str(), &wide))
        DeleteFileW(wide.c_str());
}

// In the user's temporary directory (GetTempPathW), made with CREATE_NEW.
FILE *os_temporary_file(const char *prefix, char **path) {
    *path = nullptr;
    wchar_t tmp[MAX_PATH + 2];
    DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    if (n == 0 || n > MAX_PATH + 1)
        return nullptr;
    std::string dir = osUtf8(tmp, n);
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    OsMode mode;
    osParseMode("wx", &mode);
    std::random_device random;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = dir + "/" + prefix;
        for (int i = 0; i < 6; i++)
            name += TEMPORARY_LETTERS[random() % (sizeof TEMPORARY_LETTERS - 1)];
        HANDLE h = osOpenRegularHandle(name, mode, true);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return nullptr;
        }
        char *copy = osStrdup(name);
        FILE *fp = copy ? osStreamOver(h, mode) : (CloseHandle(h), nullptr);
        if (!fp) {
            osDeleteMade(name);
            std::free(copy);
            return nullptr;
        }
        *path = copy;
        return fp;
    }
    return nullptr;
}

bool os_temporary_close(FILE *fp, const char *path) {
    BY_HANDLE_FILE_INFORMATION opened, named;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp)));
    const bool known = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &opened);
    std::fclose(fp);
    std::wstring wide;
    if (!known || !osWide(path, &wide))
        return false;
    // Opened itself (not a link's target) and removed through the handle that was compared.
    HANDLE file =
        CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool same = GetFileInformationByHandle(file, &named) &&
                      !(named.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                      named.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
                      named.nFileIndexHigh == opened.nFileIndexHigh && named.nFileIndexLow == opened.nFileIndexLow;
    FILE_DISPOSITION_INFO dispose{TRUE};
    const bool removed = same && SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(file);
    return removed;
}

void os_make_directories(const char *path) {
    const std::string whole = path;
    for (size_t slash = whole.find_first_of("/\\", 1); slash != std::string::npos;
         slash = whole.find_first_of("/\\", slash + 1)) {
        std::wstring wide;
        if (osWide(whole.substr(0, slash), &wide))
            CreateDirectoryW(wide.c_str(), nullptr);
    }
    std::wstring wide;
    if (osWide(whole, &wide))
        CreateDirectoryW(wide.c_str(), nullptr);
}

// A link at `path` is the user's own and is followed by the replace: ReplaceFileW and
// MoveFileExW work on the name, so the path the link leads to is found first.
int os_replace_file(const char *path, const void *bytes, size_t len) {
    std::wstring wide;
    if (!osWide(path, &wide) || wide.empty())
        return -1;
    std::string target = path;
    HANDLE h = CreateFileW(wide.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        wchar_t final_path[32768];
        DWORD n = GetFinalPathNameByHandleW(h, final_path, 32768, FILE_NAME_NORMALIZED);
        CloseHandle(h);
        DWORD attributes = osAttributes(path);
        if (n > 0 && n < 32768 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            target = osUtf8(final_path, n);
    }
    size_t slash = osLastSeparator(target);
    if (slash == std::string::npos)
        return -1;
    const std::string base = target.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return -1;
    return osReplaceIn(slash == 0 ? target.substr(0, 1) : target.substr(0, slash), base, bytes, len);
}

FILE *os_write_dir_open(const char *root, const char *name, const char *mode) {
    OsMode parsed;
    OsLeaf leaf;
    if (!osParseMode(mode, &parsed) || !osWriteDirTarget(root, name, &leaf))
        return nullptr;
    return osStreamOver(osOpenRegularHandle(leaf.path, parsed, true), parsed);
}

int os_write_dir_rename(const char *root, const char *from, const char *to) {
    OsLeaf source, target;
    if (!osWriteDirTarget(root, from, &source) || !osWriteDirTarget(root, to, &target))
        return -1;
    std::wstring a, b;
    return osWide(source.path, &a) && osWide(target.path, &b) &&
                   MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : -1;
}

int os_write_dir_replace(const char *root, const char *name, const void *bytes, size_t len) {
    OsLeaf leaf;
    if (!osWriteDirTarget(root, name, &leaf))
        return -1;
    return osReplaceIn(leaf.dir, leaf.name, bytes, len);
}

int os_write_dir_tidy(const char *root, const char *name) {
    OsLeaf leaf;
    if (!osWriteDirTarget(root, name, &leaf))
        return leaf.missing ? 0 : -1;
    std::wstring pattern;
    if (!osListPattern(leaf.dir, &pattern))
        return -1;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    int removed = 0;
    do {
        std::string entry = osUtf8(found.cFileName, wcslen(found.cFileName));
        if (osIsTemporaryOf(entry, leaf.name) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            osRemoveLeftover(leaf.dir + "/" + entry))
            removed++;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}

void os_write_dir_make(const char *root, const char *name) {
    OsLeaf leaf;
    std::wstring wide;
    if (osWalkToLeaf(root, name, &leaf) && osWide(leaf.path, &wide))
        CreateDirectoryW(wide.c_str(), nullptr);
}

// The lock file is opened as itself (a reparse point there is refused) and only when it is
// a regular file; closing its descriptor closes the handle and lets the lock go.
int os_write_dir_lock(const char *root, const char *name, int timeout_ms) {
    OsLeaf leaf;
    if (!osWriteDirTarget(root, name, &leaf))
        return -1;
    OsMode mode;
    mode.access = GENERIC_READ;  // all LockFileEx needs; a read-only lock file serves too
    mode.disposition = OPEN_ALWAYS;
    HANDLE h = osOpenRegularHandle(leaf.path, mode, true);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    if (!(timeout_ms < 0 ? osLockWait(h) : osLockWithin(h, timeout_ms))) {
        CloseHandle(h);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        CloseHandle(h);
    return fd;
}

void os_unlock(int lock) {
    if (lock >= 0)
        _close(lock);
}

struct OS_DIR {
    HANDLE find;
    WIN32_FIND_DATAW found;
    bool has_entry;  // `found` holds an entry not yet given
    std::string name;
};

OS_DIR *os_dir_open(const char *path) {
    std::wstring pattern;
    if (!osListPattern(path, &pattern))
        return nullptr;
    auto *listing = new (std::nothrow) OS_DIR{};
    if (!listing)
        return nullptr;
    listing->find = FindFirstFileW(pattern.c_str(), &listing->found);
    if (listing->find == INVALID_HANDLE_VALUE) {
        delete listing;
        return nullptr;
    }
    listing->has_entry = true;
    return listing;
}

// A link to a directory carries the directory attribute too, so it counts as one.
const char *os_dir_next(OS_DIR *listing, bool *directory) {
    if (!listing->has_entry && !FindNextFileW(listing->find, &listing->found))
        return nullptr;
    listing->has_entry = false;
    *directory = (listing->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    listing->name = osUtf8(listing->found.cFileName, wcslen(listing->found.cFileName));
    return listing->name.c_str();
}

void os_dir_close(OS_DIR *listing) {
    if (!listing)
        return;
    FindClose(listing->find);
    delete listing;
}
