// kelvo_video: the exported render-state operations, render buffers and tilesheets. Each
// forwards to the drawing modules, which alone talk to GL, on the main thread. Buffers and
// sheets cross as untyped handles. The window calls go to the platform layer.
#include "kelvo.h"
#include "render_buffers.h"

#include "hov.h"

#include <cstdlib>

// The examples draw between this call and kl_render_end, then call kl_loop once to finish the
// frame.
extern "C" void kl_render_begin(void) {
    renderBegin();
}

extern "C" void kl_render_end(void) {
    renderEnd();
}

extern "C" void kl_render_blend_enable(void) {
    renderBlendSet(true);
}

extern "C" void kl_render_blend_disable(void) {
    renderBlendSet(false);
}

extern "C" void kl_render_tint(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    renderTintSet(r, g, b, a);
}

static void renderTintByte(unsigned char *out, float value) {
    if (out)
        // Rounded to the nearest float first so that byte / 255 * 255 reads back as byte.
        *out = static_cast<unsigned char>(value * 255.0f + 1e-3f);
}

// Reads the tint kept in the context, so nothing is asked of GL. Each pointer may be null on its
// own, but the context must exist.
extern "C" void kl_render_tint_get(unsigned char *r, unsigned char *g, unsigned char *b, unsigned char *a) {
    const VIDEO &v = kelvo->video;
    renderTintByte(r, v.tint_r);
    renderTintByte(g, v.tint_g);
    renderTintByte(b, v.tint_b);
    renderTintByte(a, v.tint_a);
}

// Style numbers cross kl_render_line_style_set and its getter untranslated, so the two sets of
// constants must agree; a mismatch stops the build here instead of drawing the wrong style.
static_assert(unsigned{KELVO_LINE_STYLE_PLAIN} == unsigned{RENDER_LINE_PLAIN} &&
                  unsigned{KELVO_LINE_STYLE_GLOW} == unsigned{RENDER_LINE_GLOW},
              "the header's line styles are the render module's");

extern "C" void kl_render_line_style_set(unsigned int style, float width, float glow_width, unsigned char glow_alpha) {
    renderLineStyleSet(style, width, glow_width, glow_alpha);
}

extern "C" void kl_render_line_style_get(unsigned int *style, float *width, float *glow_width,
                                         unsigned char *glow_alpha) {
    const RENDER_LINE_LOOK &look = kelvo->video.line_look;
    if (style)
        *style = look.style;
    if (width)
        *width = look.width;
    if (glow_width)
        *glow_width = look.glow_width;
    if (glow_alpha)
        *glow_alpha = look.glow_alpha;
}

extern "C" void kl_render_clearcolor_set(unsigned char r, unsigned char g, unsigned char b) {
    renderClearColorSet(r, g, b);
}

extern "C" void kl_render_offset(int x, int y) {
    renderOffsetSet(x, y);
}

// The colour bytes are scaled to 0..1, so 51 becomes 0.2 and 255 becomes 1. The call itself only
// sets the fade up: kl_loop runs renderFadeLoop once per frame, so a program that waits for the
// fade must keep calling it.
extern "C" void kl_render_fade_in(unsigned int time, unsigned char r, unsigned char g, unsigned char b) {
    renderFadeFade(time, r / 255.0f, g / 255.0f, b / 255.0f);
}

extern "C" void kl_render_fade_out(unsigned int time) {
    renderFadeUnfade(time);
}

extern "C" int kl_render_fade_status(void) {
    return kelvo->video.fade.fading;
}

extern "C" void kl_render_state_restore(void) {
    renderStateRestore();
}

extern "C" void kl_render_logic_op(unsigned int logicop) {
    renderSetLogicOp(logicop);
}

// kl_loop makes the same renderFlush call once per frame; this one is for flushing in between.
extern "C" void kl_render_flush(void) {
    renderFlush();
}

extern "C" void kl_render_warm_up(void) {
    renderWarmUp();
}

extern "C" int kl_render_draws_get(void) {
    return static_cast<int>(kelvo->video.draws_frame);
}

// ---- the window and its picture ----

