// render: the GL render state of the window: set-up, pacing, textures and their filters,
// the client arrays, blending, tint, clear colour, offset, fades and logic operations; the
// exported operations only forward here. Only the main thread, which owns the GL context,
// calls here.
// A fade of 0 ms completes at once instead of dividing by zero.
#include "render.h"

#include "hov.h"
#include "imgload.h"
#include "kelvo.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

int videoInitGL(int w, int h) {
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return 0;
}

int videoInit(const char *wtitle, int screenw, int screenh, int fullscreen) {
    if (!hov_window_create(wtitle, static_cast<unsigned int>(screenw), static_cast<unsigned int>(screenh),
                           static_cast<unsigned int>(fullscreen), 16)) {
        std::fprintf(stderr, "videoInit(): Fatal error: Unable to open a window\n");
        return -1;
    }
    VIDEO &v = kelvo->video;
    v.swgran = 2.0f / static_cast<float>(screenw);
    v.shgran = 2.0f / static_cast<float>(screenh);
    v.w = static_cast<unsigned int>(screenw);
    v.h = static_cast<unsigned int>(screenh);
    v.camx = v.camy = 0;
    v.offset_x = v.offset_y = 0;
    v.time = hov_ticks();
    v.blend = 0;
    v.fullscreen = fullscreen;
    videoInitGL(screenw, screenh);
    kelvo->platform.fullscreen = static_cast<unsigned int>(fullscreen);
    v.tint_r = v.tint_g = v.tint_b = v.tint_a = 1.0f;
    return 0;
}

void videoSwapBuffers() {
    hov_render_buffer_swap();
}

void videoClearScreen() {
    glClear(GL_COLOR_BUFFER_BIT);
}

unsigned int videoPacingDelay(unsigned int now, unsigned int frame_start) {
    int elapsed = static_cast<int>(now - frame_start);
    int delay = VIDEO_FRAME_MS - elapsed;
    return delay < 0 ? 0u : static_cast<unsigned int>(delay);
}

int videoLoop() {
    videoSwapBuffers();
    videoClearScreen();
    hov_sleep(videoPacingDelay(hov_ticks(), kelvo->video.time));
    kelvo->video.time = hov_ticks();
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
    glBindTexture(GL_TEXTURE_2D, texture);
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
}

void videoTextureFilterSet(unsigned int texture, bool smooth) {
    glBindTexture(GL_TEXTURE_2D, texture);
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

static void renderFadeDraw(const FADE_STRUCT &f) {
    static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
    const VIDEO &v = kelvo->video;
    if (!v.blend)
        glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(f.r, f.g, f.b, f.a);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
    if (!v.blend)
        glDisable(GL_BLEND);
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
    if (logicop == 0) {
        glDisable(GL_COLOR_LOGIC_OP);
        return;
    }
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(logicop <= 5 ? ops[logicop - 1] : GL_COPY);
}

void renderModelViewTranslate(float x, float y) {
    glTranslatef(x, y, 0.0f);
}

void renderBegin() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void renderEnd() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void renderBlendSet(bool on) {
    kelvo->video.blend = on ? 1 : 0;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void renderTintSet(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    VIDEO &v = kelvo->video;
    v.tint_r = static_cast<float>(r) / 255.0f;
    v.tint_g = static_cast<float>(g) / 255.0f;
    v.tint_b = static_cast<float>(b) / 255.0f;
    v.tint_a = static_cast<float>(a) / 255.0f;
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
}

void renderClearColorSet(unsigned char r, unsigned char g, unsigned char b) {
    constexpr float scale = 1.0f / 255.0f;
    glClearColor(r * scale, g * scale, b * scale, 0.0f);
}

// The camera replaces the whole model-view matrix, so offsets never accumulate.
void renderOffsetSet(int x, int y) {
    VIDEO &v = kelvo->video;
    glLoadIdentity();
    glTranslatef(static_cast<float>(-x) * v.swgran, static_cast<float>(y) * v.shgran, 0.0f);
    v.offset_x = -x;
    v.offset_y = y;
}

// Re-applies what kelvo->video records (camera, texturing, blend) over whatever state other GL
// users left behind.
void renderStateRestore() {
    const VIDEO &v = kelvo->video;
    renderOffsetSet(-v.offset_x, v.offset_y);
    glEnable(GL_TEXTURE_2D);
    renderBlendSet(v.blend != 0);
}
