// The file layer over real files: the search order, writing modes, word order, line reads,
// whitespace, compressed blocks, listings, directory creation and the program's own path.
// Every test runs in a fresh working directory with the data directory named through
// RIDIDODA_DATA_DIR and the write directory under the fresh XDG_DATA_HOME.
#include "fs_support.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::tempDir;
using testsupport::writeFile;

// The base class supplies the paths write, cwd and data that the tests below build their files in.
// Tests of start-up itself use the plain TEST macro instead, because they must set the environment
// before the file layer starts.
class Files : public testsupport::FileLayerTest {
protected:
    Files() : FileLayerTest("fs-test") {}

    // A handle on a real file in the working directory holding `bytes`.
    KELVO_FILE *fileWith(const std::string &bytes) {
        // The relative name is found in the working directory as long as the write directory has
        // no bytes.bin, since that one is searched first. Each call reuses the name, so a test
        // closes one handle before it asks for the next.
        writeFile(cwd + "/bytes.bin", bytes);
        return kl_file_open("bytes.bin", "rb");
    }
};

TEST_F(Files, StartUpMakesTheWriteDirectoryAndTakesTheNamedDataDirectory) {
    // The name given to the fixture becomes the last part of the write directory's path.
    EXPECT_EQ(write, std::string(std::getenv("XDG_DATA_HOME")) + "/fs-test");
    EXPECT_TRUE(std::filesystem::is_directory(write));
    EXPECT_EQ(std::string(kelvo->fs.data_dir), data);
    EXPECT_STREQ(kelvo->fs.directory_suffix, "fs-test");
    EXPECT_EQ(kelvo->fs.mount, nullptr);
}

TEST(FilesStart, WriteDirectoryParentsAreCreated) {
    // The directories named here are not created by the test, so start-up has to make the whole
    // chain and not just the last level.
    std::string base = tempDir() + "/deep/er/xdg";
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    ASSERT_NE(kl_init_partial("quorvane"), nullptr);
    EXPECT_EQ(std::string(kelvo->fs.write_dir), base + "/quorvane");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/quorvane"));
}

TEST(FilesStart, WithoutXdgTheWriteDirectoryIsUnderHome) {
    std::string home = tempDir() + "/home";
    // The variable must be gone before start-up, or the write directory would be placed under it
    // and HOME would play no part.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    ASSERT_NE(kl_init_partial("quorvane"), nullptr);
    EXPECT_EQ(std::string(kelvo->fs.write_dir), home + "/.local/share/quorvane");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/quorvane"));
}