static bool videoSizeValid(int w, int h) {
    // Both limits are inclusive. Negative sizes must be refused here because the callers cast to
    // unsigned afterwards, where -1 would turn into 4294967295. The limit is cast to int so that
    // the comparison stays signed.
    return w > 0 && h > 0 && w <= static_cast<int>(VIDEO_LOGICAL_MAX) && h <= static_cast<int>(VIDEO_LOGICAL_MAX);
}

// 0 by 0 skips the range check and reaches videoLogicalSizeSet as a request of its own. A single
// zero, such as 640 by 0, is refused with -1.
extern "C" int kl_video_logical_size_set(int w, int h) {
    if (!(w == 0 && h == 0) && !videoSizeValid(w, h))
        return -1;
    return videoLogicalSizeSet(static_cast<unsigned int>(w), static_cast<unsigned int>(h));
}

// Shares the logical size's limits but has no 0 by 0 case. The platform layer answers true or
// false, which becomes 0 or -1 here.
extern "C" int kl_video_window_size_set(int w, int h) {
    if (!videoSizeValid(w, h))
        return -1;
    return hov_window_size_set(static_cast<unsigned int>(w), static_cast<unsigned int>(h)) ? 0 : -1;
}

extern "C" int kl_video_fullscreen_set(int on) {
    return hov_window_fullscreen_desktop(on) ? 0 : -1;
}

extern "C" int kl_video_fullscreen_get(void) {
    return hov_window_fullscreen_get();
}

// Locals take both numbers first, so either pointer may be null. Look at the result before using
// the sizes: -1 means that the platform layer did not find them.
extern "C" int kl_video_desktop_size_get(int *w, int *h) {
    int dw, dh;
    int found = hov_desktop_size(&dw, &dh);
    if (w)
        *w = dw;
    if (h)
        *h = dh;
    return found ? 0 : -1;
}

extern "C" int kl_video_desktop_usable_get(int *w, int *h) {
    // The platform layer also reports where the usable area starts; x and y only receive that
    // position and are dropped.
    int x, y, uw, uh;
    int found = hov_desktop_usable(&x, &y, &uw, &uh);
    if (w)
        *w = uw;
    if (h)
        *h = uh;
    return found ? 0 : -1;
}

// Gives the picture's rectangle within the drawable, with y flipped to count from the top: for a
// drawable 600 high and a view 480 high starting 50 above the bottom, top is 600 - 50 - 480 = 70.
// Any pointer may be null.
extern "C" void kl_video_drawable_get(int *x, int *y, int *w, int *h, float *scale) {
    const VIEWPORT &view = kelvo->video.view;
    // GL counts rows from the bottom; callers count from the top, as the pointer does.
    const int top = kelvo->video.drawable_h - view.y - view.h;
    if (x)
        *x = view.x;
    if (y)
        *y = top;
    if (w)
        *w = view.w;
    if (h)
        *h = view.h;
    if (scale)
        *scale = videoPixelScale();
}

extern "C" void kl_video_line_smooth_set(int on) {
    videoSmoothSet(on != 0);
}

extern "C" int kl_video_vsync_set(int on) {
    return videoVsyncSet(on);
}

extern "C" int kl_video_vsync_get(void) {
    return kelvo->video.vsync;
}

