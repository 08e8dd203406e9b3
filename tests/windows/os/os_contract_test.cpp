// os_contract_test: the os contract (kelvo/platform/os.h) as platform/win32/ gives it, run
// under Windows (or Wine). The files of each run live in one directory this process makes
// exclusively in the user's temporary directory, named rididoda-test-<pid>-<n>; only what is
// inside it is removed at exit. The lock case starts this program again as the lock's holder
// ("--hold-lock <root> <name>"), watches it and ends it when it outlives its bound.
#include "os.h"

#include <gtest/gtest.h>

// Winsock 2 before windows.h, which would otherwise bring the first Winsock's names.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Passing -1 makes the count include the terminating zero, so n - 1 is the length: "ab" gives n =
// 3 and two wide characters. A conversion that fails gives n = 0 and an empty string.
std::wstring wide(const std::string &utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    // An empty text has n = 1 and needs no second call. Otherwise that call writes n units, the
    // last of them a zero that lands on the string's own terminator.
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    return out;
}

// The same two calls as in wide(), the other way: one wide "é" asks for n = 3, which leaves two
// bytes of UTF-8.
std::string narrow(const std::wstring &w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Removes the tree at `path` (a link itself, never what it points at).
void removeTree(const std::wstring &path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // A directory that is a reparse point skips the walk and goes to the next branch, where
    // RemoveDirectoryW takes away the link alone. Walking into it would delete files outside the
    // tree.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                // Windows lists "." and ".." too; following them would walk the same directory
                // again or climb out of the tree.
                if (name != L"." && name != L"..")
                    removeTree(path + L"\\" + name);
            } while (FindNextFileW(find, &found));
            // The search handle has to be closed first, since an open one keeps the directory from
            // going away.
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
    } else {
        // DeleteFileW refuses a read-only file, and the lock test leaves its lock file read-only.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// The run's own directory, made exclusively (CreateDirectoryW fails on one that exists),
// removed at exit.
struct RunDir {
    // UTF-8, and empty until a directory has been made; the constructor's loop uses that emptiness
    // as its condition to go on.
    std::string path;
    RunDir() {
        wchar_t tmp[MAX_PATH + 2];
        DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        std::wstring base(tmp, n);
        for (int attempt = 0; attempt < 100 && path.empty(); attempt++) {
            std::wstring dir =
                base + L"rididoda-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
            // A directory left by an earlier process with the same id makes this fail, and the
            // next attempt tries the following number, from -0 up to -99.
            if (CreateDirectoryW(dir.c_str(), nullptr))
                path = narrow(dir);
        }
        if (path.empty()) {
            std::fprintf(stderr, "os_contract_test: no directory of its own could be made\n");
            std::exit(2);
        }
    }
    ~RunDir() { removeTree(wide(path)); }
};

// The static is built at the first call and destroyed at normal exit, which is when the tree is
// removed. The lock holder process never calls this, so it neither makes nor removes a directory.
const std::string &runDir() {
    static RunDir dir;
    return dir.path;
}

// A fresh directory inside the run's for one test.
std::string freshDir(const std::string &name) {
    // CreateDirectoryW makes just the last part of a path, so "escape/inner" needs "escape" made
    // before it. A name used twice in one run fails the expectation.
    std::string dir = runDir() + "/" + name;
    EXPECT_TRUE(CreateDirectoryW(wide(dir).c_str(), nullptr)) << dir;
    return dir;
}

// Reads at most 64 MiB (1 << 26). A failed read gives a marker text, so that it can't pass for an
// empty file in a comparison; the length is passed along, so zero bytes inside the file survive.
std::string readAll(const std::string &path) {
    size_t len = 0;
    char *bytes = os_read_regular(path.c_str(), 1 << 26, &len);
    std::string out = bytes ? std::string(bytes, len) : "<unreadable>";
    std::free(bytes);
    return out;
}

// The ASSERT returns from this helper alone: the test is marked failed but its body goes on.
void writeFile(const std::string &path, const std::string &bytes) {
    ASSERT_EQ(os_replace_file(path.c_str(), bytes.data(), bytes.size()), 0) << path;
}

// True for directories as well as files, and for a link it asks about the link, not about its
// target.
bool exists(const std::string &path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names include "." and "..", so an empty directory gives 2 and a directory with one file
// gives 3. A directory that can't be opened gives 0.
std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names;
    OS_DIR *d = os_dir_open(dir.c_str());
    if (!d)
        return names;
    bool directory = false;
    while (const char *name = os_dir_next(d, &directory))
        names.push_back(name);
    os_dir_close(d);
    return names;
}

bool listed(const std::string &dir, const std::string &name) {
    for (const std::string &entry : listing(dir))
        if (entry == name)
            return true;
    return false;
}

// Cuts at the last separator of either kind, as paths here mix them: "C:\a/b.exe" gives "C:\a".
// Without a separator the whole text comes back.
std::string dirOf(const std::string &path) {
    return path.substr(0, path.find_last_of("/\\"));
}

// ---- places ---------------------------------------------------------------------------

TEST(OsPlaces, PerUserPlacesFollowAppDataAndDataLiesBesideTheProgram) {
    // Nothing creates this directory; only the returned text is compared. The space and the
    // accented letters check that the variable's value comes through as UTF-8.
    const std::string appdata = runDir() + "\\Roaming \xC3\xA9t\xC3\xA9";
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", wide(appdata).c_str()));
    // A value inherited from the environment would otherwise decide the first os_data_dir result
    // below.
    SetEnvironmentVariableW(L"RIDIDODA_DATA_DIR", nullptr);
    for (char *(*place)(const char *) : {os_user_write_dir, os_user_config_dir}) {
        char *dir = place("quorvane");
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(std::string(dir), appdata + "/quorvane");
        std::free(dir);
    }
    char *exe = os_executable_path();
    ASSERT_NE(exe, nullptr);
    const std::string exe_dir = dirOf(exe);
    std::free(exe);
    char *data = os_data_dir("quorvane");
    ASSERT_NE(data, nullptr);
    // The build makes data/ beside this program; without it the program's own directory is
    // the data directory.
    EXPECT_EQ(std::string(data), exists(exe_dir + "/data") ? exe_dir + "/data" : exe_dir);
    std::free(data);
    // With the variable set, its value comes back exactly as it is, without the program's name
    // added.
    ASSERT_TRUE(SetEnvironmentVariableW(L"RIDIDODA_DATA_DIR", L"C:\\elsewhere"));
    data = os_data_dir("quorvane");
    EXPECT_STREQ(data, "C:\\elsewhere");
    std::free(data);
    SetEnvironmentVariableW(L"RIDIDODA_DATA_DIR", nullptr);
}

// ---- plain files --------------------------------------------------------------------------

TEST(OsFiles, NonAsciiNamesAreCreatedListedAndReadBack) {
    const std::string root = freshDir("utf8");
    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one escape.
    const std::string name = "Gr\xC3\xB6\xC3\x9F"
                             "e-\xE6\x97\xA5\xE6\x9C\xAC.txt";  // Größe-日本.txt
    ASSERT_EQ(os_write_dir_replace(root.c_str(), name.c_str(), "hi\n", 3), 0);
    EXPECT_TRUE(listed(root, name));
    EXPECT_EQ(readAll(root + "/" + name), "hi\n");
    // The name reached the system as UTF-16: the wide name finds the same file.
    EXPECT_NE(GetFileAttributesW((wide(root) + L"\\Gr\u00f6\u00dfe-\u65e5\u672c.txt").c_str()),
              INVALID_FILE_ATTRIBUTES);
    FILE *fp = os_write_dir_open(root.c_str(), name.c_str(), "ab");
    ASSERT_NE(fp, nullptr);
    std::fputs("more\n", fp);
    ASSERT_EQ(std::fclose(fp), 0);
    // Binary throughout: '\n' is never written as CRLF.
    EXPECT_EQ(readAll(root + "/" + name), "hi\nmore\n");
    fp = os_open_regular((root + "/" + name).c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char line[64];
    // The count includes the newline, so the position is 3 after the first line. The end is at 3 +
    // 5 = 8; a CRLF translation would have made it 10.
    EXPECT_EQ(os_stream_read_line(fp, line, sizeof line), 3u);
    EXPECT_STREQ(line, "hi\n");
    EXPECT_EQ(os_stream_tell(fp), 3);
    EXPECT_EQ(os_stream_seek(fp, 0, SEEK_END), 0);
    EXPECT_EQ(os_stream_tell(fp), 8);
    std::fclose(fp);
    // Bytes that are no UTF-8 name no file.
    EXPECT_EQ(os_open_regular((root + "/\xff\xfe").c_str(), "wb"), nullptr);
}

TEST(OsFiles, OnlyRegularFilesOpen) {
    const std::string root = freshDir("regular");
    const std::string sub = root + "/sub";
    ASSERT_TRUE(CreateDirectoryW(wide(sub).c_str(), nullptr));
    struct Case {
        std::string path;
        const char *mode;
    };
    // Directories and the devices NUL and CON are tried in the modes that read, create and append,
    // because each mode could open something different.
    for (const Case &c : {Case{sub, "rb"}, Case{sub, "wb"}, Case{sub, "ab"}, Case{"NUL", "rb"}, Case{"NUL", "wb"},
                          Case{"CON", "rb"}, Case{root + "/NUL", "wb"}}) {
        FILE *fp = os_open_regular(c.path.c_str(), c.mode);
        EXPECT_EQ(fp, nullptr) << c.path << " " << c.mode;
        if (fp)
            std::fclose(fp);
    }
    size_t len = 1;
    EXPECT_EQ(os_read_regular("NUL", 100, &len), nullptr);
    EXPECT_EQ(os_read_regular(sub.c_str(), 100, &len), nullptr);
    // "sub" exists as a directory, so opening it for writing and locking it have to fail as well.
    EXPECT_EQ(os_write_dir_open(root.c_str(), "sub", "wb"), nullptr);
    EXPECT_EQ(os_write_dir_lock(root.c_str(), "sub", 0), -1);
    // A file larger than the limit is refused, not cut.
    writeFile(root + "/big", std::string(100, 'x'));
    // 100 bytes against a limit of 99 give null rather than the first 99 bytes; the read after it,
    // with a larger limit, shows that the file itself is whole.
    EXPECT_EQ(os_read_regular((root + "/big").c_str(), 99, &len), nullptr);
    EXPECT_EQ(readAll(root + "/big"), std::string(100, 'x'));
}

TEST(OsFiles, TemporaryFileIsNewAndRemovable) {
    char *path = nullptr;
    FILE *fp = os_temporary_file("rididoda-test-", &path);
    ASSERT_NE(fp, nullptr);
    ASSERT_NE(path, nullptr);
    std::fputs("a\nb\n", fp);
    // The file is read back by name through a second stream, which sees only what has left this
    // one's buffer.
    ASSERT_EQ(std::fflush(fp), 0);
    EXPECT_EQ(readAll(path), "a\nb\n");
    // Closing removes the file but leaves the path string with the caller, who still uses it below
    // and then frees it.
    EXPECT_TRUE(os_temporary_close(fp, path));
    EXPECT_FALSE(exists(path));
    std::free(path);
}

TEST(OsFiles, MakeDirectoriesMakesEveryParent) {
    const std::string root = freshDir("mkdirs");
    // None of the three levels exists beforehand, and the path mixes both separators.
    os_make_directories((root + "/a/b\\c").c_str());
    EXPECT_TRUE(exists(root + "/a/b/c"));
}

// ---- replaces -----------------------------------------------------------------------------

TEST(OsReplace, ReplacesWhileAReaderHasTheFileOpen) {
    const std::string root = freshDir("replace-open");
    const std::string path = root + "/scores";
    writeFile(path, "old");
    // Nothing is read from this stream before the replace, so the "old" it gives later comes from
    // the file and not from a buffer filled earlier.
    FILE *reader = os_open_regular(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(os_write_dir_replace(root.c_str(), "scores", "new!", 4), 0);
    EXPECT_EQ(readAll(path), "new!");
    char got[8] = {};
    EXPECT_EQ(std::fread(got, 1, sizeof got, reader), 3u);  // the reader keeps the old file
    EXPECT_STREQ(got, "old");
    std::fclose(reader);
    EXPECT_EQ(listing(root).size(), 3u);  // ".", ".." and the file: no temporary is left
}

// A reader of another program that did not share deletion (a plain _wfopen) may keep the
// replace from happening; then the old file is whole and no temporary is left.
TEST(OsReplace, AReaderThatSharesNoDeletionLeavesTheOldFileWhole) {
    const std::string root = freshDir("replace-crt");
    const std::string path = root + "/scores";
    writeFile(path, "old");
    FILE *reader = _wfopen(wide(path).c_str(), L"rb");
    ASSERT_NE(reader, nullptr);
    int result = os_write_dir_replace(root.c_str(), "scores", "new!", 4);
    std::fclose(reader);
    std::printf("replace under a plain reader: %s\n", result == 0 ? "replaced" : "refused");
    // Both outcomes pass, but the content has to agree with the reported result: 0 with the old
    // bytes, or -1 with the new ones, fails.
    EXPECT_EQ(readAll(path), result == 0 ? "new!" : "old");
    EXPECT_EQ(listing(root).size(), 3u);
}

TEST(OsReplace, KeepsContentsWholeAndFailsCleanly) {
    const std::string root = freshDir("replace-whole");
    std::string big(3 << 20, '\0');
    // The value added for each 512-byte block makes neighbouring blocks differ: byte 0 is 0 and
    // byte 512 is 1. Blocks lost or swapped side by side therefore show up.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>(i * 131 + (i >> 9));
    for (int round = 0; round < 3; round++) {
        // One bit changes in a different byte each round. Without that, a replace that did nothing
        // would still find equal bytes from the round before.
        big[round] ^= 1;
        ASSERT_EQ(os_write_dir_replace(root.c_str(), "save.dat", big.data(), big.size()), 0);
        EXPECT_TRUE(readAll(root + "/save.dat") == big) << "round " << round;
    }
    // The parent directory doesn't exist and neither call may make it; the listing afterwards
    // holds ".", ".." and save.dat alone.
    EXPECT_EQ(os_write_dir_replace(root.c_str(), "missing/save.dat", "x", 1), -1);
    EXPECT_EQ(os_replace_file((root + "/missing/save.dat").c_str(), "x", 1), -1);
    EXPECT_EQ(listing(root).size(), 3u);
}

TEST(OsReplace, RenameReplacesAnExistingFile) {
    const std::string root = freshDir("rename");
    writeFile(root + "/a", "from a");
    writeFile(root + "/b", "old b");
    ASSERT_EQ(os_write_dir_rename(root.c_str(), "a", "b"), 0);
    EXPECT_FALSE(exists(root + "/a"));
    EXPECT_EQ(readAll(root + "/b"), "from a");
    // "a" is gone after the first rename, so this one fails, and a failed rename has to leave "b"
    // as it was.
    EXPECT_EQ(os_write_dir_rename(root.c_str(), "a", "b"), -1);
    EXPECT_EQ(readAll(root + "/b"), "from a");
}

// A directory on the way down that is a reparse point (a junction here) is refused.
TEST(OsReplace, WriteDirRefusesAJunctionOnTheWay) {
    const std::string root = freshDir("junction");
    const std::string outside = freshDir("junction-outside");
    std::wstring link = wide(root + "/linked");
    // Windows lets a process create links only with a certain privilege or setting, so a refusal
    // here skips the test instead of failing it.
    if (!CreateSymbolicLinkW(link.c_str(), wide(outside).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "no directory links here (error " << GetLastError() << ")";
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveDirectoryW(link.c_str());
        GTEST_SKIP() << "a directory link made here leads nowhere (Wine 8)";
    }
    EXPECT_EQ(os_write_dir_replace(root.c_str(), "linked/x", "x", 1), -1);
    EXPECT_EQ(os_write_dir_open(root.c_str(), "linked/x", "wb"), nullptr);
    // An error result alone wouldn't show that nothing was written through the link, so the target
    // is looked at too.
    EXPECT_FALSE(exists(outside + "/x"));
    RemoveDirectoryW(link.c_str());
}

// A link the user put at a replaced path is followed: the file it names gets the bytes and
// the link stays.
TEST(OsReplace, ReplacingThroughAUserLinkReplacesWhatItNames) {
    const std::string root = freshDir("user-link");
    writeFile(root + "/real", "old");
    const std::string link = root + "/link";
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(root + "/real").c_str(), 0))
        GTEST_SKIP() << "no file links here (error " << GetLastError() << ")";
    // Reading follows the link, so getting "old" proves that it leads to the real file before the
    // replace is tried.
    if (readAll(link) != "old") {
        DeleteFileW(wide(link).c_str());
        GTEST_SKIP() << "a file link made here leads nowhere (Wine 8)";
    }
    ASSERT_EQ(os_replace_file(link.c_str(), "new", 3), 0);
    EXPECT_EQ(readAll(root + "/real"), "new");
    // The attributes are those of the link itself. A replace that renamed its new file over the
    // link would leave an ordinary file here.
    EXPECT_NE(GetFileAttributesW(wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // ".", "..", "real" and "link": no temporary is left beside either of them.
    EXPECT_EQ(listing(root).size(), 4u);
    DeleteFileW(wide(link).c_str());
}

// Names that climb out or name something else under Windows' own rules are refused, even
// though they hold no ".." between '/'s.
TEST(OsReplace, WriteDirRefusesNamesThatLeaveIt) {
    const std::string root = freshDir("escape");
    const std::string inner = freshDir("escape/inner");
    writeFile(root + "/outside", "keep");
    // Windows takes a backslash as a separator and drops dots and spaces at the end of a name, so
    // ".. " can act as "..". "x:stream" names a second stream of a file x, and "C:outside" starts
    // from the current directory of drive C.
    for (const char *name : {"..\\outside", "sub\\..\\..\\outside", "... /outside", ".. /outside", "x:stream",
                             "C:outside", ". ./outside"}) {
        EXPECT_EQ(os_write_dir_replace(inner.c_str(), name, "lost", 4), -1) << name;
        FILE *fp = os_write_dir_open(inner.c_str(), name, "wb");
        EXPECT_EQ(fp, nullptr) << name;
        if (fp)
            std::fclose(fp);
        EXPECT_EQ(os_write_dir_lock(inner.c_str(), name, 0), -1) << name;
    }
    EXPECT_EQ(readAll(root + "/outside"), "keep");
    // Only "." and ".." are there: the refused calls made nothing inside the directory either.
    EXPECT_EQ(listing(inner).size(), 2u);
    // A plain name with a backslash stays inside.
    os_write_dir_make(inner.c_str(), "sub");
    EXPECT_EQ(os_write_dir_replace(inner.c_str(), "sub\\file", "in", 2), 0);
    EXPECT_EQ(readAll(inner + "/sub/file"), "in");
}

// ---- the lock -----------------------------------------------------------------------------

int holdLock(const char *root, const char *name) {
    // Runs in the second process. Exit code 3 means the lock wasn't had at once; the test expects
    // 0.
    int lock = os_write_dir_lock(root, name, 0);
    if (lock < 0)
        return 3;
    const std::string held = std::string(root) + "/held";
    // This file is made only once the lock is held, so a test that sees it knows that its own
    // attempts meet a held lock.
    FILE *fp = os_open_regular(held.c_str(), "wb");
    if (fp)
        std::fclose(fp);
    const std::string release = std::string(root) + "/release";
    // At most 1000 sleeps of 10 ms, about ten seconds, so the holder ends by itself even if nobody
    // ever makes the release file.
    for (int i = 0; i < 1000 && !exists(release); i++)
        Sleep(10);
    os_unlock(lock);
    return 0;
}

// Counts its sleeps and not the clock, so the real wait can be longer than ms: 10000 means up to
// 1000 checks. A file that appears during the last sleep isn't seen.
bool waitFor(const std::string &path, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (exists(path))
            return true;
        Sleep(10);
    }
    return false;
}

TEST(OsLock, ASecondProgramWaitsItsTimeoutAndThenGetsTheLock) {
    const std::string root = freshDir("lock");
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --hold-lock \"" + wide(root) + L"\" game.lock";
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
    // The paths in it are quoted because they may contain spaces.
    ASSERT_TRUE(CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child));
    const bool held = waitFor(root + "/held", 10000);
    EXPECT_TRUE(held);
    // Without the holder's sign these attempts could get the lock themselves, and the timing would
    // mean nothing.
    if (held) {
        EXPECT_EQ(os_write_dir_lock(root.c_str(), "game.lock", 0), -1);
        auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(os_write_dir_lock(root.c_str(), "game.lock", 300), -1);
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
        // Leaves 20 ms of slack under the 300 asked for, while the upper bound catches a wait that
        // ignores its timeout.
        EXPECT_GE(waited.count(), 280);
        EXPECT_LT(waited.count(), 3000);
    }
    // Made even when the holder gave no sign, so that it can stop waiting and end.
    FILE *release = os_open_regular((root + "/release").c_str(), "wb");
    ASSERT_NE(release, nullptr);
    std::fclose(release);
    // 15 seconds is more than the holder's own bound of about ten. One that is ended here exits
    // with 9, which fails the check for 0 below.
    if (WaitForSingleObject(child.hProcess, 15000) != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 9);
    DWORD code = 99;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    EXPECT_EQ(code, 0u);
    int lock = os_write_dir_lock(root.c_str(), "game.lock", 0);
    EXPECT_GE(lock, 0);
    // A second lock of the same file, even in this program, waits for the first.
    EXPECT_EQ(os_write_dir_lock(root.c_str(), "game.lock", 0), -1);
    os_unlock(lock);
    // The lock is free at this point, so this shows that -1 is accepted as a timeout, not how long
    // it would wait.
    lock = os_write_dir_lock(root.c_str(), "game.lock", -1);
    EXPECT_GE(lock, 0);
    os_unlock(lock);
    // A read-only lock file locks all the same.
    ASSERT_TRUE(SetFileAttributesW(wide(root + "/game.lock").c_str(), FILE_ATTRIBUTE_READONLY));
    lock = os_write_dir_lock(root.c_str(), "game.lock", 0);
    EXPECT_GE(lock, 0);
    os_unlock(lock);
}

// ---- the tidy -----------------------------------------------------------------------------

void makeAged(const std::string &path, int seconds_old) {
    // CREATE_NEW fails on a name that is already there, and the write access is also what
    // SetFileTime needs.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // File times count units of 100 ns, ten million to the second, so 120 seconds take off
    // 1,200,000,000. Subtracting from the joined 64 bits carries a borrow into the high half.
    t.QuadPart -= static_cast<unsigned long long>(seconds_old) * 10000000ull;
    FILETIME then = {t.LowPart, t.HighPart};
    // Only the last write time is moved back; the creation time stays at now.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);
}

TEST(OsTidy, RemovesOnlyOldUnheldTemporariesOfTheName) {
    const std::string root = freshDir("tidy");
    struct Case {
        const char *name;
        int age;
        bool held;
        bool removed;
    };
    // The ages 5 and 120 lie on either side of the age limit without fixing its exact value. Each
    // row that stays differs from the removed one in a single respect.
    const Case cases[] = {
        {"scores.Ab3xY9", 120, false, true},   // a killed replace's leftover
        {"scores.Qw7Er2", 5, false, false},    // too new: a replace may be writing it
        {"scores.Hd9Lk1", 120, true, false},   // someone has it open
        {"scores.Ab3xY", 120, false, false},   // not the pattern: five characters
        {"scores.Ab3x-9", 120, false, false},  // not the pattern: a dash
        {"other.Ab3xY9", 120, false, false},   // another file's
        {"scores", 120, false, false},         // the file itself
    };
    std::vector<HANDLE> holders;
    for (const Case &c : cases) {
        makeAged(root + "/" + c.name, c.age);
        // The holder shares reading but not deletion, so Windows refuses to delete the file while
        // this handle is open.
        if (c.held)
            holders.push_back(CreateFileW(wide(root + "/" + c.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    }
    EXPECT_EQ(os_write_dir_tidy(root.c_str(), "scores"), 1);
    for (const Case &c : cases)
        EXPECT_EQ(exists(root + "/" + c.name), !c.removed) << c.name;
    // Closed only after the checks, because the held row depends on the open handle; the files
    // could not be removed at exit while it lasted.
    for (HANDLE h : holders)
        CloseHandle(h);
    // A directory that doesn't exist counts as nothing to tidy, not as an error.
    EXPECT_EQ(os_write_dir_tidy(root.c_str(), "missing/scores"), 0);
}

// ---- sockets ------------------------------------------------------------------------------

// A listening loopback socket of the test's own, on a port the system picks.
struct Listener {
    SOCKET s = INVALID_SOCKET;
    // In host byte order, and still 0 if any step of the constructor failed.
    int port = 0;
    Listener() {
        // Winsock has to be started before this call, so the tests call os_sockets_start before
        // they make a Listener.
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        // The address asks for port 0, so the system picks one at bind, and getsockname then reads
        // back which one it was.
        if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(s, 4) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~Listener() { closesocket(s); }
};

// Asks every 5 ms, so 3000 allows 600 checks. Running out of time gives false, the same as a
// connect that failed.
bool connectedWithin(OS_SOCKET sock, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (os_socket_connected(sock))
            return true;
        Sleep(5);
    }
    return false;
}

TEST(OsSockets, BackgroundConnectSendsAndReceivesOverLoopback) {
    ASSERT_EQ(os_sockets_start(), 0);
    ASSERT_EQ(os_sockets_start(), 0);  // once is enough; again is harmless
    OS_ADDRESS address;
    // With the same flag set, the name is turned down and the dotted address is taken.
    EXPECT_FALSE(os_resolve("localhost", 1, true, &address));
    ASSERT_TRUE(os_resolve("127.0.0.1", 0, true, &address));
    Listener listener;
    ASSERT_GT(listener.port, 0);
    address.port = listener.port;

    OS_SOCKET sock = os_socket_open(true);
    ASSERT_NE(sock, OS_SOCKET_NONE);
    EXPECT_EQ(os_socket_connect(sock, &address), 0);  // begun
    EXPECT_TRUE(connectedWithin(sock, 3000));
    SOCKET peer = accept(listener.s, nullptr, nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);

    char buffer[16] = {};
    bool would_block = false;
    // Nothing has been sent yet: -1 together with would_block means "no data so far", which sets
    // it apart from a broken connection.
    EXPECT_EQ(os_socket_recv(sock, buffer, sizeof buffer, false, &would_block), -1);
    EXPECT_TRUE(would_block);
    ASSERT_EQ(send(peer, "ping", 4, 0), 4);
    int got = -1;
    for (int i = 0; i < 300 && got < 0; i++) {
        // Peeking leaves the bytes queued, so the plain receive after the loop gets the same four.
        // The loop allows 300 tries, about 1.5 seconds, for them to arrive.
        got = os_socket_recv(sock, buffer, sizeof buffer, true, &would_block);
        if (got < 0)
            Sleep(5);
    }
    EXPECT_EQ(got, 4);
    EXPECT_EQ(os_socket_recv(sock, buffer, sizeof buffer, false, &would_block), 4);  // the peeked bytes again
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(os_socket_send(sock, "pong", 4), 4);
    char back[8] = {};
    EXPECT_EQ(recv(peer, back, sizeof back, 0), 4);
    closesocket(peer);
    got = -1;
    // The close may take a moment to arrive, and until then the result is -1; 0 is the orderly end
    // of the stream.
    for (int i = 0; i < 300 && got != 0; i++) {
        got = os_socket_recv(sock, buffer, sizeof buffer, false, &would_block);
        if (got != 0)
            Sleep(5);
    }
    EXPECT_EQ(got, 0);  // the peer's end
    os_socket_close(sock);
}

TEST(OsSockets, ARefusedBackgroundConnectNeverCountsAsConnected) {
    ASSERT_EQ(os_sockets_start(), 0);
    OS_ADDRESS address;
    ASSERT_TRUE(os_resolve("127.0.0.1", 0, true, &address));
    {
        // The inner scope closes the listener at once, which leaves a port number that was just in
        // use and that nobody listens on.
        Listener gone;
        address.port = gone.port;
    }
    OS_SOCKET sock = os_socket_open(true);
    ASSERT_NE(sock, OS_SOCKET_NONE);
    // The result isn't checked here; what counts is that the socket never reports itself connected
    // during the polling that follows.
    os_socket_connect(sock, &address);
    EXPECT_FALSE(connectedWithin(sock, 1500));
    os_socket_close(sock);
}

TEST(OsSockets, ABlockingConnectAndItsFailure) {
    ASSERT_EQ(os_sockets_start(), 0);
    OS_ADDRESS address;
    ASSERT_TRUE(os_resolve("127.0.0.1", 0, false, &address));
    Listener listener;
    address.port = listener.port;
    OS_SOCKET sock = os_socket_open(false);
    // No accept is needed: the system completes the connection in the listener's queue, and the
    // blocking call returns after that.
    ASSERT_EQ(os_socket_connect(sock, &address), 0);
    // Nothing is ever sent on this connection, so the receive below would wait without end if the
    // socket still blocked.
    EXPECT_EQ(os_socket_set_non_blocking(sock), 0);
    char buffer[4];
    bool would_block = false;
    EXPECT_EQ(os_socket_recv(sock, buffer, sizeof buffer, false, &would_block), -1);
    EXPECT_TRUE(would_block);
    os_socket_close(sock);
    {
        // The first listener is still open on its own port, so this one gets a different port,
        // which is closed again before the connect.
        Listener gone;
        address.port = gone.port;
    }
    sock = os_socket_open(false);
    EXPECT_EQ(os_socket_connect(sock, &address), -1);
    os_socket_close(sock);
}

}  // namespace

int main(int argc, char **argv) {
    // Comes before runDir and GoogleTest, so the holder process runs no tests and leaves the first
    // process's directory alone. Four arguments are the program, the flag, the root and the lock's
    // name.
    if (argc == 4 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2], argv[3]);
    // Making the directory now ends the program with code 2 before any test starts, if none can be
    // made.
    runDir();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