TEST_F(Files, SearchOrderWriteDirThenWorkingDirThenDataDir) {
    // Each file contains the name of its own location, so the text read back tells which copy was
    // opened. The names cover all three places, then pairs that leave one out, then the data
    // directory alone.
    writeFile(write + "/all.txt", "write");
    writeFile(cwd + "/all.txt", "cwd");
    writeFile(data + "/all.txt", "data");
    writeFile(write + "/wd.txt", "write");
    writeFile(data + "/wd.txt", "data");
    writeFile(cwd + "/cd.txt", "cwd");
    writeFile(data + "/cd.txt", "data");
    writeFile(data + "/sub/d.txt", "data");
    struct Case {
        const char *name, *expected;
    } cases[] = {
        {"all.txt", "write"}, {"wd.txt", "write"}, {"cd.txt", "cwd"}, {"sub/d.txt", "data"}, {"missing.txt", "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(openAndRead(c.name), c.expected) << c.name;
}

TEST_F(Files, ADirectoryIsNoFileAndDoesNotHideTheNextLocation) {
    // On Linux a plain fopen for reading succeeds on a directory and only the read fails. The open
    // therefore has to check what it found and move on to the next location.
    std::filesystem::create_directories(write + "/thing");
    writeFile(data + "/thing", "data");
    EXPECT_EQ(openAndRead("thing"), "data");
    EXPECT_EQ(kl_file_open("", "rb"), nullptr) << "the write directory itself";
}

TEST_F(Files, AbsoluteNamesSkipTheWriteDirectory) {
    std::string abs = tempDir() + "/abs.txt";
    writeFile(abs, "absolute");
    // Without this file a wrongly joined name would simply not exist and the mistake would go
    // unnoticed. With it, joining would read "shadow".
    writeFile(write + abs, "shadow");  // the write dir joined with the absolute name
    EXPECT_EQ(openAndRead(abs.c_str()), "absolute");
    EXPECT_EQ(kl_file_open((tempDir() + "/nowhere.txt").c_str(), "rb"), nullptr);
}

TEST_F(Files, WritingModesUseOnlyTheWriteDirectory) {
    KELVO_FILE *f = kl_file_open("score.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, -1);
    EXPECT_EQ(kl_file_write("abc", 3, f), 3u);
    EXPECT_EQ(kl_file_tell(f), 3);
    kl_file_close(f);
    EXPECT_EQ(readFile(write + "/score.txt"), "abc");
    EXPECT_FALSE(std::filesystem::exists(cwd + "/score.txt"));

    // Append mode must keep the three bytes already there, so two more give "abcde".
    f = kl_file_open("score.txt", "a");
    ASSERT_NE(f, nullptr);
    kl_file_write("de", 2, f);
    kl_file_close(f);
    EXPECT_EQ(readFile(write + "/score.txt"), "abcde");

    // Present in the working and data directories but not in the write directory.
    writeFile(cwd + "/shipped.txt", "cwd");
    writeFile(data + "/shipped.txt", "data");
    // The r+ mode needs an existing file. Falling back to the other locations as reading does
    // would open a shipped file for change, so the open must fail instead.
    EXPECT_EQ(kl_file_open("shipped.txt", "r+"), nullptr);
    EXPECT_EQ(kl_file_open("nodir/new.txt", "wb"), nullptr) << "the write dir has no such subdirectory";
    // The directory now exists where reading would look for it, and the open still has to fail
    // because only the write directory counts.
    std::filesystem::create_directories(cwd + "/nodir");
    EXPECT_EQ(kl_file_open("nodir/new.txt", "wb"), nullptr);
    EXPECT_EQ(readFile(cwd + "/shipped.txt"), "cwd");
}

TEST_F(Files, RenameReplacesAFileOfTheWriteDirectoryWhole) {
    writeFile(write + "/table.txt", "old");
    // This decoy has the same name as the new file. A rename that went by the working directory
    // would move it and leave the real one behind.
    writeFile(cwd + "/table.txt.new", "in the working directory");
    KELVO_FILE *f = kl_file_open("table.txt.new", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kl_file_write("new", 3, f), 3u);
    EXPECT_EQ(kl_file_flush(f), 0);
    EXPECT_EQ(readFile(write + "/table.txt.new"), "new") << "flushed bytes are in the file before the close";
    kl_file_close(f);
    // The bytes are written and the handle closed before the rename, so table.txt holds either the
    // whole old text or the whole new one.
    EXPECT_EQ(kl_file_rename("table.txt.new", "table.txt"), 0);
    EXPECT_EQ(readFile(write + "/table.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(write + "/table.txt.new"));
    EXPECT_EQ(readFile(cwd + "/table.txt.new"), "in the working directory") << "only the write dir is touched";

    // A rename that fails must leave the target alone, which the next line checks. Null, empty and
    // overlong names are refused with the same -1.
    EXPECT_EQ(kl_file_rename("missing.txt", "table.txt"), -1);
    EXPECT_EQ(readFile(write + "/table.txt"), "new");
    EXPECT_EQ(kl_file_rename(nullptr, "table.txt"), -1);
    EXPECT_EQ(kl_file_rename("table.txt", ""), -1);
    EXPECT_EQ(kl_file_rename("table.txt", std::string(3000, 'n').c_str()), -1);
    EXPECT_EQ(kl_file_flush(nullptr), -1);
}

// A write-dir name is relative and never climbs out: no leading '/', no ".." component.
// Writing modes, rename (both names) and directory creation refuse anything else, so no
// name the program is given can replace a file outside the write directory.
TEST_F(Files, WriteDirNamesCannotLeaveTheWriteDirectory) {
    const std::string outside = tempDir() + "/xdg/outside.txt";  // the write dir's parent
    const std::string absolute = tempDir() + "/absolute.txt";
    // The names sub/.. and sub/../x.txt would end up inside the write directory once resolved.
    // They are refused all the same, because the rule looks at the components of a name and not at
    // where it leads.
    const char *const escaping[] = {
        "../outside.txt", "sub/../../outside.txt", "./../outside.txt", "..", "sub/..", "sub/../x.txt", absolute.c_str(),
    };
    // The names that pass through sub need it to exist. Otherwise they would fail for want of a
    // directory and the refusal would not be tested.
    std::filesystem::create_directories(write + "/sub");
    for (const char *mode : {"wb", "w", "a", "ab", "r+", "rb+", "w+"}) {
        for (const char *name : escaping) {
            SCOPED_TRACE(std::string(mode) + " " + name);
            // Both files are written afresh in each round, so damage done by one mode and name
            // shows in that very round.
            writeFile(outside, "keep");
            writeFile(absolute, "keep");
            KELVO_FILE *f = kl_file_open(name, mode);
            EXPECT_EQ(f, nullptr);
            // The handle is null when the check above holds, and closing null is allowed. If an
            // open did succeed, this still releases it.
            kl_file_close(f);
            EXPECT_EQ(readFile(outside), "keep");
            EXPECT_EQ(readFile(absolute), "keep");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(write + "/sub/x.txt"));

    writeFile(write + "/mine.txt", "mine");
    for (const char *name : escaping) {
        SCOPED_TRACE(name);
        writeFile(outside, "keep");
        writeFile(absolute, "keep");
        // Each name is tried as the target and then as the source. mine.txt must survive the first
        // and taken.txt must not appear from the second.
        EXPECT_EQ(kl_file_rename("mine.txt", name), -1);
        EXPECT_EQ(kl_file_rename(name, "taken.txt"), -1);
        EXPECT_EQ(readFile(outside), "keep");
        EXPECT_EQ(readFile(absolute), "keep");
        EXPECT_EQ(readFile(write + "/mine.txt"), "mine");
        EXPECT_FALSE(std::filesystem::exists(write + "/taken.txt"));
    }

    // The call returns no result, so only the file system can show that nothing was made.
    kl_directory_create("../made");
    kl_directory_create((tempDir() + "/made").c_str());
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/xdg/made"));
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/made"));
}

TEST_F(Files, DotsInsideANameAreNoClimb) {
    // Only a component that is exactly two dots climbs. Longer runs of dots, dots at either end of
    // a name and a single-dot component are ordinary and must work for writing.
    for (const char *name : {"..hidden", "a..b.txt", "...", "sub/./x.txt", "trail.."}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(write + "/sub");
        KELVO_FILE *f = kl_file_open(name, "wb");
        ASSERT_NE(f, nullptr);
        kl_file_write("ok", 2, f);
        kl_file_close(f);
        EXPECT_EQ(readFile(write + "/" + name), "ok");
        // Renaming there and back uses each name as source and as target, and frees renamed.txt
        // for the next round.
        EXPECT_EQ(kl_file_rename(name, "renamed.txt"), 0);
        EXPECT_EQ(kl_file_rename("renamed.txt", name), 0);
    }
    kl_directory_create("..dots");
    EXPECT_TRUE(std::filesystem::is_directory(write + "/..dots"));
}

TEST_F(Files, ReadingStillFollowsDotsAndAbsoluteNames) {
    writeFile(data + "/up.txt", "up");
    // The working and data directories share a parent, so the climb from the first reaches the
    // second. The ban on climbing binds writing only.
    EXPECT_EQ(openAndRead("../data/up.txt"), "up") << "relative to the working directory";
    EXPECT_EQ(openAndRead((data + "/up.txt").c_str()), "up");
}

TEST_F(Files, ReplaceWritesAWholeNewFileOrLeavesTheOldOne) {
    // Lists the names in the write directory. Comparing the sets before and after a replace
    // reveals a temporary file left behind, whatever it is called.
    auto entries = [this] {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(write))
            names.insert(e.path().filename().string());
        return names;
    };
    const std::set<std::string> before = entries();
    EXPECT_EQ(kl_file_replace("saved.txt", "first", 5), 0);
    EXPECT_EQ(readFile(write + "/saved.txt"), "first");
    EXPECT_EQ(kl_file_replace("saved.txt", "second", 6), 0);
    EXPECT_EQ(readFile(write + "/saved.txt"), "second");
    // Null bytes with length 0 are valid and make an empty file. Null with length 1, further down,
    // is refused.
    EXPECT_EQ(kl_file_replace("saved.txt", nullptr, 0), 0);
    EXPECT_EQ(readFile(write + "/saved.txt"), "");
    std::set<std::string> after = before;
    after.insert("saved.txt");
    EXPECT_EQ(entries(), after) << "nothing but the file itself is left";

    // A directory in the way cannot be replaced: it stays, and the new bytes go.
    std::filesystem::create_directories(write + "/taken/inside");
    EXPECT_EQ(kl_file_replace("taken", "x", 1), -1);
    EXPECT_TRUE(std::filesystem::is_directory(write + "/taken/inside"));
    // The directory was made by the test, so it joins the expected set. Any further name would be
    // a leftover of the failed replace.
    after.insert("taken");
    EXPECT_EQ(entries(), after);

    writeFile(tempDir() + "/xdg/outside.txt", "keep");
    for (const char *name : {"../outside.txt", "", "no/such/dir.txt"})
        EXPECT_EQ(kl_file_replace(name, "x", 1), -1) << name;
    EXPECT_EQ(kl_file_replace(nullptr, "x", 1), -1);
    EXPECT_EQ(kl_file_replace("saved.txt", nullptr, 1), -1);
    // The last refused name is absolute and points at the same outside file as the climbing one,
    // which must still say "keep" afterwards.
    EXPECT_EQ(kl_file_replace((tempDir() + "/xdg/outside.txt").c_str(), "x", 1), -1);
    EXPECT_EQ(readFile(tempDir() + "/xdg/outside.txt"), "keep");
    EXPECT_EQ(entries(), after);
}

// Settings live in their own per-user directory, made only when first written, replaced as
// durably as write-dir files, and read whole with a cap.
TEST_F(Files, SettingsLiveInTheConfigDirectoryAndAreReadWhole) {
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/fs-test";
    // The 99 shows that a failed read also writes the length: it has to be 0 afterwards.
    size_t len = 99;
    EXPECT_EQ(kl_config_read("settings", &len), nullptr) << "nothing yet";
    EXPECT_EQ(len, 0u);
    EXPECT_FALSE(std::filesystem::exists(config)) << "reading makes nothing";

    ASSERT_EQ(kl_config_replace("settings", "volume = 64\n", 12), 0);
    EXPECT_EQ(readFile(config + "/settings"), "volume = 64\n");
    // The zero byte in the middle proves that the stored size comes from the length argument. A
    // copy that stopped at the terminator would keep one byte of the three.
    ASSERT_EQ(kl_config_replace("settings", "a\0b", 3), 0);
    char *bytes = kl_config_read("settings", &len);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, len), std::string("a\0b", 3));
    // The buffer holds one zero byte beyond len, so plain text can be used as a C string. The
    // caller frees it.
    EXPECT_EQ(bytes[len], '\0');
    std::free(bytes);
    // The distance from the iterator to its end is the number of entries. This must come before
    // the directory, the FIFO and the large files below are put there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config), {}), 1) << "no leftovers";
    EXPECT_FALSE(std::filesystem::exists(write + "/settings")) << "not in the write directory";

    // Bad names, and files that are not settings files, give nothing and change nothing.
    writeFile(tempDir() + "/xdg-config/outside", "keep");
    for (const char *name : {"../outside", "", "/etc/hostname"}) {
        EXPECT_EQ(kl_config_replace(name, "x", 1), -1) << name;
        // The length pointer may be null when the caller does not want the size.
        EXPECT_EQ(kl_config_read(name, nullptr), nullptr) << name;
    }
    EXPECT_EQ(readFile(tempDir() + "/xdg-config/outside"), "keep");
    std::filesystem::create_directories(config + "/a_directory");
    EXPECT_EQ(kl_config_read("a_directory", nullptr), nullptr);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // careless open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((config + "/a_fifo").c_str(), 0600), 0);
    EXPECT_EQ(kl_config_read("a_fifo", nullptr), nullptr) << "a FIFO neither blocks nor reads";
    // The cap is 1048576 bytes. This file has one more and is refused whole, while the next has
    // exactly that many and is read.
    writeFile(config + "/huge", std::string((1u << 20) + 1, 'x'));
    EXPECT_EQ(kl_config_read("huge", &len), nullptr) << "over 1 MiB";
    writeFile(config + "/just_fits", std::string(1u << 20, 'x'));
    bytes = kl_config_read("just_fits", &len);
    EXPECT_EQ(len, 1u << 20);
    std::free(bytes);
}

TEST_F(Files, LockIsHeldUntilItIsLetGo) {
    int lock = kl_file_lock("game.lock");
    ASSERT_GE(lock, 0);
    // A flock lock belongs to the open file, not to the process, so a second open in this same
    // process counts as another holder.
    int other = open((write + "/game.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes a refused lock return at once. Without it the test would wait for a lock that
    // it holds itself.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "another holder must wait";
    // The descriptor closes on exec. A started program that inherited it would keep the lock alive
    // after this process let go.
    EXPECT_TRUE(fcntl(lock, F_GETFD) & FD_CLOEXEC);
    kl_file_unlock(lock);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    // Letting go of -1 is harmless, so the result of a failed lock may be passed on unchecked.
    kl_file_unlock(-1);

    for (const char *name : {"../game.lock", "", "/tmp/game.lock"})
        EXPECT_EQ(kl_file_lock(name), -1) << name;
    EXPECT_EQ(kl_file_lock(nullptr), -1);
    // The link points at a file that does not exist. Following it would create that file outside
    // the write directory, which the last check rules out.
    std::filesystem::create_symlink(tempDir() + "/elsewhere.lock", write + "/linked.lock");
    EXPECT_EQ(kl_file_lock("linked.lock"), -1) << "a link is not followed";
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/elsewhere.lock"));
}

TEST_F(Files, WriteHandleEndIsTheStreamsIndicator) {
    writeFile(write + "/rw.txt", "xy");
    KELVO_FILE *f = kl_file_open("rw.txt", "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, -1);
    char buf[8];
    // A handle opened for writing has no size to compare with, so the end shows only after a read
    // has come up short. Here eight bytes are asked for and two are there.
    EXPECT_EQ(kl_file_eof(f), 0);
    EXPECT_EQ(kl_file_read(buf, 8, f), 2u);
    EXPECT_NE(kl_file_eof(f), 0);
    kl_file_close(f);
}

TEST_F(Files, WordsAreBigEndianOnAnyHost) {
    KELVO_FILE *f = fileWith(std::string("\x00\x00\x01\x02", 4));
    // The bytes 01 02 at the end make 1 * 256 + 2 = 258. The explicit length of the string is
    // needed because it starts with zero bytes.
    unsigned int word = 0;
    EXPECT_EQ(kl_file_read_ints(&word, 1, f), 1u);
    EXPECT_EQ(word, 258u);
    kl_file_close(f);

    f = kl_file_open("ints.bin", "wb");
    unsigned int words[2] = {258, 0x01020304};
    EXPECT_EQ(kl_file_write_ints(words, 2, f), 2u);
    // On a little-endian host the bytes must be swapped before they are written. That has to
    // happen on a copy, or the caller's array would come back reversed.
    EXPECT_EQ(words[0], 258u) << "the caller's words are left as they were";
    EXPECT_EQ(words[1], 0x01020304u);
    kl_file_close(f);
    EXPECT_EQ(readFile(write + "/ints.bin"), std::string("\x00\x00\x01\x02\x01\x02\x03\x04", 8));

    // Three words asked, ten bytes left: two whole words.
    f = fileWith(std::string("\x00\x00\x00\x01\x00\x00\x00\x02\xAA\xBB", 10));
    unsigned int three[3] = {0, 0, 0};
    EXPECT_EQ(kl_file_read_ints(three, 3, f), 2u);
    EXPECT_EQ(three[0], 1u);
    EXPECT_EQ(three[1], 2u);
    // The position moves past the two odd bytes as well, so they are used up although they fill no
    // word.
    EXPECT_EQ(kl_file_tell(f), 10);
    kl_file_close(f);
}

TEST_F(Files, LineReads) {
    struct Case {
        std::string bytes;
        size_t n;
        std::string line;
    } cases[] = {
        {"abc\nrest", 4, "abc"},
        {"abc", 3, "abc"},
        {"abc\r\nrest", 5, "abc\r"},
        {"\n", 1, ""},
    };
    // The count includes the newline while the text does not: "abc\nrest" gives 4 and "abc". An
    // empty line therefore counts 1, which keeps it apart from the 0 at the end of the file. A
    // carriage return stays in the text.
    for (const Case &c : cases) {
        KELVO_FILE *f = fileWith(c.bytes);
        char buf[64];
        // Filling the buffer with a visible letter makes a missing terminator show up as extra
        // text.
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(kl_file_getln(buf, sizeof buf, f), c.n) << c.bytes;
        EXPECT_EQ(std::string(buf), c.line) << c.bytes;
        EXPECT_EQ(kl_file_tell(f), static_cast<long long>(c.n));
        kl_file_close(f);
    }

    KELVO_FILE *f = fileWith("one\ntwo");
    char buf[64];
    // Unlike kl_file_getln, kl_file_gets leaves the newline in the buffer. Both count it.
    EXPECT_EQ(kl_file_gets(buf, sizeof buf, f), 4u);
    EXPECT_STREQ(buf, "one\n");
    EXPECT_EQ(kl_file_getln(buf, sizeof buf, f), 3u);
    EXPECT_EQ(kl_file_getln(buf, sizeof buf, f), 0u) << "at the end nothing is read";
    EXPECT_EQ(kl_file_tell(f), 7);
    kl_file_close(f);

    // A buffer of 4 holds three bytes and the terminator; the rest of the line follows.
    f = fileWith("abcdef\n");
    EXPECT_EQ(kl_file_gets(buf, 4, f), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(kl_file_gets(buf, sizeof buf, f), 4u);
    EXPECT_STREQ(buf, "def\n");
    kl_file_close(f);
}

TEST_F(Files, LineWithAZeroByteKeepsThePositionWithTheStream) {
    KELVO_FILE *f = fileWith(std::string("a\0b\nc", 5));
    char buf[16];
    // Measuring the buffer with strlen would give 1, but four bytes left the file. A handle that
    // trusted strlen would be three bytes behind its stream, and the next read would not give 'c'.
    EXPECT_EQ(kl_file_gets(buf, sizeof buf, f), 4u);
    EXPECT_EQ(kl_file_tell(f), 4);
    EXPECT_EQ(kl_file_read(buf, 1, f), 1u);
    EXPECT_EQ(buf[0], 'c');
    kl_file_close(f);
}

TEST_F(Files, WhitespaceSkip) {
    KELVO_FILE *f = fileWith(" \t x");
    // The skip has to look at the first byte that is not blank in order to stop, yet must leave it
    // unread. The x is therefore the next byte.
    kl_file_whitespace_skip(f);
    char c = 0;
    EXPECT_EQ(kl_file_read(&c, 1, f), 1u);
    EXPECT_EQ(c, 'x');
    kl_file_whitespace_skip(f);  // at the end: stays there
    EXPECT_EQ(kl_file_tell(f), 4);
    kl_file_close(f);

    f = fileWith("y  ");
    kl_file_whitespace_skip(f);
    EXPECT_EQ(kl_file_tell(f), 0) << "nothing to skip";
    // Starting after the y leaves two blanks up to the end, so the skip must stop at position 3 by
    // running out of bytes.
    kl_file_seek(f, 1, SEEK_SET);
    kl_file_whitespace_skip(f);
    EXPECT_EQ(kl_file_tell(f), 3) << "trailing blanks are all skipped";
    EXPECT_NE(kl_file_eof(f), 0);
    kl_file_close(f);
}

TEST_F(Files, SeekTellAndEndOnARealFile) {
    KELVO_FILE *f = fileWith("0123456789");
    EXPECT_EQ(f->size, 10);
    EXPECT_EQ(fsFileSeek(f, 0, SEEK_END), 0);
    EXPECT_EQ(kl_file_tell(f), 10);
    // A handle with a known size is at its end as soon as the position equals it, without a failed
    // read first. The seek back by three then clears the condition and lands on 7.
    EXPECT_NE(kl_file_eof(f), 0);
    EXPECT_EQ(fsFileSeek(f, -3, SEEK_CUR), 0);
    EXPECT_EQ(kl_file_eof(f), 0);
    char c;
    kl_file_read(&c, 1, f);
    EXPECT_EQ(c, '7');
    // Position 10 was allowed above, but 11 lies past the end. The C library's own seek would
    // accept it, so the range is checked beforehand.
    EXPECT_EQ(fsFileSeek(f, 11, SEEK_SET), -1);
    EXPECT_EQ(fsFileSeek(f, -1, SEEK_SET), -1);
    EXPECT_EQ(fsFileSeek(f, 0, 7), -1) << "unknown mode";
    // The read of '7' moved the position to 8, and the next byte read must be '8' to show that the
    // stream did not move either.
    EXPECT_EQ(kl_file_tell(f), 8) << "refused seeks change nothing";
    kl_file_read(&c, 1, f);
    EXPECT_EQ(c, '8');
    kl_file_close(f);
}

TEST_F(Files, NullHandles) {
    char buf[4];
    // Reads and writes on a null handle report 0 items and the compressed calls report -1. Seeking
    // reports 0, just as a successful seek does, so its result does not reveal a missing handle.
    EXPECT_EQ(kl_file_read(buf, 4, nullptr), 0u);
    EXPECT_EQ(kl_file_read_ints(buf, 1, nullptr), 0u);
    EXPECT_EQ(kl_file_write(buf, 4, nullptr), 0u);
    EXPECT_EQ(kl_file_write_ints(buf, 1, nullptr), 0u);
    EXPECT_EQ(kl_file_gets(buf, 4, nullptr), 0u);
    EXPECT_EQ(kl_file_getln(buf, 4, nullptr), 0u);
    EXPECT_EQ(kl_file_tell(nullptr), 0);
    EXPECT_EQ(fsFileSeek(nullptr, 5, SEEK_SET), 0);
    EXPECT_EQ(kl_file_read_compressed(nullptr, buf, 4), -1);
    EXPECT_EQ(kl_file_write_compressed(nullptr, buf, 4), -1);
    EXPECT_EQ(kl_file_close(nullptr), nullptr);
    kl_file_whitespace_skip(nullptr);
    EXPECT_EQ(kl_file_open(nullptr, "rb"), nullptr);
}

TEST_F(Files, OverlongNamesAreRefused) {
    std::string name(2100, 'a');
    EXPECT_EQ(kl_file_open(name.c_str(), "rb"), nullptr);
    EXPECT_EQ(kl_file_open(name.c_str(), "wb"), nullptr);
}

// A fixed seed gives the same bytes on every run. Random bytes hardly compress, so their
// compressed block is about as long as the data.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(rng());
    return s;
}

// Writes `blocks` as compressed blocks, each followed by `between`, into the write dir.
void writeBlocks(const char *name, const std::vector<std::string> &blocks, const std::string &between) {
    KELVO_FILE *f = kl_file_open(name, "wb");
    // A fatal assertion leaves only this function and the calling test carries on. It also
    // requires the function to return void.
    ASSERT_NE(f, nullptr);
    for (const std::string &b : blocks) {
        ASSERT_EQ(kl_file_write_compressed(f, b.data(), static_cast<int>(b.size())), 0);
        kl_file_write(between.data(), between.size(), f);
    }
    kl_file_close(f);
}

TEST_F(Files, CompressedBlocksFollowedByMoreData) {
    // Mostly one repeated letter, so it shrinks far, while the noise below does not. With the
    // empty third block they cover very different ratios of input to output.
    std::string text(5000, 'q');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = static_cast<char>('a' + i % 26);
    std::string noise = randomBytes(30000, 1);
    writeBlocks("blocks.bin", {text, noise, ""}, "|");

    // The bytes on disk are plain bzip2 streams.
    std::string raw = readFile(write + "/blocks.bin");
    ASSERT_GE(raw.size(), 4u);
    // This is the bzip2 signature followed by the block size digit, where 9 stands for the largest
    // blocks.
    EXPECT_EQ(raw.substr(0, 4), "BZh9");

    KELVO_FILE *f = kl_file_open("blocks.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<char> out(40000);
    char c = 0;
    ASSERT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(out.size())), 0) << "an upper bound will do";
    EXPECT_EQ(std::string(out.data(), text.size()), text);
    EXPECT_EQ(kl_file_read(&c, 1, f), 1u);
    EXPECT_EQ(c, '|') << "the handle stands right after the block";
    // In a bzip2 stream the end mark follows the last data. With the output already full the
    // reader must still take in that mark, or the handle would stop short of the separator.
    ASSERT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(noise.size())), 0) << "exactly the size";
    EXPECT_EQ(std::string(out.data(), noise.size()), noise);
    EXPECT_EQ(kl_file_read(&c, 1, f), 1u);
    EXPECT_EQ(c, '|');
    // An empty block is still a complete stream with a header and an end mark. It is read with no
    // output space and must be consumed entirely.
    EXPECT_EQ(kl_file_read_compressed(f, out.data(), 0), 0) << "an empty block";
    EXPECT_EQ(kl_file_read(&c, 1, f), 1u);
    EXPECT_EQ(c, '|');
    EXPECT_NE(kl_file_eof(f), 0);
    kl_file_close(f);
}

TEST_F(Files, CompressedBlockOneByteTooSmallFails) {
    std::string text = randomBytes(1000, 2);
    writeBlocks("one.bin", {text}, "after");
    KELVO_FILE *f = kl_file_open("one.bin", "rb");
    std::vector<char> out(text.size());
    // The buffer is declared as 999 bytes for a block of 1000. Since the failure puts the position
    // back to 0, the same handle can read the block again with the right size.
    EXPECT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(text.size()) - 1), -1);
    EXPECT_EQ(kl_file_tell(f), 0) << "a failed block leaves the position where it was";
    ASSERT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(std::string(out.data(), out.size()), text);
    char tail[5];
    EXPECT_EQ(kl_file_read(tail, 5, f), 5u);
    EXPECT_EQ(std::string(tail, 5), "after");
    kl_file_close(f);
}

TEST_F(Files, CompressedBlockOfExactSizeAcrossInputChunks) {
    // Incompressible blocks of many sizes put the end of the stream at every distance from
    // the reader's input chunks; each must still be read with exactly its own size.
    for (size_t n = 4900; n < 5100; n += 13) {
        std::string bytes = randomBytes(n, static_cast<unsigned>(n));
        writeBlocks("exact.bin", {bytes}, "!");
        KELVO_FILE *f = kl_file_open("exact.bin", "rb");
        std::vector<char> out(n);
        ASSERT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(n)), 0) << n;
        EXPECT_EQ(std::string(out.data(), n), bytes);
        char c = 0;
        // The reader takes compressed input in chunks and may have read beyond the block. Getting
        // the mark here proves that the surplus was given back.
        EXPECT_EQ(kl_file_read(&c, 1, f), 1u);
        EXPECT_EQ(c, '!');
        kl_file_close(f);
    }
}

