// The image tool against the file layer: what klpack packs or appends, the library mounts
// and reads back byte for byte; a program carrying an appended image mounts itself. Every
// tool that writes a file (klpack, stzc, tmx2klmz) replaces its output only when it succeeds.
#include "kelvo.h"
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::buildDir;
using testsupport::readFile;
using testsupport::tempDir;
using testsupport::writeFile;

// The tool sits in tools/ of the build tree, beside tests/ where this program is built.
std::string tool() {
    // Worked out once and kept, so later calls give the same path even after the working directory
    // has changed. Without the variable, a program at /b/tests/klpack_test gives /b/tools/klpack.
    static const std::string path = [] {
        if (std::getenv("RIDIDODA_BUILD_DIR"))
            return buildDir() + "/tools/klpack";
        return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools/klpack").string();
    }();
    return path;
}

// Runs the tool with the arguments; what it printed goes to <tempDir>/out.txt.
int run(std::vector<std::string> args) {
    // Returns the exit status. Each run overwrites out.txt, so a test must read it before the next
    // one.
    args.insert(args.begin(), tool());
    testsupport::RunResult r = testsupport::run(args, true);
    writeFile(tempDir() + "/out.txt", r.output);
    return r.status;
}

// Repeatable test bytes. The i >> 8 term shifts the pattern from one 256-byte stretch to the next,
// so a misplaced stretch shows: with seed 1, byte 0 is 17 and byte 256 is 18.
std::string binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return s;
}

class Klpack : public testing::Test {
protected:
    std::string src;
    // Member names with their contents. The set covers nested directories, binary data of more
    // than 64 KiB and a file of no bytes.
    std::map<std::string, std::string> files = {
        {"models.stz", "model table"},
        {"gfx/tiles.png", binary(70000, 1)},
        {"gfx/font/univox.ttf", binary(3000, 2)},
        {"empty.txt", ""},
    };

    void SetUp() override {
        tool();  // before the working directory changes
        src = tempDir() + "/src";
        for (const auto &[name, bytes] : files)
            writeFile(src + "/" + name, bytes);
        // Points the library at a directory that is not there, before it is initialised. The
        // sources lie in src, not in the working directory, so a member that can be read comes
        // from the mounted image.
        setenv("RIDIDODA_DATA_DIR", (tempDir() + "/nodata").c_str(), 1);
        ASSERT_EQ(chdir(tempDir().c_str()), 0);
        ASSERT_NE(kl_init_partial("klpack-test"), nullptr);
    }

    static std::string readMember(const std::string &name) {
        KELVO_FILE *f = kl_file_open(name.c_str(), "rb");
        if (!f)
            return "<none>";
        std::string out(static_cast<size_t>(f->size), '\0');
        size_t n = kl_file_read(out.data(), out.size(), f);
        kl_file_close(f);
        return n == out.size() ? out : "<short>";
    }

    void expectAllMembers() {
        for (const auto &[name, bytes] : files)
            EXPECT_EQ(readMember(name), bytes) << name;
    }
};

TEST_F(Klpack, PackedFilesReadBackByteForByte) {
    std::string image = tempDir() + "/data.img";
    ASSERT_EQ(run({"pack", image, "-C", src, "models.stz", "gfx", "empty.txt"}), 0) << readFile(tempDir() + "/out.txt");
    ASSERT_EQ(kl_fs_mount(image.c_str()), 0);
    // Directories get no entry of their own: the four files make four entries.
    EXPECT_EQ(kelvo->fs.mount->dir_ents, files.size());
    expectAllMembers();

    ASSERT_EQ(run({"list", image}), 0);
    std::string listing = readFile(tempDir() + "/out.txt");
    // Members follow the order of the arguments, and a directory is expanded in its place with its
    // contents sorted, so font/univox.ttf comes before tiles.png.
    EXPECT_EQ(listing, "models.stz\t11\ngfx/font/univox.ttf\t3000\ngfx/tiles.png\t70000\nempty.txt\t0\n");
}

