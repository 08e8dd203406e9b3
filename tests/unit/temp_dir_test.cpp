// The tests' own safety: the temporary directory is removed at exit only while it is still
// the directory that was made (same path, inode, owner, prefix), removal never follows a
// link out of it, and programs are run and signalled only as children started here. Each
// removal case runs this program again as a child ("probe" mode) whose exit is watched.
#include "process.h"
#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::tempDir;

std::string selfExe() {
    return fs::read_symlink("/proc/self/exe").string();
}

// Runs the probe named in the child with TMPDIR set to a fresh directory of ours; gives the
// child's run and the directory it was told to use.
testsupport::RunResult probe(const std::string &mode, const std::string &tmpdir) {
    fs::create_directories(tmpdir);
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("RIDIDODA_TEMP_PROBE", mode.c_str(), 1);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    testsupport::RunResult r = testsupport::run({selfExe(), "--gtest_filter=TempDirProbe.Child"}, true);
    unsetenv("RIDIDODA_TEMP_PROBE");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    return r;
}

// What a probe child left in its TMPDIR.
std::vector<std::string> leftIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

TEST(TempDir, IsAFreshPrivateDirectoryWithTheProjectPrefix) {
    const std::string &dir = tempDir();
    EXPECT_EQ(&dir, &tempDir()) << "one directory per process";
    ASSERT_TRUE(fs::path(dir).is_absolute());
    EXPECT_EQ(fs::path(dir).filename().string().rfind(testsupport::temp_dir_prefix, 0), 0u) << dir;
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), dir + "/xdg");
}

TEST(TempDir, InsideMeansStrictlyBelowAfterDotsAreResolved) {
    const std::string &dir = tempDir();
    EXPECT_TRUE(testsupport::insideTempDir(dir + "/xdg"));
    EXPECT_TRUE(testsupport::insideTempDir(dir + "/not/made/yet"));
    EXPECT_FALSE(testsupport::insideTempDir(dir));
    EXPECT_FALSE(testsupport::insideTempDir(dir + "/xdg/../.."));
    EXPECT_FALSE(testsupport::insideTempDir(dir + "-other/x"));
    EXPECT_FALSE(testsupport::insideTempDir("/etc"));
}

// Removal goes only to names whose directory is the temporary directory or lies in it, and a
// link named there goes itself, not what it points at. The names outside are made up and
// never exist, so a broken check could remove nothing.
TEST(TempDir, RemovalStaysInsideAndDoesNotFollowLinks) {
    const std::string dir = testsupport::tempDir() + "/removal";
    fs::create_directories(dir + "/tree/deeper");
    testsupport::writeFile(dir + "/tree/deeper/file", "x");
    testsupport::writeFile(dir + "/target", "kept");
    fs::create_symlink(dir + "/target", dir + "/link");
    fs::create_directory_symlink(dir + "/tree", dir + "/tree_link");

    const std::string outside = testsupport::tempDir() + "/../rididoda-not-ours-" + std::to_string(getpid());
    for (const std::string &refused : {outside, outside + "/x", dir + "/..", dir + "/.", std::string("")})
        EXPECT_FALSE(testsupport::removeInsideTempDir(refused)) << refused;
    EXPECT_TRUE(fs::exists(dir + "/tree/deeper/file"));

    EXPECT_TRUE(testsupport::removeInsideTempDir(dir + "/link"));
    EXPECT_TRUE(testsupport::removeInsideTempDir(dir + "/tree_link"));
    EXPECT_EQ(testsupport::readFile(dir + "/target"), "kept") << "a link goes, not its target";
    EXPECT_TRUE(fs::exists(dir + "/tree/deeper/file"));
    EXPECT_TRUE(testsupport::removeInsideTempDir(dir + "/tree"));
    EXPECT_FALSE(fs::exists(dir + "/tree"));
    EXPECT_TRUE(testsupport::removeInsideTempDir(dir + "/never_there")) << "nothing left to remove";
}