TEST_F(Files, DamagedAndCutShortBlocksFail) {
    std::string text = randomBytes(3000, 3);
    writeBlocks("whole.bin", {text}, "");
    std::string raw = readFile(write + "/whole.bin");
    std::vector<char> out(4000);
    // The damaged entry overwrites bytes 100 to 149 with zeros and keeps the length, so it can
    // fail only by its content. The empty file is an error, unlike an empty block, because it has
    // no stream at all.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut short", raw.substr(0, raw.size() - 10)},
        {"header only", raw.substr(0, 4)},
        {"empty", ""},
        {"not bzip2", std::string(200, 'x')},
        {"damaged", raw.substr(0, 100) + std::string(50, '\0') + raw.substr(150)},
    };
    for (const Case &c : cases) {
        KELVO_FILE *f = fileWith(c.bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(kl_file_read_compressed(f, out.data(), static_cast<int>(out.size())), -1) << c.what;
        // Whatever was read before the fault was found, the handle must be back at the start.
        EXPECT_EQ(kl_file_tell(f), 0) << c.what;
        kl_file_close(f);
    }
}

// The four flags of a listing entry share one word, directory in the lowest bit.
unsigned int flagWord(const KELVO_DIR_LIST *e) {
    unsigned int word = 0;
    // Bit-fields have no address, so the word is copied from the bytes right after the fname
    // pointer. This relies on the flags following that member directly, with no other field
    // between.
    std::memcpy(&word, reinterpret_cast<const char *>(e) + offsetof(KELVO_DIR_LIST, fname) + sizeof(char *),
                sizeof word);
    // The mask drops the unused bits of the word, which carry no meaning.
    return word & 0xF;
}

