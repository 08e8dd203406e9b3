// render: the GL render state of the window: set-up, pacing, textures and their filters,
// the client arrays, blending, tint, clear colour, offset, fades and logic operations; the
// exported operations only forward here. Only the main thread, which owns the GL context,
// calls here. A shadow of GL's state (kelvo->video.gl) lets every change skip what GL already
// holds; the calls a program can watch (tint, offset, blending) still reach GL at once.
// A fade of 0 ms completes at once instead of dividing by zero. The blend function mixes by
// alpha everywhere but in glowing draws, which add and put it back at the next other draw.
#include "render.h"

#include "hov.h"
#include "imgload.h"
#include "kelvo.h"
#include "render_gl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sets one shadowed piece of state through `apply` unless GL is known to hold `want`.
template <typename T, typename Apply>
void stateSet(unsigned int bit, T &held, T want, Apply apply) {
    RENDER_GL_STATE &s = kelvo->video.gl;
    if ((s.known & bit) && held == want)
        return;
    apply(want);
    held = want;
    s.known |= bit;
}

void capabilitySet(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void clientStateSet(GLenum array, bool on) {
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}

void stateArrays(bool vertex, bool texcoord, bool color) {
    RENDER_GL_STATE &s = kelvo->video.gl;
    if ((s.known & RENDER_KNOWN_ARRAYS) && s.vertex_array == vertex && s.texcoord_array == texcoord &&
        s.color_array == color)
        return;
    bool all = !(s.known & RENDER_KNOWN_ARRAYS);
    if (all || s.vertex_array != vertex)
        clientStateSet(GL_VERTEX_ARRAY, vertex);
    if (all || s.texcoord_array != texcoord)
        clientStateSet(GL_TEXTURE_COORD_ARRAY, texcoord);
    if (all || s.color_array != color)
        clientStateSet(GL_COLOR_ARRAY, color);
    s.vertex_array = vertex;
    s.texcoord_array = texcoord;
    s.color_array = color;
    s.known |= RENDER_KNOWN_ARRAYS;
}

void blendSet(bool on) {
    stateSet(RENDER_KNOWN_BLEND, kelvo->video.gl.blend, on, [](bool v) { capabilitySet(GL_BLEND, v); });
}

// Set wherever blending is, so a draw after a glowing one mixes by alpha again.
void blendFuncSet(bool additive) {
    stateSet(RENDER_KNOWN_BLEND_FUNC, kelvo->video.gl.blend_add, additive,
             [](bool add) { glBlendFunc(GL_SRC_ALPHA, add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA); });
}

void stateColor(float r, float g, float b, float a) {
    RENDER_GL_STATE &s = kelvo->video.gl;
    const float want[4] = {r, g, b, a};
    if ((s.known & RENDER_KNOWN_COLOR) && std::equal(want, want + 4, s.color))
        return;
    glColor4f(r, g, b, a);
    std::copy(want, want + 4, s.color);
    s.known |= RENDER_KNOWN_COLOR;
}

}  // namespace

void renderStateTexturing(bool on) {
    stateSet(RENDER_KNOWN_TEXTURING, kelvo->video.gl.texturing, on, [](bool v) { capabilitySet(GL_TEXTURE_2D, v); });
}

void renderStateArrays(bool texcoord, bool color) {
    stateArrays(true, texcoord, color);
}

