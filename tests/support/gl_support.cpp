// gl_support: window start-up and back-buffer read-back for the GL tests.
#include "gl_support.h"

#include "kelvo.h"
#include "render.h"
#include "rididoda.h"

#include <algorithm>

namespace testsupport {

bool openWindow(const char *title) {
    // The static runs kl_init_custom on the first call only; later calls return that first result,
    // a failure included, and their title is ignored.
    static bool open = kl_init_custom(title, 800, 480, 0, "rididoda-test", nullptr) != nullptr;
    return open;
}

void headlessPicture() {
    renderInit();
    kelvo->video.w = 800;
    kelvo->video.h = 480;
    // The picture spans 2 units in GL's -1 to 1 range, so one pixel across is 2 / 800 = 0.0025.
    kelvo->video.swgran = 2.0f / 800.0f;
    kelvo->video.shgran = 2.0f / 480.0f;
}

std::array<int, 3> pixel(int x, int y) {
    kl_render_flush();
    glFinish();
    glReadBuffer(GL_BACK);
    unsigned char rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so window row 0 is read at 479.
    glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

std::vector<unsigned char> picture() {
    constexpr int W = 800, H = 480;
    kl_render_flush();
    glFinish();
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> rows(static_cast<size_t>(W) * H * 4), flipped(rows.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < H; y++)
        std::copy_n(&rows[static_cast<size_t>(H - 1 - y) * W * 4], W * 4, &flipped[static_cast<size_t>(y) * W * 4]);
    return flipped;
}

void clearPicture() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void fillRect(int x, int y, int w, int h) {
    const float sw = 2.0f / 800.0f, sh = 2.0f / 480.0f;
    // With x = 200 and w = 400, x0 is 200 * 0.0025 - 1 = -0.5 and x1 is 0.5; y is subtracted from
    // 1 because GL's y axis points up.
    const float x0 = x * sw - 1.0f, x1 = (x + w) * sw - 1.0f;
    const float y0 = 1.0f - y * sh, y1 = 1.0f - (y + h) * sh;
    const GLfloat quad[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    kl_render_flush();  // what the library gathered lies below
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Texturing is left on afterwards, even if it was off before the call.
    glEnable(GL_TEXTURE_2D);
}

}  // namespace testsupport