// ---- render buffers: every operation ignores a null buffer and out-of-range indices ----
namespace {

// Shared by the tile, line, point and rectangle buffers; the member pointer says which field holds
// the elements and so fixes their type. The struct itself comes from malloc with its fields unset,
// so the caller must fill in the count and the rest before handing the buffer out.
template <typename Buffer, typename Element>
Buffer *bufferNew(unsigned int count, Element *Buffer::*array) {
    Buffer *buf = static_cast<Buffer *>(std::malloc(sizeof(Buffer)));
    if (!buf)
        return nullptr;
    // Zeroed elements: a tile, line or rectangle never moved is degenerate at the centre.
    buf->*array = static_cast<Element *>(std::calloc(count ? count : 1, sizeof(Element)));
    // For a count of zero one element was requested, since calloc may answer a zero-sized request
    // with null, which would look like lack of memory here. On a real failure the struct is freed
    // too, so no half-made buffer escapes.
    if (!(buf->*array)) {
        std::free(buf);
        return nullptr;
    }
    return buf;
}

// The array goes first, because its pointer lives in the struct. The handle is cast unchecked, so
// it must be of the kind the member pointer names. The result is null even for a null handle, so a
// caller can clear its variable by assigning it.
template <typename Buffer, typename Element>
void *bufferFree(void *handle, Element *Buffer::*array) {
    Buffer *buf = static_cast<Buffer *>(handle);
    if (buf) {
        std::free(buf->*array);
        std::free(buf);
    }
    return nullptr;
}

// Returns the buffer, not the element, when the index is usable, and null otherwise. A buffer
// without a tilesheet also counts as unusable. A negative index from a caller arrives as a huge
// unsigned number and fails the same comparison.
KELVO_RENDER_BUFFER *tileElement(void *handle, unsigned int tile) {
    auto *buf = static_cast<KELVO_RENDER_BUFFER *>(handle);
    return buf && buf->ts && tile < buf->tiles ? buf : nullptr;
}

KELVO_RENDER_LINE_BUFFER *lineElement(void *handle, unsigned int line) {
    auto *buf = static_cast<KELVO_RENDER_LINE_BUFFER *>(handle);
    return buf && line < buf->lines ? buf : nullptr;
}

}  // namespace

// The buffer borrows the tilesheet and never frees it. The sheet may be null at first; setting and
// moving tiles is then ignored until kl_render_tile_tilesheet supplies one.
extern "C" void *kl_render_tile_new(unsigned int tiles, void *tilesheet) {
    auto *buf = bufferNew(tiles, &KELVO_RENDER_BUFFER::tc);
    if (buf) {
        buf->tiles = tiles;
        buf->ts = static_cast<TILESHEET *>(tilesheet);
    }
    return buf;
}

// Here tile is the place in the buffer and tile_ts the tile's number in the sheet. Only the first
// is checked in this function.
extern "C" void kl_render_tile_set(void *buf, unsigned int tile, unsigned int tile_ts) {
    if (auto *b = tileElement(buf, tile))
        renderCalcTileCache(&b->tc[tile], b->ts, tile_ts);
}

extern "C" void kl_render_tile_move(void *buf, unsigned int tile, int x, int y) {
    if (auto *b = tileElement(buf, tile))
        renderCalcTilePosCache(&b->tc[tile], b->ts, static_cast<float>(x), static_cast<float>(y));
}

extern "C" void kl_render_tile_init(void *buf, unsigned int tile, unsigned int tile_ts, int x, int y) {
    kl_render_tile_set(buf, tile, tile_ts);
    kl_render_tile_move(buf, tile, x, y);
}

extern "C" void kl_render_tile_tilesheet_coord_set(void *buf, unsigned int tile, unsigned int x, unsigned int y,
                                                   unsigned int w, unsigned int h) {
    if (auto *b = tileElement(buf, tile))
        renderSetTileCoord(&b->tc[tile], b->ts, x, y, w, h);
}

// The sheet plays no part in the new size, yet the call is still ignored while the buffer has
// none, because tileElement requires it.
extern "C" void kl_render_tile_size_set(void *buf, unsigned int tile, int w, int h) {
    if (auto *b = tileElement(buf, tile))
        renderTileSetSize(&b->tc[tile], w, h);
}

// Checks the index itself instead of using tileElement, so it works without a sheet too. The
// element returns to the zeroed state it had when the buffer was made.
extern "C" void kl_render_tile_clear(void *buf, unsigned int tile) {
    auto *b = static_cast<KELVO_RENDER_BUFFER *>(buf);
    if (b && tile < b->tiles)
        b->tc[tile] = TILE_CACHE{};
}

// Only the pointer changes. Elements already worked out against the old sheet stay as they are, so
// set and move them again if the new sheet's layout differs.
extern "C" void kl_render_tile_tilesheet(void *buf, void *tilesheet) {
    if (buf)
        static_cast<KELVO_RENDER_BUFFER *>(buf)->ts = static_cast<TILESHEET *>(tilesheet);
}

