// render_buffers: pixel-to-GL conversion of single elements and the draws of whole element
// arrays. Textured arrays are laid out exactly as GL reads them and drawn at once; lines,
// points and rectangles join the render batch, which copies them with their tint.
// Tilemaps, sprites and text fill TILE_CACHEs through the placement functions here and draw
// through renderCache, so they never call GL themselves.
#include "render_buffers.h"

#include "kelvo.h"
#include "render_gl.h"

#include <cmath>

namespace {

// Fills six vertices as two triangles: top-left, top-right, bottom-right, then bottom-right,
// bottom-left, top-left. Code below relies on this order, taking vertex 0 as the top-left anchor
// and moving the right and bottom edges by index, so it can't change alone.
void setQuad(TILE_CACHE *cache, float left, float top, float right, float bottom) {
    const float xs[6] = {left, right, right, right, left, left};
    const float ys[6] = {top, top, bottom, bottom, bottom, top};
    for (int i = 0; i < 6; i++) {
        cache->vertex[i].coord.x = xs[i];
        cache->vertex[i].coord.y = ys[i];
    }
}

// Window pixel to GL, the one convention of the whole render subsystem.
float glX(int x) {
    return kelvo->video.swgran * static_cast<float>(x) - 1.0f;
}

// Picture y grows downward and GL's upward, hence the subtraction: y 0 gives 1, the top edge.
float glY(int y) {
    return 1.0f - kelvo->video.shgran * static_cast<float>(y);
}

// The inverse of glX; the cast drops the fraction toward zero.
int pixelX(float x) {
    return static_cast<int>((x + 1.0f) / kelvo->video.swgran);
}

int pixelY(float y) {
    return static_cast<int>((1.0f - y) / kelvo->video.shgran);
}

}  // namespace

// Places one tile with its top-left corner at picture pixel (x, y), writing coordinates only.
// Dividing by the tile size gives a position in tiles, which ts->sw and ts->sh turn into GL units:
// x equal to wsq gives tx 1, so left is sw - 1 and right is 2 * sw - 1.
void renderCalcTilePosCache(TILE_CACHE *cache, const TILESHEET *ts, float x, float y) {
    float tx = x / static_cast<float>(ts->wsq);
    float ty = y / static_cast<float>(ts->hsq);
    float left = ts->sw * tx - 1.0f;
    float right = ts->sw + tx * ts->sw - 1.0f;
    float top = 1.0f - ts->sh * ty;
    float bottom = top - ts->sh;
    setQuad(cache, left, top, right, bottom);
}

// Writes only the texture half of the vertices, so it can run before or after the placing. t.r and
// t.s belong to the top-left corner, t.u and t.v to the bottom-right. A tile number past the sheet
// leaves the cache as it was.
void renderCalcTileCache(TILE_CACHE *cache, const TILESHEET *ts, unsigned int tile) {
    if (tile >= ts->tiles)
        return;
    const TILESHEET_TILE &t = ts->tile[tile];
    const float us[6] = {t.r, t.u, t.u, t.u, t.r, t.r};
    const float vs[6] = {t.s, t.s, t.v, t.v, t.v, t.s};
    for (int i = 0; i < 6; i++) {
        cache->vertex[i].tex.u = us[i];
        cache->vertex[i].tex.v = vs[i];
    }
}

// Resizes a quad that has already been placed: vertex 0 stays put and the right and bottom edges
// move. Texture coordinates are untouched, so the same piece of texture stretches or shrinks to
// the new size.
void renderTileSetSize(TILE_CACHE *cache, int w, int h) {
    float right = cache->vertex[0].coord.x + kelvo->video.swgran * static_cast<float>(w);
    float bottom = cache->vertex[0].coord.y - kelvo->video.shgran * static_cast<float>(h);
    cache->vertex[1].coord.x = cache->vertex[2].coord.x = cache->vertex[3].coord.x = right;
    cache->vertex[2].coord.y = cache->vertex[3].coord.y = cache->vertex[4].coord.y = bottom;
}

