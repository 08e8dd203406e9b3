// The image loader against headers that announce more pixels than it will decode: a few bytes
// of BMP, TGA, PNM or PNG can make stb_image allocate gigabytes before it notices there is no
// data. The sizes are read first and refused with the loader's message; images at the caps load.
#include "alloc_count.h"
#include "headless_test.h"
#include "image_fixture.h"
#include "imgload.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::tempDir;

std::string le(unsigned int v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

std::string be(unsigned int v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; i--)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

// Headers alone, no pixel data.
std::string bmp(unsigned int w, unsigned int h) {
    return "BM" + le(54, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(w, 4) + le(h, 4) + le(1, 2) + le(32, 2) + le(0, 4) +
           le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4) + le(0, 4);
}

std::string tga(unsigned int w, unsigned int h) {
    return std::string("\0\0\2", 3) + std::string(9, '\0') + le(w, 2) + le(h, 2) + "\x20\x28";
}

std::string pnm(unsigned int w, unsigned int h) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
}

std::string png(unsigned int w, unsigned int h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(13, 4) + "IHDR" + be(w, 4) + be(h, 4) +
           std::string("\x08\x06\0\0\0", 5) + be(0, 4) + be(0, 4) + "IEND" + be(0, 4);
}

class ImageLoad : public testsupport::HeadlessTest {};

TEST_F(ImageLoad, OversizedHeadersAreRefusedBeforeDecoding) {
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"bmp one column too wide", bmp(16385, 1)},     {"bmp one row too tall", bmp(1, 16385)},
        {"bmp 2^24 pixels and a row", bmp(8192, 2049)}, {"bmp of a gigabyte", bmp(16384, 16384)},
        {"tga at its largest", tga(65535, 65535)},      {"tga one column too wide", tga(16385, 1)},
        {"pnm one row too tall", pnm(1, 16385)},        {"pnm of sixty thousand squared", pnm(60000, 60000)},
        {"png one column too wide", png(16385, 1)},     {"png of a gigabyte", png(16384, 16384)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tempDir() + "/huge.img";
        testsupport::writeFile(path, c.bytes);
        testing::internal::CaptureStderr();
        KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
        EXPECT_EQ(kl_render_tilesheet_load(path.c_str(), 32, 32, 0), nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(img.img_data, nullptr);
        EXPECT_EQ(img.w + img.h, 0);
        EXPECT_EQ(said, "Unable to load image " + path + "\nUnable to load image " + path + "\n");
        std::free(img.img_data);
    }
}

// stb reads a PNM's numbers into an int without a bound: 2^32 + 1 wraps to a width of 1 and
// the pixel after the header would decode as a picture. Such numbers are refused first; nine
// digits still read, comments and all.
TEST_F(ImageLoad, APnmNumberPastAnIntIsRefusedNotWrapped) {
    struct Case {
        const char *what;
        std::string bytes;
        bool loads;
    };
    const std::string pixel("\x01\x02\x03", 3);
    const Case cases[] = {
        {"width 2^32 + 1", "P6\n4294967297 1\n255\n" + pixel, false},
        {"height 2^32 + 1", "P6\n1 4294967297\n255\n" + pixel, false},
        {"maximum 2^32 + 255", "P6\n1 1\n4294967551\n" + pixel, false},
        {"twenty digits after a comment", "P6\n# made by hand\n83333333333333333333 1\n255\n" + pixel, false},
        {"nine digits of leading zeros", "P6\n000000001 1\n255\n" + pixel, true},
        {"a comment between the numbers", "P6 1\n# height next\n1 255\n" + pixel, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tempDir() + "/wrapped.ppm";
        testsupport::writeFile(path, c.bytes);
        testing::internal::CaptureStderr();
        KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(img.img_data != nullptr, c.loads);
        if (c.loads) {
            EXPECT_EQ(img.w, 1);
            EXPECT_EQ(img.h, 1);
            EXPECT_EQ(img.img_data[0], testsupport::rgba(1, 2, 3, 255));
        }
        std::free(img.img_data);
    }
}

TEST_F(ImageLoad, ImagesAtTheCapsLoad) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{16384, 1}, Case{1, 16384}, Case{4096, 8}}) {
        std::string path = tempDir() + "/edge.png";
        ASSERT_TRUE(testsupport::writePng(path, c.w, c.h, std::vector<uint32_t>(static_cast<size_t>(c.w) * c.h, 0)));
        KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
        ASSERT_NE(img.img_data, nullptr) << c.w << " x " << c.h;
        EXPECT_EQ(img.w, c.w);
        EXPECT_EQ(img.h, c.h);
        std::free(img.img_data);
    }
}

