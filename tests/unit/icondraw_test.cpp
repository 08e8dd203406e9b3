// The icon tool's Windows icon files, read back by a reader of their own: the directory's
// header and entries (sizes, 0 for 256, one plane, 32 bits), every picture lying inside the
// file after the directory without overlapping another, each a PNG that decodes at its size
// and is the very PNG the tool draws alone at that size; and the sizes it refuses.
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::buildDir;
using testsupport::readFile;
using testsupport::tempDir;

testsupport::RunResult icondraw(const std::vector<std::string> &args) {
    std::vector<std::string> argv{buildDir() + "/tools/icondraw"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, true);
}

uint32_t le(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<size_t>(i)));
    return v;
}

struct IcoEntry {
    int width, height, colours, reserved, planes, bits;
    uint32_t length, offset;
};

// The entries of an icon file's directory; fails the test when the header is not an icon's.
std::vector<IcoEntry> readDirectory(const std::string &ico) {
    std::vector<IcoEntry> entries;
    EXPECT_GE(ico.size(), 6u);
    if (ico.size() < 6)
        return entries;
    EXPECT_EQ(le(ico, 0, 2), 0u) << "reserved";
    EXPECT_EQ(le(ico, 2, 2), 1u) << "type 1 is an icon";
    const size_t count = le(ico, 4, 2);
    EXPECT_GE(ico.size(), 6 + 16 * count);
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= ico.size(); i++) {
        const size_t e = 6 + 16 * i;
        entries.push_back({static_cast<int>(le(ico, e, 1)), static_cast<int>(le(ico, e + 1, 1)),
                           static_cast<int>(le(ico, e + 2, 1)), static_cast<int>(le(ico, e + 3, 1)),
                           static_cast<int>(le(ico, e + 4, 2)), static_cast<int>(le(ico, e + 6, 2)), le(ico, e + 8, 4),
                           le(ico, e + 12, 4)});
    }
    return entries;
}

TEST(IcondrawIco, EveryPictureIsTheToolsPngAtItsSizeInsideTheFile) {
    const std::vector<std::vector<int>> tables = {
        {16, 32, 48, 64, 128, 256},
        {256, 16},  // kept in the order given
        {24},
        {20, 40, 255},
    };
    for (const std::vector<int> &sizes : tables) {
        const std::string path = tempDir() + "/icon.ico";
        std::vector<std::string> args{"--ico", path};
        for (int s : sizes)
            args.push_back(std::to_string(s));
        testsupport::RunResult r = icondraw(args);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string ico = readFile(path);
        const std::vector<IcoEntry> entries = readDirectory(ico);
        ASSERT_EQ(entries.size(), sizes.size());
        size_t next = 6 + 16 * sizes.size();  // pictures follow the directory, one after another
        for (size_t i = 0; i < sizes.size(); i++) {
            const IcoEntry &e = entries[i];
            const int size = sizes[i];
            SCOPED_TRACE("size " + std::to_string(size));
            EXPECT_EQ(e.width, size == 256 ? 0 : size);
            EXPECT_EQ(e.height, size == 256 ? 0 : size);
            EXPECT_EQ(e.colours, 0);
            EXPECT_EQ(e.reserved, 0);
            EXPECT_EQ(e.planes, 1);
            EXPECT_EQ(e.bits, 32);
            EXPECT_EQ(e.offset, next);
            ASSERT_LE(static_cast<uint64_t>(e.offset) + e.length, ico.size());
            next = e.offset + e.length;
            const std::string png = ico.substr(e.offset, e.length);
            int w = 0, h = 0, comp = 0;
            stbi_uc *pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(png.data()),
                                                    static_cast<int>(png.size()), &w, &h, &comp, 4);
            ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
            EXPECT_EQ(w, size);
            EXPECT_EQ(h, size);
            // The corner lies outside the disc, the centre inside it.
            EXPECT_EQ(pixels[3], 0);
            EXPECT_EQ(pixels[(static_cast<size_t>(size / 2) * size + size / 2) * 4 + 3], 255);
            stbi_image_free(pixels);
            const std::string alone = tempDir() + "/alone.png";
            ASSERT_EQ(icondraw({alone, std::to_string(size)}).status, 0);
            EXPECT_EQ(png, readFile(alone)) << "the picture differs from the tool's PNG at that size";
        }
        EXPECT_EQ(next, ico.size()) << "bytes after the last picture";
    }
}

TEST(IcondrawIco, RefusesSizesAnIconCannotHoldAndWritesNothing) {
    const std::vector<std::vector<std::string>> bad = {
        {},                 // no size
        {"0"},              // below the smallest
        {"15"},             // below what the tool draws
        {"257"},            // one byte cannot say it
        {"32", "12x"},      // not a number
        {"32", ""},         // empty
        {"48", "16", "48"}  // twice
    };
    for (const std::vector<std::string> &sizes : bad) {
        const std::string path = tempDir() + "/refused.ico";
        std::vector<std::string> args{"--ico", path};
        args.insert(args.end(), sizes.begin(), sizes.end());
        testsupport::RunResult r = icondraw(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_FALSE(r.output.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

}  // namespace