void renderSetTileCoordinates(TILE_CACHE *cache, float x, float y, float x2, float y2, float u, float v, float u2,
                              float v2) {
    // In GL units y is the bottom edge and y2 the top, so they swap places here; (u, v) lands on
    // the top-left corner and (u2, v2) on the bottom-right.
    setQuad(cache, x, y2, x2, y);
    const float us[6] = {u, u2, u2, u2, u, u};
    const float vs[6] = {v, v, v2, v2, v2, v};
    for (int i = 0; i < 6; i++) {
        cache->vertex[i].tex.u = us[i];
        cache->vertex[i].tex.v = vs[i];
    }
}

void renderSetTileCoordinatesColor(TILE_COLOR_TEX_CACHE *cache, float x, float y, float x2, float y2, float u, float v,
                                   float u2, float v2, const unsigned char *color) {
    TILE_CACHE plain;
    renderSetTileCoordinates(&plain, x, y, x2, y2, u, v, u2, v2);
    for (int i = 0; i < 6; i++) {
        cache->vertex[i].coord = plain.vertex[i].coord;
        cache->vertex[i].tex = plain.vertex[i].tex;
        for (int c = 0; c < 4; c++)
            cache->vertex[i].col.rgba[c] = color[c];
    }
}

// Shows a w x h pixel rectangle of the sheet at one texel per picture pixel, keeping the quad's
// top-left corner, so the cache must be placed first. For a sheet 256 wide, x 64 and w 32 give u
// 0.25 and u2 0.375.
void renderSetTileCoord(TILE_CACHE *cache, const TILESHEET *ts, unsigned int x, unsigned int y, unsigned int w,
                        unsigned int h) {
    float tw = static_cast<float>(ts->w), th = static_cast<float>(ts->h);
    float u = static_cast<float>(x) / tw;
    float v = static_cast<float>(y) / th;
    float u2 = u + static_cast<float>(w) / tw;
    float v2 = v + static_cast<float>(h) / th;
    float left = cache->vertex[0].coord.x;
    float top = cache->vertex[0].coord.y;
    float right = left + kelvo->video.swgran * static_cast<float>(w);
    float bottom = top - kelvo->video.shgran * static_cast<float>(h);
    renderSetTileCoordinates(cache, left, bottom, right, top, u, v, u2, v2);
}

// Each end has its own pixel correction from render_params, subtracted here and added back by
// renderLineGet, so a line reads back correctly only while those values stay the same.
void renderLineCalc(LINE_CACHE *cache, int x, int y, int x2, int y2) {
    const RENDER_PARAMS &p = kelvo->render_params;
    cache->x1 = glX(x - p.line_x1);
    cache->y1 = glY(y - p.line_y1);
    cache->x2 = glX(x2 - p.line_x2);
    cache->y2 = glY(y2 - p.line_y2);
}

void renderLineGet(const LINE_CACHE *cache, int *x, int *y, int *x2, int *y2) {
    const RENDER_PARAMS &p = kelvo->render_params;
    *x = pixelX(cache->x1) + p.line_x1;
    *y = pixelY(cache->y1) + p.line_y1;
    *x2 = pixelX(cache->x2) + p.line_x2;
    *y2 = pixelY(cache->y2) + p.line_y2;
}

void renderPointCalc(POINT_CACHE *cache, int x, int y) {
    cache->coord.x = glX(x);
    cache->coord.y = glY(y);
}

void renderRectCalc(RECT_CACHE *cache, int x1, int y1, int x2, int y2) {
    float l = glX(x1), t = glY(y1), r = glX(x2), b = glY(y2);
    const float xs[6] = {l, r, r, r, l, l};
    const float ys[6] = {t, t, b, b, b, t};
    for (int i = 0; i < 6; i++) {
        cache->coord[i].x = xs[i];
        cache->coord[i].y = ys[i];
    }
}