extern "C" void kl_render_tile_draw(void *buf, int tiles) {
    if (auto *b = static_cast<KELVO_RENDER_BUFFER *>(buf))
        renderCache(b->tc, b->ts, renderClampCount(tiles, b->tiles));
}

extern "C" void kl_render_tile_blit(void *tilesheet, unsigned int tile, int x, int y) {
    renderBlitTile(static_cast<TILESHEET *>(tilesheet), tile, x, y);
}

extern "C" void *kl_render_tile_free(void *buf) {
    return bufferFree(buf, &KELVO_RENDER_BUFFER::tc);
}

// The width belongs to the buffer, so all its lines are drawn equally wide.
extern "C" void *kl_render_line_new(unsigned int lines, unsigned int line_w) {
    auto *buf = bufferNew(lines, &KELVO_RENDER_LINE_BUFFER::lc);
    if (buf) {
        buf->lines = lines;
        buf->line_w = line_w;
    }
    return buf;
}

extern "C" void kl_render_line_move(void *buf, unsigned int line, int x1, int y1, int x2, int y2) {
    if (auto *b = lineElement(buf, line))
        renderLineCalc(&b->lc[line], x1, y1, x2, y2);
}

// Writes nothing unless all four pointers are given, unlike the getters that fill in whichever
// ones they get.
extern "C" void kl_render_line_get(void *buf, unsigned int line, int *x1, int *y1, int *x2, int *y2) {
    auto *b = lineElement(buf, line);
    if (b && x1 && y1 && x2 && y2)
        renderLineGet(&b->lc[line], x1, y1, x2, y2);
}

// renderClampCount fits the requested number to the buffer's size; spin.c passes -1 to draw its
// whole triangle.
extern "C" void kl_render_line_draw(void *buf, int lines) {
    if (auto *b = static_cast<KELVO_RENDER_LINE_BUFFER *>(buf))
        renderLineCache(b->lc, renderClampCount(lines, b->lines), b->line_w);
}

extern "C" void *kl_render_line_free(void *buf) {
    return bufferFree(buf, &KELVO_RENDER_LINE_BUFFER::lc);
}

// A circle is a line buffer with one line more than asked for: 32 gives 33. The guard is needed
// because the largest unsigned value plus one wraps to 0.
extern "C" void *kl_render_circle_new(unsigned int lines, unsigned int line_w) {
    if (lines == ~0u)
        return nullptr;  // one more line would not fit the count
    return kl_render_line_new(lines + 1, line_w);
}

// Recomputes the whole circle, passing the buffer's full count with the extra line included.
extern "C" void kl_render_circle_move(void *buf, int x, int y, int radius) {
    if (auto *b = static_cast<KELVO_RENDER_LINE_BUFFER *>(buf))
        renderCircleCalc(b->lc, b->lines, x, y, radius);
}

extern "C" void kl_render_circle_draw(void *buf) {
    if (auto *b = static_cast<KELVO_RENDER_LINE_BUFFER *>(buf))
        kl_render_line_draw(buf, static_cast<int>(b->lines));
}

extern "C" void *kl_render_circle_free(void *buf) {
    return kl_render_line_free(buf);
}

extern "C" void *kl_render_point_new(unsigned int points, unsigned int point_w) {
    auto *buf = bufferNew(points, &KELVO_RENDER_POINT_BUFFER::pc);
    if (buf) {
        buf->points = points;
        buf->point_w = point_w;
    }
    return buf;
}

// Points have no helper like lineElement, so the null and range checks are made here.
extern "C" void kl_render_point_move(void *buf, unsigned int point, int x, int y) {
    auto *b = static_cast<KELVO_RENDER_POINT_BUFFER *>(buf);
    if (b && point < b->points)
        renderPointCalc(&b->pc[point], x, y);
}

extern "C" void kl_render_point_draw(void *buf, int points) {
    if (auto *b = static_cast<KELVO_RENDER_POINT_BUFFER *>(buf))
        renderPointCache(b->pc, renderClampCount(points, b->points), b->point_w);
}

