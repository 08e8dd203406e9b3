// The search order's places as kl_fs_search_place_get names them: write dir, working dir, the
// mounted images newest first, data dir; a relative data directory made absolute, a buffer
// too small cut, and no place past the last.
#include "fs_support.h"
#include "image_write.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::writeFile;

// Reads the file layer's search order by index and compares it with the directories and images set
// up here. The fixture tests run on a started layer, while the last test starts it itself so that
// it can also ask beforehand.
class SearchPlaces : public testsupport::FileLayerTest {
protected:
    SearchPlaces() : FileLayerTest("places-test") {}

    static std::vector<std::string> places() {
        std::vector<std::string> out;
        char buffer[4096];
        // Indices run without gaps, so the first negative result ends the list; the limit of 16
        // stops a loop that never gets one.
        for (int i = 0; i < 16 && kl_fs_search_place_get(i, buffer, sizeof buffer) >= 0; i++)
            out.emplace_back(buffer);
        return out;
    }
};

TEST_F(SearchPlaces, WriteDirWorkingDirImagesNewestFirstThenDataDir) {
    EXPECT_EQ(places(), (std::vector<std::string>{write, cwd, data}));
    writeFile(cwd + "/old.img", imagewrite::image({{"a.txt", "a"}}, 0));
    writeFile(data + "/new.img", imagewrite::image({{"b.txt", "b"}}, 0));
    // Each image is mounted by bare name but listed by the full path where it was found, one in
    // each directory.
    ASSERT_EQ(kl_fs_mount("old.img"), 0);
    ASSERT_EQ(kl_fs_mount("new.img"), 0);
    EXPECT_EQ(places(), (std::vector<std::string>{write, cwd, data + "/new.img", cwd + "/old.img", data}));
    kl_fs_unmount("old.img");
    // An image can be unmounted by its full path as well as by the name it was mounted with.
    kl_fs_unmount((data + "/new.img").c_str());
    EXPECT_EQ(places().size(), 3u);
}

TEST(SearchPlacesStart, ARelativeDataDirIsNamedAbsoluteAndPathsAreCutToTheBuffer) {
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(kl_fs_search_place_get(0, buffer, sizeof buffer), -1) << "before start-up";
    const std::string cwd = testsupport::tempDir() + "/cwd", data = testsupport::tempDir() + "/data";
    std::filesystem::create_directories(cwd);
    std::filesystem::create_directories(data);
    // The relative data directory is resolved from here: "../data" seen from cwd is the data
    // directory created above.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    setenv("RIDIDODA_DATA_DIR", "../data", 1);
    ASSERT_NE(kl_init_partial("places-test"), nullptr);
    // With no images mounted, index 2 is the data directory. The result is the uncut length,
    // although only seven characters and the terminator fit.
    const int length = kl_fs_search_place_get(2, buffer, sizeof buffer);
    EXPECT_EQ(length, static_cast<int>(data.size())) << "the whole path's length";
    EXPECT_EQ(std::string(buffer), data.substr(0, 7));
    EXPECT_EQ(kl_fs_search_place_get(2, nullptr, 0), length);
    // A visible character here shows that the failing call itself empties the buffer.
    buffer[0] = 'x';
    EXPECT_EQ(kl_fs_search_place_get(3, buffer, sizeof buffer), -1);
    EXPECT_EQ(buffer[0], '\0') << "an empty buffer past the last place";
    EXPECT_EQ(kl_fs_search_place_get(-1, buffer, sizeof buffer), -1);
}

}  // namespace