// The header is read through the file layer first; the decode must start again from byte 0.
TEST_F(ImageLoad, TheDecodeSeesTheWholeFileAfterTheHeader) {
    std::string path = tempDir() + "/small.png";
    ASSERT_TRUE(testsupport::writePng(path, 2, 1, {testsupport::rgba(1, 2, 3, 4), testsupport::rgba(5, 6, 7, 8)}));
    KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
    ASSERT_NE(img.img_data, nullptr);
    EXPECT_EQ(img.img_data[1], testsupport::rgba(5, 6, 7, 8));
    std::free(img.img_data);
}

// stb would grow its buffer to a PNG chunk's announced length before reading it: a chunk
// announcing more than the file holds makes a file that does not decode, at no cost.
TEST_F(ImageLoad, APngChunkLongerThanTheFileIsNotAllocated) {
    for (unsigned int announced : {0x7fff0000u, 0x10000000u, 200u}) {
        SCOPED_TRACE(announced);
        std::string path = tempDir() + "/long_chunk.png";
        testsupport::writeFile(path, png(16, 8).substr(0, 33) + be(announced, 4) + "IDAT" + std::string(64, 'x'));
        testsupport::alloc_largest = 0;
        testsupport::alloc_counting = true;
        KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
        testsupport::alloc_counting = false;
        EXPECT_EQ(img.img_data, nullptr);
        EXPECT_LT(testsupport::alloc_largest.load(), 1u << 20);
        std::free(img.img_data);
    }
}

// Every kind of pixel comes back as RGBA: grey copied to all three colours, opaque where the
// file has no alpha, 16-bit samples cut to their high byte (a PNM's come first in the file).
// A 16-bit PNM once came back read from past the end of stb's buffer, and with its low bytes.
TEST_F(ImageLoad, EveryChannelLayoutComesBackAsRgba) {
    const std::string grey_alpha = tempDir() + "/grey_alpha.png";
    const unsigned char ga[] = {10, 20, 30, 40};
    ASSERT_TRUE(stbi_write_png(grey_alpha.c_str(), 2, 1, 2, ga, 4));
    struct Case {
        const char *what;
        std::string path, bytes;
        std::vector<uint32_t> want;
    };
    using testsupport::rgba;
    const Case cases[] = {
        {"8-bit grey pnm",
         "/g8.pnm",
         std::string("P5\n2 1\n255\n\x05\xfa", 13),
         {rgba(5, 5, 5, 255), rgba(250, 250, 250, 255)}},
        {"8-bit rgb pnm", "/c8.pnm", std::string("P6\n1 1\n255\n\x01\x02\x03", 14), {rgba(1, 2, 3, 255)}},
        {"16-bit grey pnm",
         "/g16.pnm",
         std::string("P5\n2 1\n65535\n\x12\x34\xab\xcd", 17),
         {rgba(0x12, 0x12, 0x12, 255), rgba(0xab, 0xab, 0xab, 255)}},
        {"16-bit rgb pnm",
         "/c16.pnm",
         std::string("P6\n2 1\n65535\n\x01\x99\x02\x98\x03\x97\xf0\x01\xe0\x02\xd0\x03", 25),
         {rgba(1, 2, 3, 255), rgba(0xf0, 0xe0, 0xd0, 255)}},
        {"grey and alpha png", "/grey_alpha.png", "", {rgba(10, 10, 10, 20), rgba(30, 30, 30, 40)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tempDir() + c.path;
        if (!c.bytes.empty())
            testsupport::writeFile(path, c.bytes);
        KELVO_IMGLOAD_DATA img = kl_img_load_raw(path.c_str());
        ASSERT_NE(img.img_data, nullptr);
        ASSERT_EQ(static_cast<size_t>(img.w) * img.h, c.want.size());
        EXPECT_EQ(std::vector<uint32_t>(img.img_data, img.img_data + c.want.size()), c.want);
        std::free(img.img_data);
    }
}

}  // namespace