extern "C" void *kl_render_point_free(void *buf) {
    return bufferFree(buf, &KELVO_RENDER_POINT_BUFFER::pc);
}

extern "C" void *kl_render_rect_new(unsigned int rects) {
    auto *buf = bufferNew(rects, &KELVO_RENDER_RECT_BUFFER::rc);
    if (buf)
        buf->rects = rects;
    return buf;
}

extern "C" void kl_render_rect_move(void *buf, unsigned int rect, int x1, int y1, int x2, int y2) {
    auto *b = static_cast<KELVO_RENDER_RECT_BUFFER *>(buf);
    if (b && rect < b->rects)
        renderRectCalc(&b->rc[rect], x1, y1, x2, y2);
}

extern "C" void kl_render_rect_get(void *buf, unsigned int rect, int *x1, int *y1, int *x2, int *y2) {
    auto *b = static_cast<KELVO_RENDER_RECT_BUFFER *>(buf);
    if (b && rect < b->rects)
        renderRectGet(&b->rc[rect], x1, y1, x2, y2);
}

extern "C" void kl_render_rect_draw(void *buf, int rects) {
    if (auto *b = static_cast<KELVO_RENDER_RECT_BUFFER *>(buf))
        renderRectCache(b->rc, renderClampCount(rects, b->rects));
}

extern "C" void *kl_render_rect_free(void *buf) {
    return bufferFree(buf, &KELVO_RENDER_RECT_BUFFER::rc);
}

// ---- tilesheets ---------------------------------------------------------------------------

extern "C" void *kl_render_tilesheet_new(unsigned int tiles_w, unsigned int tiles_h, unsigned int tile_w,
                                         unsigned int tile_h, unsigned int format) {
    return renderNewTilesheet(tiles_w, tiles_h, tile_w, tile_h, format);
}

extern "C" void *kl_render_tilesheet_load(const char *fname, unsigned int wsq, unsigned int hsq,
                                          unsigned int target_format) {
    return renderTilesheetLoad(fname, wsq, hsq, target_format);
}

extern "C" void *kl_render_tilesheet_isom_load(const char *fname, unsigned int wsq, unsigned int hsq,
                                               unsigned int target_format) {
    return renderTilesheetLoadIsometric(fname, wsq, hsq, target_format);
}

extern "C" void kl_render_tilesheet_geometrics(void *sheet, unsigned int *w, unsigned int *h, unsigned int *tile_w,
                                               unsigned int *tile_h) {
    renderTilesheetGeometrics(static_cast<TILESHEET *>(sheet), w, h, tile_w, tile_h);
}

// The size and data arguments change places on the way: renderUpdateTilesheet takes the data
// before the width and height.
extern "C" void kl_render_tilesheet_update(void *sheet, unsigned int sheet_x, unsigned int sheet_y,
                                           unsigned int change_w, unsigned int change_h, void *data) {
    renderUpdateTilesheet(static_cast<TILESHEET *>(sheet), sheet_x, sheet_y, data, change_w, change_h);
}

// Tile buffers keep a plain pointer to their sheet, so free them or give them another sheet before
// drawing or changing their tiles again.
extern "C" void *kl_render_tilesheet_free(void *sheet) {
    return renderTilesheetFree(static_cast<TILESHEET *>(sheet));
}

extern "C" int kl_render_tilesheet_animation_apply(void *sheet, const char *fname) {
    return renderTilesheetAnimationApply(static_cast<TILESHEET *>(sheet), fname);
}

// kl_loop already runs renderTilesheetAnimateAll every frame; this call is for a single sheet,
// outside that round.
extern "C" void kl_render_tilesheet_animate(void *sheet) {
    renderTilesheetAnimate(static_cast<TILESHEET *>(sheet));
}

extern "C" void kl_render_tilesheet_scale_algorithm(void *sheet, unsigned int scaling) {
    renderTilesheetScalingSet(static_cast<TILESHEET *>(sheet), scaling);
}
