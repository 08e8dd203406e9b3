// render_warmup: one draw of every kind the library makes, in the blending and smoothing in
// force (lines and points plain, and glowing too while the glow style is set) and with
// textures of each format and filter it creates, drawn into the back buffer and cleared
// again, and waited for (never presented). Mesa (and other drivers) build a pipeline the
// first time a state is drawn with; doing it here keeps that cost out of the first frames a
// player sees.
#include "kelvo.h"
#include "render_buffers.h"
#include "render_gl.h"

#include <array>

namespace {

// A texture as the library makes them, in a sheet record the draws accept.
struct WarmSheet {
    TILESHEET ts{};
    explicit WarmSheet(unsigned int texture) { ts.texhandle = texture; }
    WarmSheet(const WarmSheet &) = delete;
    WarmSheet &operator=(const WarmSheet &) = delete;
    ~WarmSheet() { videoRemoveTexture(ts.texhandle); }
};

void warmLinesAndPoints() {
    LINE_CACHE line{-1.0f, 1.0f, -0.99f, 0.99f};
    POINT_CACHE point{{-0.99f, 0.99f}};
    renderLineCache(&line, 1, 1);
    renderPointCache(&point, 1, 1);
    renderBatchFlush();
}

// A program that glows may still draw some lines plain: both are warmed then.
void warmLineStyles() {
    const RENDER_LINE_LOOK look = kelvo->video.line_look;
    renderLineStyleSet(RENDER_LINE_PLAIN, look.width, look.glow_width, look.glow_alpha);
    warmLinesAndPoints();
    renderLineStyleSet(look.style, look.width, look.glow_width, look.glow_alpha);
    if (look.style == RENDER_LINE_GLOW)
        warmLinesAndPoints();
}

void warmUntextured() {
    RECT_CACHE rect;
    renderRectCalc(&rect, 0, 0, 2, 2);
    TRI_COLOR_CACHE tri{};
    for (int i = 0; i < 3; i++)
        tri.vertex[i].coord = rect.coord[i];
    const float colors[16] = {};
    const float corners[8] = {-1.0f, 1.0f, -0.99f, 1.0f, -1.0f, 0.99f, -0.99f, 0.99f};
    warmLineStyles();
    renderRectCache(&rect, 1);
    renderTriCache(&tri, 1);
    renderColorStrip(corners, colors, 0.0f, 0.0f, 0.0f, 0.0f);
}

void warmTextured(const std::array<WarmSheet *, 4> &sheets) {
    TILE_CACHE tile;
    renderSetTileCoordinates(&tile, -1.0f, 0.99f, -0.99f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    TILE_COLOR_TEX_CACHE colored;
    const unsigned char white[4] = {255, 255, 255, 255};
    renderSetTileCoordinatesColor(&colored, -1.0f, 0.99f, -0.99f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, white);
    for (const WarmSheet *sheet : sheets) {
        renderCache(&tile, &sheet->ts, 1);
        renderColCache(&colored, &sheet->ts, 1);
    }
}

}  // namespace

void renderWarmUp() {
    VIDEO &v = kelvo->video;
    const int frame_open = v.frame_open;
    const float mv_x = v.mv_x, mv_y = v.mv_y;
    const unsigned int draws = v.draws;
    const unsigned char rgba[4] = {255, 255, 255, 255};
    WarmSheet rgba_smooth(videoAddTexture(rgba, 1, 1)), rgba_sharp(videoAddTexture(rgba, 1, 1));
    WarmSheet alpha_sharp(videoAddTextureA8(rgba, 1, 1)), alpha_smooth(videoAddTextureA8(rgba, 1, 1));
    videoTextureFilterSet(rgba_sharp.ts.texhandle, false);
    videoTextureFilterSet(alpha_smooth.ts.texhandle, true);
    renderBegin();
    renderTranslate(0.0f, 0.0f);
    warmUntextured();
    warmTextured({&rgba_smooth, &rgba_sharp, &alpha_sharp, &alpha_smooth});
    renderOverlayDraw(0.0f, 0.0f, 0.0f, 0.0f);
    renderEnd();
    // Finished, not presented: the drivers build their pipelines when the draws run, and the
    // first picture shown stays the program's first frame.
    const unsigned int draws_frame = v.draws_frame;
    videoClearScreen();
    glFinish();
    v.frame_open = frame_open;
    renderTranslate(mv_x, mv_y);
    renderFlush();
    v.draws = draws;  // out of sight, and out of the frames' counts
    v.draws_frame = draws_frame;
}