void renderStateTint() {
    const VIDEO &v = kelvo->video;
    stateColor(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
}

void renderStateColor(float r, float g, float b, float a) {
    stateColor(r, g, b, a);
}

void renderStateColorLost() {
    kelvo->video.gl.known &= ~RENDER_KNOWN_COLOR;
}

void renderStateBlend(bool on) {
    blendSet(on);
    blendFuncSet(false);
}

void renderStateBlendAdditive() {
    blendSet(true);
    blendFuncSet(true);
}

void renderStateSmooth(bool lines, bool points) {
    RENDER_GL_STATE &s = kelvo->video.gl;
    if ((s.known & RENDER_KNOWN_SMOOTH) && s.line_smooth == lines && s.point_smooth == points)
        return;
    bool all = !(s.known & RENDER_KNOWN_SMOOTH);
    if (all || s.line_smooth != lines)
        capabilitySet(GL_LINE_SMOOTH, lines);
    if (all || s.point_smooth != points)
        capabilitySet(GL_POINT_SMOOTH, points);
    s.line_smooth = lines;
    s.point_smooth = points;
    s.known |= RENDER_KNOWN_SMOOTH;
}

void renderStateLineWidth(float w) {
    stateSet(RENDER_KNOWN_LINE_W, kelvo->video.gl.line_w, w, [](float v) { glLineWidth(v); });
}

void renderStatePointSize(float size) {
    stateSet(RENDER_KNOWN_POINT_W, kelvo->video.gl.point_w, size, [](float v) { glPointSize(v); });
}

float renderLimitSize(bool points, bool smooth, float size) {
    const RENDER_GL_LIMITS &l = kelvo->video.limits;
    const float *range =
        points ? (smooth ? l.point_smooth : l.point_aliased) : (smooth ? l.line_smooth : l.line_aliased);
    if (!(range[1] >= range[0] && range[0] > 0.0f))
        return size;  // GL gave no range: it clamps by itself
    return std::clamp(size, range[0], range[1]);
}

// The matrix is loaded as the camera always loaded it, identity then one translation, so GL
// holds exactly the floats given.
void renderStateModelView(float x, float y) {
    RENDER_GL_STATE &s = kelvo->video.gl;
    if ((s.known & RENDER_KNOWN_MODELVIEW) && s.mv_x == x && s.mv_y == y)
        return;
    glLoadIdentity();
    glTranslatef(x, y, 0.0f);
    s.mv_x = x;
    s.mv_y = y;
    s.known |= RENDER_KNOWN_MODELVIEW;
}

void renderStateTexture(unsigned int texture) {
    stateSet(RENDER_KNOWN_TEXTURE, kelvo->video.gl.texture, texture,
             [](unsigned int v) { glBindTexture(GL_TEXTURE_2D, v); });
}

void renderDrawArrays(unsigned int mode, int first, int count) {
    kelvo->video.draws++;
    glDrawArrays(mode, first, count);
}

void renderFlush() {
    renderBatchFlush();
    const VIDEO &v = kelvo->video;
    renderStateTexturing(true);
    stateArrays(v.frame_open, v.frame_open, false);
    renderStateTint();
    renderStateModelView(v.mv_x, v.mv_y);
    renderStateBlend(v.blend != 0);
    renderStateSmooth(false, false);
}

static void videoLimitsRead(RENDER_GL_LIMITS &l) {
    glGetFloatv(GL_SMOOTH_LINE_WIDTH_RANGE, l.line_smooth);
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, l.line_aliased);
    glGetFloatv(GL_SMOOTH_POINT_SIZE_RANGE, l.point_smooth);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, l.point_aliased);
}

int videoInitGL(int w, int h) {
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    videoLimitsRead(kelvo->video.limits);
    kelvo->video.gl.known = 0;
    return 0;
}

int videoInit(const char *wtitle, int screenw, int screenh, int fullscreen) {
    if (!hov_window_create(wtitle, static_cast<unsigned int>(screenw), static_cast<unsigned int>(screenh),
                           static_cast<unsigned int>(fullscreen), 16)) {
        // The platform's line said why; this one repeats it, so the last failure holds both.
        std::string why = hov_report_last();
        hov_report("videoInit(): Fatal error: Unable to open a window: %s\n", why.c_str());
        return -1;
    }
    VIDEO &v = kelvo->video;
    v.swgran = 2.0f / static_cast<float>(screenw);
    v.shgran = 2.0f / static_cast<float>(screenh);
    v.w = static_cast<unsigned int>(screenw);
    v.h = static_cast<unsigned int>(screenh);
    v.camx = v.camy = 0;
    v.offset_x = v.offset_y = 0;
    v.mv_x = v.mv_y = 0.0f;
    v.time = hov_ticks();
    v.blend = 0;
    v.fullscreen = fullscreen;
    videoInitGL(screenw, screenh);
    kelvo->platform.fullscreen = static_cast<unsigned int>(fullscreen);
    v.tint_r = v.tint_g = v.tint_b = v.tint_a = 1.0f;
    v.window_w = v.w;
    v.window_h = v.h;
    v.logical = 0;
    v.vsync = 0;
    v.smooth = 0;
    v.line_look = RENDER_LINE_LOOK{};
    v.frame_ms = VIDEO_FRAME_MS;
    v.clear_r = v.clear_g = v.clear_b = 0;
    videoViewportUpdate();
    return 0;
}

// The picture's pixel size in GL units, and the camera, which is kept in those units.
static void videoPictureSizeSet(unsigned int w, unsigned int h) {
    VIDEO &v = kelvo->video;
    v.w = w;
    v.h = h;
    v.swgran = 2.0f / static_cast<float>(w);
    v.shgran = 2.0f / static_cast<float>(h);
    renderOffsetSet(-v.offset_x, v.offset_y);
    kelvo->platform.screen_w = w;
    kelvo->platform.screen_h = h;
}