TEST_F(Klpack, MemberNamesCanBeChosen) {
    std::string image = tempDir() + "/named.img";
    ASSERT_EQ(run({"pack", image, "level/level0.klmz=" + src + "/models.stz"}), 0);
    ASSERT_EQ(kl_fs_mount(image.c_str()), 0);
    EXPECT_EQ(readMember("level/level0.klmz"), "model table");
}

TEST_F(Klpack, AppendedToAnExecutableItStillRunsAndMounts) {
    std::string host = tempDir() + "/host";
    std::filesystem::copy_file("/bin/true", host);
    // Taken before appending, because this is where the image must begin.
    auto host_size = static_cast<long long>(std::filesystem::file_size(host));
    std::string image = tempDir() + "/a.img";
    // Packing "." stores names relative to src without a leading "./", which is why the members
    // are found under their plain names.
    ASSERT_EQ(run({"pack", image, "-C", src, "."}), 0);
    ASSERT_EQ(run({"append", host, image}), 0);
    EXPECT_EQ(testsupport::run({host}).status, 0) << "the program still runs";
    ASSERT_EQ(kl_fs_mount(host.c_str()), 0);
    // The mount finds the image behind the program and records its start, to which positions in
    // the image are relative.
    EXPECT_EQ(kelvo->fs.mount->offset, host_size);
    expectAllMembers();
    ASSERT_EQ(run({"list", host}), 0);
    kl_fs_unmount(host.c_str());
    EXPECT_EQ(kelvo->fs.mount, nullptr);
}

