// x_screenshot: reading back what a window shows (through the x_window_shot helper), for
// end-to-end tests that check the screen and never the program's internals.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace testsupport {

struct Screenshot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // w * h * 3 bytes, rows from the top

    bool empty() const { return rgb.empty(); }
    std::array<int, 3> at(int x, int y) const;
    // Pixels in the rectangle [x0, x1) x [y0, y1) for which the test holds.
    template <typename TEST>
    int count(int x0, int y0, int x1, int y1, TEST test) const {
        int n = 0;
        for (int y = y0; y < y1 && y < h; y++)
            for (int x = x0; x < x1 && x < w; x++)
                if (test(at(x, y)))
                    n++;
        return n;
    }
};

// What the window shows now; empty when it could not be read.
Screenshot screenshot(const std::string &window);

}  // namespace testsupport
