// kelvo_video: the exported render-state operations; each acts at once on the GL state of
// the main thread.
#include "kelvo.h"

#include <GL/gl.h>

extern "C" void kl_render_begin(void) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

extern "C" void kl_render_end(void) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

extern "C" void kl_render_blend_enable(void) {
    kelvo->video.blend = 1;
    glEnable(GL_BLEND);
}

extern "C" void kl_render_blend_disable(void) {
    kelvo->video.blend = 0;
    glDisable(GL_BLEND);
}

extern "C" void kl_render_tint(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    VIDEO &v = kelvo->video;
    v.tint_r = static_cast<float>(r) / 255.0f;
    v.tint_g = static_cast<float>(g) / 255.0f;
    v.tint_b = static_cast<float>(b) / 255.0f;
    v.tint_a = static_cast<float>(a) / 255.0f;
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
}

static void renderTintByte(unsigned char *out, float value) {
    if (out)
        // Rounded to the nearest float first so that byte / 255 * 255 reads back as byte.
        *out = static_cast<unsigned char>(value * 255.0f + 1e-3f);
}

extern "C" void kl_render_tint_get(unsigned char *r, unsigned char *g, unsigned char *b, unsigned char *a) {
    const VIDEO &v = kelvo->video;
    renderTintByte(r, v.tint_r);
    renderTintByte(g, v.tint_g);
    renderTintByte(b, v.tint_b);
    renderTintByte(a, v.tint_a);
}

extern "C" void kl_render_clearcolor_set(unsigned char r, unsigned char g, unsigned char b) {
    constexpr float scale = 1.0f / 255.0f;
    glClearColor(r * scale, g * scale, b * scale, 0.0f);
}

extern "C" void kl_render_offset(int x, int y) {
    VIDEO &v = kelvo->video;
    glLoadIdentity();
    glTranslatef(static_cast<float>(-x) * v.swgran, static_cast<float>(y) * v.shgran, 0.0f);
    v.offset_x = -x;
    v.offset_y = y;
}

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
    kl_render_offset(-kelvo->video.offset_x, kelvo->video.offset_y);
    glEnable(GL_TEXTURE_2D);
    if (kelvo->video.blend)
        kl_render_blend_enable();
    else
        kl_render_blend_disable();
}

extern "C" void kl_render_logic_op(unsigned int logicop) {
    renderSetLogicOp(logicop);
}