TEST(TempDir, PlainPathsOnly) {
    const struct {
        const char *path;
        bool plain;
    } cases[] = {
        {"/tmp", true},        {"/var/tmp/build-1.2_x+y", true},
        {"tmp", false},        {"", false},
        {"/tmp/a b", false},   {"/tmp/a\tb", false},
        {"/tmp/$(rm)", false}, {"/tmp/a;b", false},
        {"/tmp/`x`", false},   {"/tmp/a'b", false},
        {"/tmp/a\"b", false},  {"/tmp/*", false},
        {"/tmp/a\nb", false},  {"/tmp/a|b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(testsupport::tempPathPlain(c.path), c.plain) << c.path;
    EXPECT_FALSE(testsupport::tempPathPlain(std::string("/tmp/a\0b", 8)));
}

TEST(TempDir, RemovedAtExitWithoutFollowingLinksOut) {
    const std::string outside = tempDir() + "/outside";
    testsupport::writeFile(outside + "/keep.txt", "not the child's");
    setenv("RIDIDODA_PROBE_OUTSIDE", outside.c_str(), 1);
    const std::string tmp = tempDir() + "/probe-links";
    testsupport::RunResult r = probe("links", tmp);
    unsetenv("RIDIDODA_PROBE_OUTSIDE");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(leftIn(tmp).empty()) << "the child's directory is gone";
    EXPECT_EQ(testsupport::readFile(outside + "/keep.txt"), "not the child's");
}

TEST(TempDir, NotRemovedOnceItIsAnotherDirectory) {
    const std::string tmp = tempDir() + "/probe-swapped";
    testsupport::RunResult r = probe("swapped", tmp);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> left = leftIn(tmp);
    ASSERT_EQ(left.size(), 2u) << "the moved original and the stranger at its name both stay";
    for (const std::string &name : left)
        EXPECT_TRUE(fs::exists(tmp + "/" + name + "/mine.txt")) << name;
}

TEST(TempDir, AForkedChildLeavesItsParentsDirectory) {
    testsupport::writeFile(tempDir() + "/parent.txt", "still here");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        std::exit(0);  // runs the exit handlers, as a forked test child would
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(testsupport::readFile(tempDir() + "/parent.txt"), "still here");
}

TEST(TempDir, RefusesATmpdirAShellWouldReadDifferently) {
    const std::string tmp = tempDir() + "/probe bad";
    testsupport::RunResult r = probe("plain", tmp);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("TMPDIR must be an absolute path"), std::string::npos) << r.output;
    EXPECT_TRUE(leftIn(tmp).empty());
}

// The child's half of the removal tests; skipped unless a test above started it.
TEST(TempDirProbe, Child) {
    const char *mode = std::getenv("RIDIDODA_TEMP_PROBE");
    if (!mode)
        GTEST_SKIP() << "run by the removal tests only";
    const std::string dir = tempDir();
    if (std::string(mode) == "links") {
        testsupport::writeFile(dir + "/a/b/c.txt", "nested");
        fs::create_directory_symlink(std::getenv("RIDIDODA_PROBE_OUTSIDE"), dir + "/a/link");
        fs::create_symlink(std::string(std::getenv("RIDIDODA_PROBE_OUTSIDE")) + "/keep.txt", dir + "/file-link");
        fs::create_directories(dir + "/ro/inner");
        testsupport::writeFile(dir + "/ro/inner/x", "x");
        fs::permissions(dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
    } else if (std::string(mode) == "swapped") {
        testsupport::writeFile(dir + "/mine.txt", "original");
        fs::rename(dir, dir + "-moved");
        testsupport::writeFile(dir + "/mine.txt", "a stranger at the same name");
    }
}

TEST(Process, RunsArgumentsAsGivenWithoutAShell) {
    testsupport::RunResult r = testsupport::run({"printf", "%s|", "a b", "$(echo no)", "; x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "a b|$(echo no)|; x|");
    EXPECT_EQ(testsupport::run({"false"}).status, 1);
    EXPECT_EQ(testsupport::run({"/nonexistent/program"}).status, -1);
    EXPECT_EQ(testsupport::run({}).status, -1);
}

TEST(Process, SignalsOnlyChildrenItStarted) {
    EXPECT_EQ(testsupport::waitChild(getpid(), 0), -1) << "not a child: left alone";
    EXPECT_EQ(testsupport::waitChild(0, 0), -1);
    EXPECT_EQ(testsupport::waitChild(-1, 0), -1) << "-1 would signal every process";
    EXPECT_EQ(testsupport::waitChild(getppid(), 0), -1);

    pid_t pid = testsupport::spawnChild({"sleep", "30"}, tempDir(), tempDir() + "/sleep.log");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(testsupport::waitChild(pid, 50), -1) << "still running: killed";
    EXPECT_EQ(testsupport::waitChild(pid, 0), -1) << "reaped, so no longer ours to signal";
}

}  // namespace
