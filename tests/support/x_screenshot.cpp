// x_screenshot: runs x_window_shot into a temporary PPM and reads it back.
#include "x_screenshot.h"

#include "game_process.h"
#include "process.h"
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

// Outside the picture this gives black, the same as a real black pixel; count() clips only the far
// edges, so negative coordinates reach here.
std::array<int, 3> Screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h)
        return {0, 0, 0};
    // With w = 640, pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Screenshot screenshot(const std::string &window) {
    Screenshot shot;
    std::string path = tempDir() + "/shot.ppm";
    // An earlier shot must go first: if the helper then fails, the open fails too, instead of
    // returning a stale picture.
    std::remove(path.c_str());
    // Under Wine the picture is the client area inside the frame Wine draws.
    if (gameUnderWine())
        run({buildDir() + "/tests/x_window_shot", "--client", window, path});
    else
        run({buildDir() + "/tests/x_window_shot", window, path});
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> shot.w >> shot.h >> maxval) || magic != "P6" || maxval != 255 || shot.w <= 0 || shot.h <= 0 ||
        shot.w > 8192 || shot.h > 8192)
        return Screenshot{};
    // Extraction stops right after 255; exactly one separator byte is dropped, since pixel bytes
    // may themselves look like whitespace.
    in.get();
    shot.rgb.resize(static_cast<size_t>(shot.w) * static_cast<size_t>(shot.h) * 3);
    if (!in.read(reinterpret_cast<char *>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size())))
        return Screenshot{};
    return shot;
}

}  // namespace testsupport
