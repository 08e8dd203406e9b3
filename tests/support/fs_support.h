// fs_support: the fixture the file-layer tests share: the library started in a fresh working
// directory beside a data directory named through RIDIDODA_DATA_DIR, with the write directory
// under the fresh XDG_DATA_HOME, and whole reads through the library's own handles.
#pragma once

#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

class FileLayerTest : public testing::Test {
protected:
    // The suffix names the write directory, so each program's files stay apart.
    explicit FileLayerTest(const char *directory_suffix) : suffix(directory_suffix) {}

    std::string cwd, data, write;

    void SetUp() override {
        cwd = tempDir() + "/cwd";
        data = tempDir() + "/data";
        std::filesystem::create_directories(cwd);
        std::filesystem::create_directories(data);
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        setenv("RIDIDODA_DATA_DIR", data.c_str(), 1);
        ASSERT_NE(kl_init_partial(suffix), nullptr);
        write = kelvo->fs.write_dir;
    }

    static std::string readAll(KELVO_FILE *f) {
        std::string out;
        char buf[256];
        for (size_t n; (n = kl_file_read(buf, sizeof buf, f)) > 0;)
            out.append(buf, n);
        return out;
    }

    // "<none>" when the search order finds no file of that name.
    static std::string openAndRead(const char *name) {
        KELVO_FILE *f = kl_file_open(name, "rb");
        if (!f)
            return "<none>";
        std::string out = readAll(f);
        kl_file_close(f);
        return out;
    }

private:
    const char *suffix;
};

}  // namespace testsupport