static void videoViewportApply(const VIDEO &v) {
    renderBatchFlush();  // gathered for the placement they were drawn in
    glViewport(v.view.x, v.view.y, v.view.w, v.view.h);
    if (viewportHasBars(v.view, v.drawable_w, v.drawable_h)) {
        // Nothing drawn, not even a wide line at the edge, reaches the bars.
        glScissor(v.view.x, v.view.y, v.view.w, v.view.h);
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void videoViewportUpdate() {
    VIDEO &v = kelvo->video;
    int dw, dh;
    hov_window_drawable_size(&dw, &dh);
    // A minimised window may report no size: the last placement stays until it comes back.
    if (dw <= 0 || dh <= 0) {
        if (v.view.w > 0)
            return;
        dw = static_cast<int>(v.w);
        dh = static_cast<int>(v.h);
    }
    v.drawable_w = dw;
    v.drawable_h = dh;
    v.view = viewportFit(v.w, v.h, dw, dh);
    videoViewportApply(v);
}

int videoLogicalSizeSet(unsigned int w, unsigned int h) {
    VIDEO &v = kelvo->video;
    if (!v.window_w || (w == 0) != (h == 0) || w > VIDEO_LOGICAL_MAX || h > VIDEO_LOGICAL_MAX)
        return -1;
    v.logical = w != 0;
    videoPictureSizeSet(v.logical ? w : v.window_w, v.logical ? h : v.window_h);
    hov_window_resizable_set(v.logical);
    videoViewportUpdate();
    return 0;
}

int videoVsyncSet(int on) {
    VIDEO &v = kelvo->video;
    v.vsync = hov_swap_interval_set(on);
    int hz = v.vsync ? hov_display_refresh() : 0;
    v.frame_ms = hz > 0 ? static_cast<unsigned int>(1000 / hz) : static_cast<unsigned int>(VIDEO_FRAME_MS);
    return v.vsync;
}

void videoSmoothSet(bool on) {
    kelvo->video.smooth = on;
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
}

void videoPointToPicture(int *x, int *y) {
    const VIDEO &v = kelvo->video;
    int ww, wh;
    hov_window_size(&ww, &wh);
    viewportToPicture(v.view, v.w, v.h, ww, wh, v.drawable_w, v.drawable_h, x, y);
}

float videoPixelScale() {
    float scale = kelvo->video.view.scale;
    return scale > 0.0f ? scale : 1.0f;
}

void videoSwapBuffers() {
    renderBatchFlush();
    VIDEO &v = kelvo->video;
    v.draws_frame = v.draws;
    v.draws = 0;
    hov_render_buffer_swap();
}

// Bars are black whatever the clear colour: the scissor comes off for one clear of the
// whole drawable, then the picture gets its own colour.
void videoClearScreen() {
    renderBatchFlush();
    const VIDEO &v = kelvo->video;
    if (!glIsEnabled(GL_SCISSOR_TEST)) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glDisable(GL_SCISSOR_TEST);
    const bool black = !v.clear_r && !v.clear_g && !v.clear_b;
    if (!black)
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    if (!black) {
        renderClearColorSet(v.clear_r, v.clear_g, v.clear_b);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

unsigned int videoPacingDelay(unsigned int now, unsigned int frame_start, unsigned int period) {
    int elapsed = static_cast<int>(now - frame_start);
    int delay = static_cast<int>(period) - elapsed;
    return delay < 0 ? 0u : static_cast<unsigned int>(delay);
}

// With the display's sync the swap itself waits for the refresh; a swap that came back well
// inside the period did not wait (a hidden window, a driver that ignores the interval), and
// only then does the loop sleep the rest. Without sync every frame is paced to 16 ms here.
int videoLoop() {
    VIDEO &v = kelvo->video;
    videoSwapBuffers();
    videoViewportUpdate();
    videoClearScreen();
    unsigned int now = hov_ticks();
    bool synced = v.vsync && static_cast<int>(now - v.time) + 2 >= static_cast<int>(v.frame_ms);
    // The sleep's clock and the tick clock differ: a sleep may end a tick early, so the
    // rest is slept again.
    for (unsigned int delay = videoPacingDelay(now, v.time, v.frame_ms); !synced && delay > 0;
         delay = videoPacingDelay(now, v.time, v.frame_ms)) {
        hov_sleep(delay);
        now = hov_ticks();
    }
    v.time = now;
    return 0;
}

// One filter both ways: a texture offers a single scaling choice, smooth or sharp.
static void videoBoundTextureFilter(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

static unsigned int videoTextureNew(const void *data, int w, int h, GLint format, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    renderStateTexture(texture);
    videoBoundTextureFilter(filter);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, static_cast<GLenum>(format), GL_UNSIGNED_BYTE, data);
    return texture;
}

unsigned int videoAddTexture(const void *data, int w, int h) {
    return videoTextureNew(data, w, h, GL_RGBA, GL_LINEAR);
}

unsigned int videoAddTextureA8(const void *data, int w, int h) {
    return videoTextureNew(data, w, h, GL_ALPHA, GL_NEAREST);
}

// 16-bit textures are not offered by this GL path.
unsigned int videoAddTextureRGBA4(const void *, int, int) {
    return 0;
}

unsigned int videoAddTextureRGB5A1(const void *, int, int) {
    return 0;
}

void videoRemoveTexture(unsigned int texture) {
    GLuint name = texture;
    glDeleteTextures(1, &name);
    // Deleting the bound texture binds none; the name may come back for a new one.
    if (kelvo->video.gl.texture == texture)
        kelvo->video.gl.known &= ~RENDER_KNOWN_TEXTURE;
}

void videoTextureFilterSet(unsigned int texture, bool smooth) {
    renderStateTexture(texture);
    videoBoundTextureFilter(smooth ? GL_LINEAR : GL_NEAREST);
}

void videoDestroy() {}

int videoSetIcon(const char *icon) {
    if (!icon)
        return 0;
    IMGLOAD_DATA img = imgloadLoad(icon);
    if (!img.img_data)
        return -1;  // the image loader has said why
    hov_icon_set(img.img_data, img.w, img.h);
    std::free(img.img_data);
    return 0;
}

int renderInit() {
    renderTSRefInit();
    FADE_STRUCT &f = kelvo->video.fade;
    f.fading = 0;
    f.fadedir = 0.0f;
    f.a = 0.0f;
    f.fadestart = 0;
    f.fadeprog = 0;
    return 0;
}

int renderLineTest() {
    videoClearScreen();
    videoClearScreen();
    RENDER_PARAMS &p = kelvo->render_params;
    p.line_x1 = p.line_y1 = p.line_x2 = p.line_y2 = 0;
    return 0;
}

void renderFadeFade(unsigned int time, float r, float g, float b) {
    FADE_STRUCT &f = kelvo->video.fade;
    if (f.fadedir == 1.0f || f.a == 1.0f)
        return;
    f.r = r;
    f.g = g;
    f.b = b;
    f.fadestart = hov_ticks();
    f.fadeprog = 0;
    if (time == 0) {
        // Nothing to animate: the next frame draws the colour fully.
        f.fadedir = 0.0f;
        f.a = 1.0f;
        f.fading = 2;
        return;
    }
    f.fadefactor = 1.0f / static_cast<float>(time);
    f.fadedir = 1.0f;
    f.fading = 1;
}

void renderFadeUnfade(unsigned int time) {
    FADE_STRUCT &f = kelvo->video.fade;
    if (f.fadedir == -1.0f || f.a == 0.0f)
        return;
    if (time == 0) {
        // The next frame draws nothing and ends the fade.
        f.fadedir = 0.0f;
        f.a = 0.0f;
        f.fading = -1;
        return;
    }
    // A fade in of 0 ms left no progress behind; the fade out then starts fully covered.
    unsigned int progress = (f.a == 1.0f && f.fadeprog == 0) ? time : static_cast<unsigned int>(f.fadeprog);
    f.fadedir = -1.0f;
    f.fadestart = hov_ticks() - time + progress;
    f.fadefactor = 1.0f / static_cast<float>(time);
    f.fading = -1;
}

static void renderFadeStep(FADE_STRUCT &f) {
    int elapsed = static_cast<int>(hov_ticks() - f.fadestart);
    if (elapsed < 0)
        elapsed = 1;
    if (f.fadedir != 0.0f) {
        f.a = f.fadefactor * f.fadedir * static_cast<float>(elapsed);
        f.fadeprog = elapsed;
    }
    if (f.fadedir < 0.0f)
        f.a += 1.0f;
    if (f.fading == -1 && f.fadedir == 0.0f) {
        f.fading = 0;  // a 0 ms fade out
    } else if (f.a < 0.0f && f.fadedir < 0.0f) {
        f.fadedir = 0.0f;
        f.a = 0.0f;
        f.fading = 0;
    } else if (f.a >= 1.0f && f.fadedir > 0.0f) {
        f.fadedir = 0.0f;
        f.a = 1.0f;
        f.fading = 2;
    }
}

// Through the model-view as it stands, as everything else is drawn.
void renderOverlayDraw(float r, float g, float b, float a) {
    static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
    const VIDEO &v = kelvo->video;
    renderBatchFlush();
    renderStateBlend(true);
    renderStateTexturing(false);
    renderStateSmooth(false, false);
    stateArrays(true, false, false);
    renderStateModelView(v.mv_x, v.mv_y);
    stateColor(r, g, b, a);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    renderDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

static void renderFadeDraw(const FADE_STRUCT &f) {
    renderOverlayDraw(f.r, f.g, f.b, f.a);
}

void renderFadeLoop() {
    FADE_STRUCT &f = kelvo->video.fade;
    if (f.a == 0.0f && f.fading == 0)
        return;
    renderFadeStep(f);
    renderFadeDraw(f);
}

void renderSetLogicOp(unsigned int logicop) {
    static constexpr GLenum ops[] = {GL_AND, GL_NAND, GL_OR, GL_NOR, GL_XOR};
    renderBatchFlush();
    if (logicop == 0) {
        glDisable(GL_COLOR_LOGIC_OP);
        return;
    }
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(logicop <= 5 ? ops[logicop - 1] : GL_COPY);
}

// Added in float as glTranslatef adds it to the matrix, so the sum is GL's to the bit.
void renderModelViewTranslate(float x, float y) {
    VIDEO &v = kelvo->video;
    v.mv_x = x + v.mv_x;
    v.mv_y = y + v.mv_y;
    renderStateModelView(v.mv_x, v.mv_y);
}

void renderBegin() {
    kelvo->video.frame_open = 1;
    stateArrays(true, true, false);
}

void renderEnd() {
    kelvo->video.frame_open = 0;
    renderFlush();
}

void renderBlendSet(bool on) {
    VIDEO &v = kelvo->video;
    if ((v.blend != 0) != on)
        renderBatchFlush();  // the gathered draws were made under the old choice
    v.blend = on ? 1 : 0;
    renderStateBlend(on);
}

void renderTintSet(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    VIDEO &v = kelvo->video;
    v.tint_r = static_cast<float>(r) / 255.0f;
    v.tint_g = static_cast<float>(g) / 255.0f;
    v.tint_b = static_cast<float>(b) / 255.0f;
    v.tint_a = static_cast<float>(a) / 255.0f;
    renderStateTint();
}

// A width as the style keeps it: NaN and anything not above 0 is 0 (none), and no more than
// the most a style allows.
static float renderLineStyleWidth(float w) {
    if (!(w > 0.0f))
        return 0.0f;
    return std::min(w, RENDER_LINE_STYLE_WIDTH_MAX);
}

void renderLineStyleSet(unsigned int style, float width, float glow_width, unsigned char glow_alpha) {
    if (style != RENDER_LINE_PLAIN && style != RENDER_LINE_GLOW)
        return;
    const RENDER_LINE_LOOK look{style, renderLineStyleWidth(width), renderLineStyleWidth(glow_width), glow_alpha};
    RENDER_LINE_LOOK &now = kelvo->video.line_look;
    if (look != now)
        renderBatchFlush();  // the gathered draws were made in the old style
    now = look;
}

void renderClearColorSet(unsigned char r, unsigned char g, unsigned char b) {
    constexpr float scale = 1.0f / 255.0f;
    VIDEO &v = kelvo->video;
    v.clear_r = r;
    v.clear_g = g;
    v.clear_b = b;
    glClearColor(r * scale, g * scale, b * scale, 0.0f);
}

// The camera replaces the whole model-view matrix, so offsets never accumulate.
void renderOffsetSet(int x, int y) {
    VIDEO &v = kelvo->video;
    v.mv_x = static_cast<float>(-x) * v.swgran;
    v.mv_y = static_cast<float>(y) * v.shgran;
    renderStateModelView(v.mv_x, v.mv_y);
    v.offset_x = -x;
    v.offset_y = y;
}

// Re-applies what kelvo->video records (camera, texturing, blend) over whatever state other GL
// users left behind.
void renderStateRestore() {
    VIDEO &v = kelvo->video;
    renderBatchFlush();
    v.gl.known = 0;
    renderOffsetSet(-v.offset_x, v.offset_y);
    renderStateTexturing(true);
    renderBlendSet(v.blend != 0);
    videoViewportApply(v);
}