TEST_F(Files, ListingFlagLayout) {
    // The entry is cleared before each flag is set, so exactly one bit can appear. The numbers 1,
    // 2, 4 and 8 are the ones the listing test below compares with.
    KELVO_DIR_LIST e{};
    e.directory = 1;
    EXPECT_EQ(flagWord(&e), 0x1u);
    e = KELVO_DIR_LIST{};
    e.file = 1;
    EXPECT_EQ(flagWord(&e), 0x2u);
    e = KELVO_DIR_LIST{};
    e.writeable = 1;
    EXPECT_EQ(flagWord(&e), 0x4u);
    e = KELVO_DIR_LIST{};
    e.in_file_image = 1;
    EXPECT_EQ(flagWord(&e), 0x8u);
}

TEST_F(Files, ListingRealDirectories) {
    // One entry set per location, with different names, so each name in a result tells where it
    // came from.
    writeFile(data + "/lv/a.map", "a");
    std::filesystem::create_directories(data + "/lv/sub");
    writeFile(cwd + "/lv/b.map", "b");
    writeFile(write + "/lv/c.map", "c");

    struct Seen {
        std::string name;
        unsigned int flags;
    };
    // The names are copied into strings before the list is freed, so the returned vector holds
    // nothing that points into it.
    auto list = [](unsigned int type, unsigned int *n) {
        std::vector<Seen> seen;
        void *head = kl_file_list("lv", type, n);
        for (auto *e = static_cast<KELVO_DIR_LIST *>(head); e; e = e->next)
            seen.push_back({e->fname, flagWord(e)});
        kl_file_list_free(head);
        return seen;
    };
    unsigned int n = 99;
    // Type bit 0x1 asks for the data and working directories, and bit 0x2 below asks for the write
    // directory.
    std::vector<Seen> ro = list(0x1, &n);
    EXPECT_EQ(n, ro.size());
    std::multiset<std::string> names;
    for (const Seen &s : ro) {
        names.insert(s.name);
        // The comparison is with the whole flag word, so it also proves that these entries are not
        // marked writeable.
        if (s.name == "sub" || s.name == "." || s.name == "..")
            EXPECT_EQ(s.flags, 0x1u) << s.name;
        else
            EXPECT_EQ(s.flags, 0x2u) << s.name;
    }
    // A multiset is needed because each location contributes its own "." and "..". The data
    // directory gives four names and the working directory three.
    EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "a.map", "sub", ".", "..", "b.map"}));

    std::vector<Seen> rw = list(0x2, &n);
    EXPECT_EQ(n, rw.size());
    names.clear();
    for (const Seen &s : rw) {
        names.insert(s.name);
        EXPECT_TRUE(s.flags & 0x4u) << s.name;
    }
    EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "c.map"}));

    // Both bits together give the seven entries from above plus the three of the write directory.
    EXPECT_EQ(list(0x3, &n).size(), 10u);
    EXPECT_EQ(n, 10u);
    EXPECT_TRUE(list(0x0, &n).empty()) << "no images mounted, no real locations asked";
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(list(0x1, nullptr).size() > 0);
}

