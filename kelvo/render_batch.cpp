// render_batch: the gathered vertices and their one draw. A vertex is translated and coloured
// here exactly as GL would do it (the model-view translation added in float, the tint's own
// floats), and the batch is drawn through an identity model-view, so a batched frame has the
// pixels of the same draws made one by one. The array grows on demand to a fixed limit; past
// it, or without memory for it, draws are split or go to GL as they come. A glowing batch of
// lines is drawn twice, halo then core, and both passes add to the picture, so the order of
// the gathered draws does not change its pixels either.
#include "render_batch.h"

#include "kelvo.h"
#include "render_gl.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned int BATCH_VERTICES_FIRST = 4096;

constexpr GLenum batch_mode[] = {GL_LINES, GL_POINTS, GL_TRIANGLES};
// The vertices of one primitive: a draw is split only between primitives.
constexpr unsigned int batch_unit[] = {2, 1, 3};

bool batchGrow(RENDER_BATCH &b, unsigned int more) {
    unsigned int want = std::max(b.capacity, BATCH_VERTICES_FIRST);
    while (want - b.used < more && want < BATCH_VERTICES_MAX)
        want *= 2;
    want = std::min(want, BATCH_VERTICES_MAX);
    if (want <= b.capacity)
        return false;
    auto *grown = static_cast<BATCH_VERTEX *>(std::realloc(b.vertex, want * sizeof(BATCH_VERTEX)));
    if (!grown)
        return false;
    b.vertex = grown;
    b.capacity = want;
    return true;
}

// How many of `vertices` fit now, whole primitives only, after growing or issuing the batch
// to make room; 0 when there is no room at all.
unsigned int batchRoom(RENDER_BATCH &b, unsigned int vertices, unsigned int unit) {
    if (b.capacity - b.used < vertices)
        batchGrow(b, vertices);
    unsigned int room = b.capacity - b.used;
    if (room < vertices && room < unit) {
        renderBatchFlush();
        room = b.capacity;
    }
    room -= room % unit;
    return std::min(vertices, room);
}

void batchCopy(RENDER_BATCH &b, const float *xy, unsigned int vertices) {
    const VIDEO &v = kelvo->video;
    const float rgba[4] = {v.tint_r, v.tint_g, v.tint_b, v.tint_a};
    BATCH_VERTEX *out = b.vertex + b.used;
    for (unsigned int i = 0; i < vertices; i++) {
        out[i].x = xy[2 * i] + v.mv_x;
        out[i].y = xy[2 * i + 1] + v.mv_y;
        std::copy(rgba, rgba + 4, out[i].rgba);
    }
    b.used += vertices;
}

// How a draw of `kind` at `size` looks in the line style in force. A glowing line takes the
// style's core width when it has one, a glowing point at least that size; the core is
// smoothed as the program chose for every line. On Mesa's llvmpipe the cost of a line is
// mostly its set-up, which smoothing doubles and each pass repeats: a smoothed core over a
// halo made the game's play frame 1.4 times as dear as plain, a hard one 1.1 times. Points
// get no halo: a frame holds thousands of particles, and a second pass of them made the frame
// twice as dear.
BATCH_LOOK batchLook(BATCH_KIND kind, float size) {
    const VIDEO &v = kelvo->video;
    if (kind == BATCH_TRIANGLES)
        return {kind, 0.0f, false, false, 0.0f, 0.0f};
    const bool smooth = v.smooth != 0;
    const RENDER_LINE_LOOK &style = v.line_look;
    if (style.style != RENDER_LINE_GLOW)
        return {kind, size, smooth, false, 0.0f, 0.0f};
    const float scale = videoPixelScale();
    const float core = style.width * scale;
    if (kind == BATCH_LINES ? core > 0.0f : core > size)
        size = core;
    if (kind == BATCH_POINTS || style.glow_width <= 0.0f || style.glow_alpha == 0)
        return {kind, size, smooth, true, 0.0f, 0.0f};
    return {kind, size, smooth, true, style.glow_width * scale, static_cast<float>(style.glow_alpha) / 255.0f};
}