// Reads the corners by the order renderRectCalc wrote them: 0 is top-left, 1 top-right, 2
// bottom-right. A null output is skipped.
void renderRectGet(const RECT_CACHE *cache, int *x1, int *y1, int *x2, int *y2) {
    if (x1)
        *x1 = pixelX(cache->coord[0].x);
    if (x2)
        *x2 = pixelX(cache->coord[1].x);
    if (y1)
        *y1 = pixelY(cache->coord[0].y);
    if (y2)
        *y2 = pixelY(cache->coord[2].y);
}

void renderCircleCalc(LINE_CACHE *lines, unsigned int count, int x, int y, int radius) {
    // One line would make the division below divide by zero.
    if (count < 2)
        return;
    // Angles are in tenths of a degree. The step rounds down, so (count - 1) * step never passes
    // 3600 and the loop fills exactly count lines. With count 37 the step is 100, and the last
    // line starts a full turn on, over the first one.
    int step = static_cast<int>(3600u / (count - 1));
    // 64-bit products: the 16.16 sine times a large radius must not overflow.
    auto at = [&](int a, int centre, int phase) {
        // A phase of 900, a quarter turn, makes the sine a cosine, which x uses.
        long long s = utilSine(a + phase);
        return centre + static_cast<int>((static_cast<long long>(radius) * s) >> 16);
    };
    unsigned int i = 0;
    for (int a = 0; a <= 3600 && i < count; a += step, i++)
        renderLineCalc(&lines[i], at(a, x, 900), at(a, y, 0), at(a + step, x, 900), at(a + step, y, 0));
}

unsigned int renderClampCount(int requested, unsigned int available) {
    // A negative request wraps to a huge unsigned value and so means everything available: -1 with
    // 10 available gives 10.
    unsigned int count = static_cast<unsigned int>(requested);
    return count > available ? available : count;
}

// Replaces the translation rather than adding to it. Storing it in mv_x and mv_y matters as much
// as the GL call, since the batch adds them to each vertex it copies; vertices already gathered
// keep their old translation.
void renderTranslate(float x, float y) {
    VIDEO &v = kelvo->video;
    v.mv_x = x;
    v.mv_y = y;
    renderStateModelView(x, y);
}

namespace {

// Textured triangles from a tilesheet, in the tint (or their own colours) and the
// translation as they stand.
void texturedState(const TILESHEET *ts, bool colors) {
    const VIDEO &v = kelvo->video;
    // This must come first: issuing the batch keeps the drawing order and sets texturing, arrays
    // and model-view for its own draw, which would undo the lines below.
    renderBatchFlush();
    renderStateTexturing(true);
    renderStateArrays(true, colors);
    renderStateTint();
    renderStateModelView(v.mv_x, v.mv_y);
    renderStateBlend(v.blend != 0);
    renderStateSmooth(false, false);
    renderStateTexture(ts->texhandle);
}

// Untextured triangles with colours of their own, drawn at once.
void coloredState() {
    // The tint is not set here, because the colour array supplies every vertex's colour.
    const VIDEO &v = kelvo->video;
    renderBatchFlush();
    renderStateTexturing(false);
    renderStateArrays(false, true);
    renderStateModelView(v.mv_x, v.mv_y);
    renderStateBlend(v.blend != 0);
    renderStateSmooth(false, false);
}

// The element arrays are x, y float pairs as the batch reads them.
static_assert(sizeof(LINE_CACHE) == 4 * sizeof(float) && sizeof(POINT_CACHE) == 2 * sizeof(float) &&
                  sizeof(RECT_CACHE) == 12 * sizeof(float),
              "line, point and rectangle elements are plain coordinate pairs");

}  // namespace