TEST_F(Files, ListingOfMissingOrOverlongPathsIsEmpty) {
    // The 7 must be replaced by 0, so a caller can rely on the count even when there is no list.
    unsigned int n = 7;
    EXPECT_EQ(kl_file_list("no/such/dir", 0x3, &n), nullptr);
    EXPECT_EQ(n, 0u);
    std::string longer(300, 'd');
    EXPECT_EQ(kl_file_list(longer.c_str(), 0x3, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST_F(Files, DirectoryCreateMakesOneLevelInTheWriteDirectory) {
    kl_directory_create("saves");
    EXPECT_TRUE(std::filesystem::is_directory(write + "/saves"));
    // Opening for writing does not make directories, so this succeeds only because the call above
    // did.
    KELVO_FILE *f = kl_file_open("saves/one.txt", "wb");
    ASSERT_NE(f, nullptr);
    kl_file_close(f);
    kl_directory_create("a/b");  // one level only: a does not exist
    EXPECT_FALSE(std::filesystem::exists(write + "/a"));
    kl_directory_create(std::string(300, 'n').c_str());  // too long: nothing
}

TEST_F(Files, ExecPathIsTheRunningProgram) {
    char *path = kl_fs_exec_path();
    ASSERT_NE(path, nullptr);
    // On Linux /proc/self/exe is a link to the running program. Resolving it gives the real path,
    // which the call must return without links. The caller frees the string.
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    std::free(path);
}

TEST_F(Files, RealFileOfARealFileIsTheSameHandle) {
    writeFile(data + "/plain.txt", "plain");
    KELVO_FILE *f = fsGetRealFile("plain.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->offset, 0);
    EXPECT_EQ(f->temporary, 0);
    // The handle is the one for the file in the data directory itself, not for a copy. That is why
    // the offset and the temporary mark are both 0.
    EXPECT_EQ(std::string(f->file), data + "/plain.txt");
    EXPECT_EQ(readAll(f), "plain");
    kl_file_close(f);
    // Closing a handle marked temporary 0 must leave its file on disk.
    EXPECT_TRUE(std::filesystem::exists(data + "/plain.txt"));
    EXPECT_EQ(fsGetRealFile("missing.txt"), nullptr);
}

// A whole read takes a handle from where it stands to the end of its range, and a rest of
// exactly `max` bytes is the most it takes. A handle opened for writing has no known size, so
// its rest is read in growing pieces (the first of 4096 bytes) against the same cap.
TEST_F(Files, WholeReadsTakeTheRestUpToTheirCap) {
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>(i * 13 + 1);
    writeFile(cwd + "/whole.bin", bytes);
    // The + makes this write handle readable too. It holds the same bytes as the sized one, so one
    // table can check both ways of reading.
    KELVO_FILE *unsized = kl_file_open("unsized.bin", "w+b");
    ASSERT_NE(unsized, nullptr);
    ASSERT_EQ(unsized->size, -1);
    ASSERT_EQ(kl_file_write(bytes.data(), bytes.size(), unsized), bytes.size());
    KELVO_FILE *sized = kl_file_open("whole.bin", "rb");
    ASSERT_NE(sized, nullptr);
    struct Case {
        long long from;
        size_t max;
        bool taken;
    };
    // From 4990 ten bytes remain, so a cap of 10 takes them and 9 refuses. From 5000 nothing
    // remains and the result is still a buffer, of length 0. From 904 the rest is 4096, exactly
    // the first piece of an unsized read. SIZE_MAX is there because adding to such a cap would
    // overflow.
    const Case cases[] = {
        {0, 5000, true},  {0, 4999, false}, {0, 10, false},  {0, SIZE_MAX, true},
        {4990, 10, true}, {4990, 9, false}, {5000, 0, true}, {904, 4096, true},
    };
    for (KELVO_FILE *f : {sized, unsized}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "size " << f->size << " from " << c.from << " max " << c.max);
            // Each read moves the position, so each row sets its own. For the unsized handle the
            // first seek also provides the step C requires between writing and reading.
            ASSERT_EQ(fsFileSeek(f, c.from, SEEK_SET), 0);
            size_t len = 99;
            char *got = static_cast<char *>(fsFileReadRest(f, c.max, &len));
            EXPECT_EQ(got != nullptr, c.taken);
            EXPECT_EQ(got ? std::string(got, len) : std::string(), c.taken ? bytes.substr(c.from) : std::string());
            // A rest over the cap is refused whole, with null and length 0, and never shortened to
            // fit.
            EXPECT_EQ(len, c.taken ? bytes.size() - c.from : 0u);
            std::free(got);
        }
    }
    kl_file_close(sized);
    kl_file_close(unsized);

    size_t len = 99;
    void *whole = fsFileReadAll("whole.bin", 5000, &len);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(whole), len), bytes);
    std::free(whole);
    // The same cap rule holds when reading by name: the file has 5000 bytes, so 4999 gives
    // nothing.
    EXPECT_EQ(fsFileReadAll("whole.bin", 4999, &len), nullptr);
    EXPECT_EQ(fsFileReadAll("missing.bin", 5000, &len), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(fsFileReadRest(nullptr, 5000, &len), nullptr);
}

}  // namespace