TEST_F(Klpack, RefusesWhatCannotBeStored) {
    std::string image = tempDir() + "/bad.img";
    std::string long_name(128, 'n');
    struct Case {
        const char *what;
        std::vector<std::string> args;
        // 1 means the tool understood the command and refused the input, 2 that the command line
        // itself was wrong.
        int status;
    } cases[] = {
        {"name of 128 bytes", {"pack", image, long_name + "=" + src + "/models.stz"}, 1},
        {"absolute member name", {"pack", image, "/abs=" + src + "/models.stz"}, 1},
        {"member named twice", {"pack", image, "-C", src, "models.stz", "models.stz"}, 1},
        {"missing file", {"pack", image, "-C", src, "nothing.bin"}, 1},
        {"append a non-image", {"append", src + "/models.stz", src + "/empty.txt"}, 1},
        {"list a non-image", {"list", src + "/models.stz"}, 1},
        {"no arguments", {}, 2},
        {"unknown command", {"unpack", "x"}, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.what;
        EXPECT_FALSE(std::filesystem::exists(image)) << c.what;
    }
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(readFile(tempDir() + "/out.txt").find("usage:"), std::string::npos);
}

// The parent copies this very test program, appends an image to the copy and runs the copy
// with KLPACK_SELF set; the copy then mounts itself.
TEST_F(Klpack, ProgramMountsItsOwnAppendedImage) {
    // This branch runs in the copy. It must return before the part below, which would make and
    // start another copy.
    if (std::getenv("KLPACK_SELF")) {
        ASSERT_EQ(kl_fs_mount_self(), 0);
        EXPECT_EQ(readMember("models.stz"), "model table");
        kl_fs_unmount_self();
        EXPECT_EQ(kelvo->fs.mount, nullptr);
        // With the image unmounted the member is gone, which shows that the read above came from
        // it.
        EXPECT_EQ(readMember("models.stz"), "<none>");
        return;
    }
    EXPECT_EQ(kl_fs_mount_self(), -1) << "no image on the plain program";
    std::string copy = tempDir() + "/self";
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::string image = tempDir() + "/self.img";
    ASSERT_EQ(run({"pack", image, "-C", src, "models.stz"}), 0);
    ASSERT_EQ(run({"append", copy, image}), 0);
    // The child inherits the variable, and the filter limits it to this test. It is unset
    // afterwards so that later tests in this process do not take the child's branch.
    setenv("KLPACK_SELF", "1", 1);
    testsupport::RunResult self =
        testsupport::run({copy, "--gtest_filter=Klpack.ProgramMountsItsOwnAppendedImage"}, true);
    unsetenv("KLPACK_SELF");
    EXPECT_EQ(self.status, 0) << self.output;
}

// What each tool is run with: the output path goes where OUT stands. One source that
// compiles, one that the tool refuses.
struct ToolRun {
    const char *tool;
    std::vector<std::string> good, bad;
};

// Replaces arguments that are exactly "OUT". The list is passed by value, so the table's entry
// stays usable for the next output path.
std::vector<std::string> withOutput(std::vector<std::string> args, const std::string &out) {
    for (std::string &a : args)
        if (a == "OUT")
            a = out;
    return args;
}

// The names in a directory, so a leftover temporary file shows.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is read in no particular order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ToolOutput, OnlyASuccessfulRunReplacesTheOutput) {
    std::string dir = tempDir() + "/tool-output";
    // Keeps the path up to and including the last slash, so the other tools are found beside
    // klpack.
    std::string tools = tool().substr(0, tool().rfind('/') + 1);
    writeFile(dir + "/in/models.txt", "[m]\nLINES = 1\n");
    writeFile(dir + "/in/bad.txt", "not a section\n");
    writeFile(dir + "/in/bad.tmx", "<map>\n");
    const ToolRun runs[] = {
        {"stzc", {dir + "/in/models.txt", "OUT"}, {dir + "/in/bad.txt", "OUT"}},
        {"tmx2klmz", {testsupport::sourceDir() + "/fixtures/data/ortho.tmx", "OUT"}, {dir + "/in/bad.tmx", "OUT"}},
        {"klpack", {"pack", "OUT", "-C", dir + "/in", "models.txt"}, {"pack", "OUT", "-C", dir + "/in", "missing.txt"}},
    };
    for (const ToolRun &r : runs) {
        std::string out = dir + "/out/" + r.tool;
        // Each tool gets two targets: an empty directory, which a file cannot replace, and an
        // existing file whose contents show whether it was touched.
        std::filesystem::create_directories(out + ".dir");
        writeFile(out + ".old", "old");
        std::vector<std::string> good = withOutput(r.good, out + ".dir"), bad = withOutput(r.bad, out + ".old");
        good.insert(good.begin(), tools + r.tool);
        bad.insert(bad.begin(), tools + r.tool);

        // The source is good here, so the failure comes at the output. The directory must stay
        // empty too, as a temporary file could have been left in it.
        EXPECT_EQ(testsupport::run(good).status, 1) << r.tool << ": writing over a directory";
        EXPECT_TRUE(std::filesystem::is_directory(out + ".dir")) << r.tool;
        EXPECT_TRUE(std::filesystem::is_empty(out + ".dir")) << r.tool;
        EXPECT_EQ(testsupport::run(bad).status, 1) << r.tool << ": a source it refuses";
        EXPECT_EQ(readFile(out + ".old"), "old") << r.tool;

        // Built afresh from the table, because the earlier list names the directory as its output.
        good = withOutput(r.good, out + ".old");
        good.insert(good.begin(), tools + r.tool);
        testsupport::RunResult ok = testsupport::run(good, true);
        EXPECT_EQ(ok.status, 0) << r.tool << ": " << ok.output;
        EXPECT_NE(readFile(out + ".old"), "old") << r.tool;
        // Checked after all three runs, so leftovers of the two failed ones would show as well.
        EXPECT_EQ(entries(dir + "/out"),
                  (std::vector<std::string>{r.tool + std::string(".dir"), r.tool + std::string(".old")}))
            << r.tool << ": no temporary file is left";
        // The tools share the out directory, and the exact listing of the next one needs it empty.
        std::filesystem::remove(out + ".old");
        std::filesystem::remove(out + ".dir");
    }
}

}  // namespace