void renderCache(const TILE_CACHE *cache, const TILESHEET *ts, unsigned int tiles) {
    if (!cache || !ts || tiles == 0)
        return;
    // The state goes before the pointers, as the flush inside it points GL at the batch's own
    // vertices.
    texturedState(ts, false);
    glVertexPointer(2, GL_FLOAT, sizeof(TEX_VERTEX), &cache->vertex[0].coord);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TEX_VERTEX), &cache->vertex[0].tex);
    renderDrawArrays(GL_TRIANGLES, 0, static_cast<int>(6u * tiles));
}

void renderColCache(const TILE_COLOR_TEX_CACHE *cache, const TILESHEET *ts, unsigned int tiles) {
    if (!cache || !ts || tiles == 0)
        return;
    texturedState(ts, true);
    glVertexPointer(2, GL_FLOAT, sizeof(COLOR_TEX_VERTEX), &cache->vertex[0].coord);
    glTexCoordPointer(2, GL_FLOAT, sizeof(COLOR_TEX_VERTEX), &cache->vertex[0].tex);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(COLOR_TEX_VERTEX), &cache->vertex[0].col);
    renderDrawArrays(GL_TRIANGLES, 0, static_cast<int>(6u * tiles));
    renderStateColorLost();
}

// The width is in picture pixels and is scaled to the drawable: 2 at a scale of 1.5 asks for 3.
// The vertices are copied or drawn before the return, so the caller may then reuse the array.
void renderLineCache(const LINE_CACHE *cache, unsigned int lines, unsigned int line_w) {
    if (!cache || lines == 0)
        return;
    renderBatchAdd(BATCH_LINES, static_cast<float>(line_w) * videoPixelScale(), reinterpret_cast<const float *>(cache),
                   2u * lines);
}

void renderPointCache(const POINT_CACHE *cache, unsigned int points, unsigned int point_w) {
    if (!cache || points == 0)
        return;
    renderBatchAdd(BATCH_POINTS, static_cast<float>(point_w) * videoPixelScale(),
                   reinterpret_cast<const float *>(cache), points);
}

void renderRectCache(const RECT_CACHE *cache, unsigned int rects) {
    if (!cache || rects == 0)
        return;
    // Triangles have no width, so a constant 0 lets successive rectangle draws share a batch.
    renderBatchAdd(BATCH_TRIANGLES, 0.0f, reinterpret_cast<const float *>(cache), 6u * rects);
}

void renderTriCache(const TRI_COLOR_CACHE *cache, unsigned int triangles) {
    if (!cache || triangles == 0)
        return;
    coloredState();
    glVertexPointer(2, GL_FLOAT, sizeof(COLOR_VERTEX), &cache->vertex[0].coord);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(COLOR_VERTEX), &cache->vertex[0].col);
    renderDrawArrays(GL_TRIANGLES, 0, static_cast<int>(3u * triangles));
    renderStateColorLost();
}

// Draws four corners (x, y pairs) with four float RGBA colours, shifted by (x, y) in GL units. The
// translation is then moved by (back_x, back_y), so the caller must pass the opposite shift to get
// the old one back.
void renderColorStrip(const float corners[8], const float colors[16], float x, float y, float back_x, float back_y) {
    renderBatchFlush();
    renderModelViewTranslate(x, y);
    coloredState();
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glColorPointer(4, GL_FLOAT, 0, colors);
    renderDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    renderStateColorLost();
    renderModelViewTranslate(back_x, back_y);
}

void renderBlitTile(const TILESHEET *ts, unsigned int tile, int x, int y) {
    // The range check is needed here too: renderCalcTileCache would return early and leave the
    // local cache's texture coordinates uninitialised.
    if (!ts || tile >= ts->tiles)
        return;
    TILE_CACHE cache;
    renderCalcTileCache(&cache, ts, tile);
    renderCalcTilePosCache(&cache, ts, static_cast<float>(x), static_cast<float>(y));
    // GL reads the vertices during the draw call, so a cache on the stack lives long enough.
    renderCache(&cache, ts, 1);
}
