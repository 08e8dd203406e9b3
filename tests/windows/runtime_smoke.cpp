// runtime_smoke: the C++ side of a Windows build checked under Wine before the library is built
// on it: GoogleTest itself, std::thread and its locks (present only in mingw-w64's
// posix-threads libstdc++), and round trips through the static bzip2, zlib, stb and libmodplug.
#include "audio_support.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <libmodplug/modplug.h>
#include <zlib.h>

#include <stb/stb_image_write.h>
#include <stb_image.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string sample() {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "vector shooter " + std::to_string(i) + "\n";
    return text;
}

TEST(WindowsRuntime, ThreadsHandOffUnderALock) {
    std::mutex lock;
    std::condition_variable ready;
    int value = 0;
    std::thread worker([&] {
        std::lock_guard<std::mutex> hold(lock);
        value = 42;
        ready.notify_one();
    });
    std::unique_lock<std::mutex> hold(lock);
    ready.wait(hold, [&] { return value != 0; });
    hold.unlock();
    worker.join();
    EXPECT_EQ(value, 42);
}

TEST(WindowsRuntime, Bzip2RoundTrip) {
    std::string text = sample();
    std::vector<char> packed(text.size() + 1024);
    unsigned packedSize = static_cast<unsigned>(packed.size());
    ASSERT_EQ(
        BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, text.data(), static_cast<unsigned>(text.size()), 9, 0, 0),
        BZ_OK);
    std::vector<char> back(text.size());
    unsigned backSize = static_cast<unsigned>(back.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(back.data(), &backSize, packed.data(), packedSize, 0, 0), BZ_OK);
    EXPECT_EQ(std::string(back.data(), backSize), text);
}

TEST(WindowsRuntime, ZlibRoundTrip) {
    std::string text = sample();
    uLongf packedSize = compressBound(text.size());
    std::vector<Bytef> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(text.data()), text.size()), Z_OK);
    std::vector<Bytef> back(text.size());
    uLongf backSize = back.size();
    ASSERT_EQ(uncompress(back.data(), &backSize, packed.data(), packedSize), Z_OK);
    EXPECT_EQ(std::string(back.begin(), back.begin() + backSize), text);
}

// A 2x2 RGB picture written as PNG into memory by stb_image_write and read back by stb_image.
TEST(WindowsRuntime, StbPngRoundTrip) {
    const unsigned char rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    std::vector<unsigned char> png;
    auto append = [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<unsigned char> *>(context);
        out->insert(out->end(), static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
    };
    ASSERT_NE(stbi_write_png_to_func(append, &png, 2, 2, 3, rgb, 6), 0);
    int w = 0, h = 0, channels = 0;
    unsigned char *back = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 12), std::vector<unsigned char>(rgb, rgb + 12));
    stbi_image_free(back);
}

// The audio tests' module of one square-wave sample: loads, and names itself as written.
TEST(WindowsRuntime, ModplugLoadsAModule) {
    std::string mod = testsupport::squareModule(1, 6, 125, false);
    ModPlugFile *file = ModPlug_Load(mod.data(), static_cast<int>(mod.size()));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(ModPlug_GetName(file), "square");
    EXPECT_EQ(ModPlug_NumChannels(file), 4);
    ModPlug_Unload(file);
    EXPECT_EQ(ModPlug_Load("not a module", 12), nullptr);
}

}  // namespace
