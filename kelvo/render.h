// render: the OpenGL 1.x render state: the window's GL set-up and projection, frame
// pacing and swap, textures, blending, tint, clear colour, camera offset, full-screen
// fades and the colour logic operation. Picture pixels map to GL as
// (x * swgran - 1, 1 - y * shgran); the camera lives only in the model-view matrix. The
// picture (w x h: the window's first size, or the logical size once set) is scaled into the
// window's drawable by the viewport, keeping its aspect behind black bars.
#pragma once

#include "viewport.h"

struct FADE_STRUCT {
    float r, g, b;
    float a;           // opacity, 0 none to 1 covered
    float fadefactor;  // 1 / duration in ms
    unsigned int fadestart;
    int fadeprog;   // ms elapsed in the last step that changed a
    float fadedir;  // +1 fading in, -1 fading out, 0 still
    int fading;     // 0 none, 1 in, 2 faded, -1 out
};

struct VIDEO {
    FADE_STRUCT fade;
    float swgran, shgran;
    unsigned int w, h;
    unsigned int camx, camy;
    unsigned int time;  // tick at which the last frame's pacing sleep ended
    int offset_x, offset_y;
    float tint_r, tint_g, tint_b, tint_a;
    int blend;
    int fullscreen;
    unsigned int window_w, window_h;  // the size the window opened with: the default picture
    int logical;                      // 1 while a logical size is set: the window resizes freely
    VIEWPORT view;                    // the picture's place in the drawable
    int drawable_w, drawable_h;       // the drawable the viewport was fitted to
    int vsync;                        // 0: paced here, 1: the display's sync, 2: adaptive sync
    int smooth;                       // 1: lines and points are drawn smoothed
    unsigned int frame_ms;            // the pacing period
    unsigned char clear_r, clear_g, clear_b;
};

struct RENDER_PARAMS {
    int line_x1, line_y1, line_x2, line_y2;
};

constexpr int VIDEO_FRAME_MS = 16;
constexpr unsigned int VIDEO_LOGICAL_MAX = 16384;  // the largest logical side

int videoInit(const char *wtitle, int screenw, int screenh, int fullscreen);
int videoInitGL(int w, int h);
int videoLoop();
void videoSwapBuffers();
void videoClearScreen();
unsigned int videoAddTexture(const void *data, int w, int h);
unsigned int videoAddTextureA8(const void *data, int w, int h);
unsigned int videoAddTextureRGBA4(const void *data, int w, int h);
unsigned int videoAddTextureRGB5A1(const void *data, int w, int h);
void videoRemoveTexture(unsigned int texture);
void videoTextureFilterSet(unsigned int texture, bool smooth);
void videoDestroy();
int videoSetIcon(const char *icon);
// How long to sleep so a frame that started at frame_start lasts period ms.
unsigned int videoPacingDelay(unsigned int now, unsigned int frame_start, unsigned int period = VIDEO_FRAME_MS);
// Fits the viewport to the drawable's size now and applies it.
void videoViewportUpdate();
int videoLogicalSizeSet(unsigned int w, unsigned int h);
int videoVsyncSet(int on);
void videoSmoothSet(bool on);
// Window points (as the pointer reports them) to picture pixels.
void videoPointToPicture(int *x, int *y);
// Drawable pixels per picture pixel: line widths and point sizes scale by it.
float videoPixelScale();

int renderInit();
int renderLineTest();
void renderFadeLoop();
void renderFadeFade(unsigned int time, float r, float g, float b);
void renderFadeUnfade(unsigned int time);
void renderSetLogicOp(unsigned int logicop);

// The state the exported render operations set; kelvo->video keeps a copy of what GL cannot
// be asked for cheaply (blend, tint, offset) so the state can be read back and restored.
void renderBegin();
void renderEnd();
void renderBlendSet(bool on);
void renderTintSet(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
void renderClearColorSet(unsigned char r, unsigned char g, unsigned char b);
void renderOffsetSet(int x, int y);
void renderStateRestore();

// Adds a translation of (x, y) GL units to the current model-view matrix (text surfaces draw
// at their origin this way and take it back afterwards, keeping the camera offset).
void renderModelViewTranslate(float x, float y);
