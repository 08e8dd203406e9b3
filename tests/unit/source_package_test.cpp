// scripts/source-package.sh without the network: the deb-src entries it makes from apt
// entries of every form (an apt directory of the test's own), its refusal of names that are
// no package names, and a cache it unpacked before, reused without asking apt at all.
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::sourceDir;
using testsupport::tempDir;
using testsupport::writeFile;

// Runs the script as a bash child process and checks its exit status and output. The fixture gives
// the tests an apt directory that starts without entries and names it in an environment variable,
// which stays set until the test ends. A test therefore writes its entries under etc first and
// calls script() afterwards. The --sources tests compare the printed entries, while the others
// pass a package name and a cache directory and also look at what is on disk.
class SourcePackage : public testing::Test {
protected:
    std::string etc;

    void SetUp() override {
        etc = tempDir() + "/apt";
        std::filesystem::create_directories(etc + "/sources.list.d");
        // This has to come before script() starts the child, which gets the directory through its
        // environment. The last argument 1 replaces a value that was set before the test.
        setenv("SOURCE_PACKAGE_APT_ETC", etc.c_str(), 1);
    }
    void TearDown() override { unsetenv("SOURCE_PACKAGE_APT_ETC"); }

    static testsupport::RunResult script(const std::vector<std::string> &args) {
        std::vector<std::string> argv{"bash", sourceDir() + "/../scripts/source-package.sh"};
        // Each argument stays an element of its own, so an empty name still arrives as an
        // argument.
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, true, 30000);
    }
};

TEST_F(SourcePackage, DebEntriesOfBothFormsBecomeDebSrcWithTheirUrisSuitesAndKeys) {
    // Of these four lines only the middle two may come through: the first is commented out, and
    // deb-foo merely begins with deb. The second entry's leading blanks are gone in the expected
    // output.
    writeFile(etc + "/sources.list", "# deb file:/srv/mirror-commented/debian old main\n"
                                     "deb [signed-by=/keys/a.gpg] file:/srv/mirror-one/debian stable main contrib\n"
                                     "  deb file:/srv/mirror-two/debian stable-updates main\n"
                                     "deb-foo file:/srv/mirror-not-a-type/x y z\n");
    writeFile(etc + "/sources.list.d/extra.list", "deb file:/srv/mirror-three/extra suite main\n");
    // A valid entry, but the file name ends in .disabled, so its mirror must not show up.
    writeFile(etc + "/sources.list.d/off.list.disabled", "deb file:/srv/mirror-disabled/x y z\n");
    // Two stanzas: the first is kept without its comment line, the second is dropped for its
    // Enabled: no.
    writeFile(etc + "/sources.list.d/main.sources", "Types: deb\n"
                                                    "# a comment inside the stanza\n"
                                                    "URIs: file:/srv/mirror-four/debian\n"
                                                    "Suites: stable stable-updates\n"
                                                    "Components: main\n"
                                                    "Signed-By: /keys/b.gpg\n"
                                                    "\n"
                                                    "Types: deb\n"
                                                    "URIs: file:/srv/mirror-off/debian\n"
                                                    "Suites: stable\n"
                                                    "Components: main\n"
                                                    "Enabled: no\n");
    writeFile(etc + "/sources.list.d/x.sources.disabled", "Types: deb\nURIs: file:/srv/mirror-gone/\n");
    const testsupport::RunResult r = script({"--sources"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The exact comparison also fixes the order: sources.list, then the .list file, then the
    // .sources stanza with the blank line that ends it.
    EXPECT_EQ(r.output, "deb-src [signed-by=/keys/a.gpg] file:/srv/mirror-one/debian stable main contrib\n"
                        "deb-src file:/srv/mirror-two/debian stable-updates main\n"
                        "deb-src file:/srv/mirror-three/extra suite main\n"
                        "Types: deb-src\n"
                        "URIs: file:/srv/mirror-four/debian\n"
                        "Suites: stable stable-updates\n"
                        "Components: main\n"
                        "Signed-By: /keys/b.gpg\n"
                        "\n");
}

TEST_F(SourcePackage, AMachineWithDebSrcEntriesOfItsOwnKeepsThem) {
    for (const std::string &entries : {std::string("deb-src file:/srv/mirror-one/debian stable main\n"),
                                       std::string("Types: deb deb-src\nURIs: file:/srv/mirror-one/debian\n")}) {
        // Both passes share one etc. Without this, the sources.list of the first pass would still
        // yield "machine" in the second and hide a stanza that was not recognised. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(etc + "/sources.list");
        std::filesystem::remove(etc + "/sources.list.d/main.sources");
        writeFile(etc + (entries.starts_with("Types") ? "/sources.list.d/main.sources" : "/sources.list"), entries);
        const testsupport::RunResult r = script({"--sources"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "machine\n") << entries;
    }
}

TEST_F(SourcePackage, NamesThatAreNoPackageNamesAndMissingArgumentsAreRefused) {
    const std::string cache = tempDir() + "/cache";
    // Five bad names with a cache, then a name without a cache, then no arguments at all.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"../up", cache}, {".", cache}, {"-o", cache}, {"a/b", cache}, {"", cache}, {"libmodplug"}, {}}) {
        const testsupport::RunResult r = script(args);
        // Status 2 marks a refused call, as against the 1 that the last test expects for failures.
        // The empty() check keeps args[0] from being read in the case without arguments.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << ": " << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(cache + "/up"));
}

// With no apt entries at all, anything but the cached tree would fail.
TEST_F(SourcePackage, ATreeUnpackedBeforeIsReusedWithoutApt) {
    const std::string cache = tempDir() + "/cache";
    std::filesystem::create_directories(cache + "/libfoo/download/src");
    writeFile(cache + "/libfoo/.source-package", "");
    // The link target is relative, so it resolves from the link's own directory to
    // libfoo/download/src.
    std::filesystem::create_directory_symlink("download/src", cache + "/libfoo/tree");
    const testsupport::RunResult reused = script({"libfoo", cache});
    EXPECT_EQ(reused.status, 0) << reused.output;
    // The script prints the real directory and not the tree link; canonical() also resolves links
    // in the temporary path itself.
    EXPECT_EQ(reused.output, std::filesystem::canonical(cache + "/libfoo/download/src").string() + "\n");

    // A directory the script did not make is left alone; no entries at all is said so.
    std::filesystem::create_directories(cache + "/libbar/mine");
    // libbar has neither the .source-package file nor a tree link, so the script must fail and
    // leave mine in place.
    const testsupport::RunResult foreign = script({"libbar", cache});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.output.find("not made by this script"), std::string::npos) << foreign.output;
    EXPECT_TRUE(std::filesystem::exists(cache + "/libbar/mine"));
    // libbaz is not in the cache, so this call gets as far as the apt entries and finds none.
    const testsupport::RunResult none = script({"libbaz", cache});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no deb entry"), std::string::npos) << none.output;
}

}  // namespace