// The state of an untextured draw: smoothed lines and points carry their coverage in alpha,
// which only blending shows, so blending is on around them whatever the program chose. A
// glowing draw adds to the picture, at a width GL really draws (past it GL would draw
// nothing or clamp on its own, depending on the driver).
void batchState(BATCH_KIND kind, float size, bool smooth, bool glow) {
    renderStateTexturing(false);
    if (glow)
        size = renderLimitSize(kind == BATCH_POINTS, smooth, size);
    if (kind == BATCH_LINES)
        renderStateLineWidth(size);
    else if (kind == BATCH_POINTS)
        renderStatePointSize(size);
    renderStateSmooth(kind == BATCH_LINES && smooth, kind == BATCH_POINTS && smooth);
    if (glow)
        renderStateBlendAdditive();
    else
        renderStateBlend(kelvo->video.blend || smooth);
}

void batchCoreState(const BATCH_LOOK &look) {
    batchState(look.kind, look.size, look.smooth, look.glow);
}

// The halo has hard edges: it is faint, and smoothing it would cost as much as the pass.
void batchHaloState(const BATCH_LOOK &look) {
    batchState(look.kind, look.halo_size, false, true);
}

// One draw straight from the caller's array, in the tint and through GL's model-view: the
// halo first, when there is one, in the tint with its alpha scaled as the batch scales it.
void batchDrawDirect(const BATCH_LOOK &look, const float *xy, unsigned int vertices) {
    const VIDEO &v = kelvo->video;
    renderStateArrays(false, false);
    renderStateModelView(v.mv_x, v.mv_y);
    glVertexPointer(2, GL_FLOAT, 0, xy);
    if (look.halo_size > 0.0f) {
        batchHaloState(look);
        renderStateColor(v.tint_r, v.tint_g, v.tint_b, v.tint_a * look.halo_share);
        renderDrawArrays(batch_mode[look.kind], 0, static_cast<int>(vertices));
    }
    batchCoreState(look);
    renderStateTint();
    renderDrawArrays(batch_mode[look.kind], 0, static_cast<int>(vertices));
}

// The halo's colours for the gathered vertices: each one's tint with its alpha scaled, so a
// draw faded by its tint fades in both passes. Null without memory for them: the halo is
// then left out of this batch.
const float *batchHaloColors(RENDER_BATCH &b) {
    if (b.halo_capacity < b.capacity) {
        auto *grown = static_cast<float(*)[4]>(std::realloc(b.halo, b.capacity * sizeof(*b.halo)));
        if (!grown)
            return nullptr;
        b.halo = grown;
        b.halo_capacity = b.capacity;
    }
    const float share = b.look.halo_share;
    for (unsigned int i = 0; i < b.used; i++) {
        const float *rgba = b.vertex[i].rgba;
        b.halo[i][0] = rgba[0];
        b.halo[i][1] = rgba[1];
        b.halo[i][2] = rgba[2];
        b.halo[i][3] = rgba[3] * share;
    }
    return b.halo[0];
}

}  // namespace

void renderBatchAdd(BATCH_KIND kind, float size, const float *xy, unsigned int vertices) {
    RENDER_BATCH &b = kelvo->video.batch;
    const BATCH_LOOK look = batchLook(kind, size);
    if (b.used && b.look != look)
        renderBatchFlush();
    b.look = look;
    while (vertices > 0) {
        unsigned int take = b.off ? 0 : batchRoom(b, vertices, batch_unit[kind]);
        if (take == 0) {
            renderBatchFlush();
            batchDrawDirect(look, xy, vertices);
            return;
        }
        batchCopy(b, xy, take);
        xy += 2 * static_cast<size_t>(take);
        vertices -= take;
    }
}

void renderBatchFlush() {
    RENDER_BATCH &b = kelvo->video.batch;
    if (b.used == 0)
        return;
    const BATCH_LOOK &look = b.look;
    const int count = static_cast<int>(b.used);
    renderStateArrays(false, true);
    renderStateModelView(0.0f, 0.0f);
    glVertexPointer(2, GL_FLOAT, sizeof(BATCH_VERTEX), &b.vertex[0].x);
    const float *halo = look.halo_size > 0.0f ? batchHaloColors(b) : nullptr;
    if (halo) {
        batchHaloState(look);
        glColorPointer(4, GL_FLOAT, 0, halo);
        renderDrawArrays(batch_mode[look.kind], 0, count);
    }
    batchCoreState(look);
    glColorPointer(4, GL_FLOAT, sizeof(BATCH_VERTEX), b.vertex[0].rgba);
    renderDrawArrays(batch_mode[look.kind], 0, count);
    renderStateColorLost();
    b.used = 0;
}

void renderBatchSetEnabled(bool on) {
    renderBatchFlush();
    kelvo->video.batch.off = !on;
}
