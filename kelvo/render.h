// render: the OpenGL 1.x render state: the window's GL set-up and projection, frame
// pacing and swap, textures, blending, tint, clear colour, camera offset, full-screen
// fades and the colour logic operation. Picture pixels map to GL as
// (x * swgran - 1, 1 - y * shgran); the camera lives only in the model-view matrix. The
// picture (w x h: the window's first size, or the logical size once set) is scaled into the
// window's drawable by the viewport, keeping its aspect behind black bars. Untextured draws
// gather in a batch (render_batch) and reach GL when the state changes or the frame ends.
// Lines and points have a style, plain or glowing, that is render state like the tint.
#pragma once

#include "render_batch.h"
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

// What GL holds of the state the library sets, so that a draw changes only what differs. A
// clear bit of `known` means GL's value is not known (at start-up, after a program's own GL
// code, after a draw that leaves it undefined) and the next draw that needs it sets it.
struct RENDER_GL_STATE {
    unsigned int known;  // RENDER_KNOWN_ bits
    bool texturing, blend, line_smooth, point_smooth;
    bool blend_add;  // the blend function adds (glow) instead of mixing by alpha
    bool vertex_array, texcoord_array, color_array;
    float line_w, point_w;
    float color[4];
    float mv_x, mv_y;  // the model-view matrix, always a translation
    unsigned int texture;
};

enum RENDER_KNOWN : unsigned int {
    RENDER_KNOWN_TEXTURING = 1u << 0,
    RENDER_KNOWN_BLEND = 1u << 1,
    RENDER_KNOWN_SMOOTH = 1u << 2,
    RENDER_KNOWN_ARRAYS = 1u << 3,
    RENDER_KNOWN_LINE_W = 1u << 4,
    RENDER_KNOWN_POINT_W = 1u << 5,
    RENDER_KNOWN_COLOR = 1u << 6,
    RENDER_KNOWN_MODELVIEW = 1u << 7,
    RENDER_KNOWN_TEXTURE = 1u << 8,
    RENDER_KNOWN_BLEND_FUNC = 1u << 9,
};

// How lines and points are drawn: plain (as the smoothing and blending choices say) or
// glowing. Widths are picture pixels, already cleaned: 0 to RENDER_LINE_STYLE_WIDTH_MAX.
enum RENDER_LINE_STYLE : unsigned int {
    RENDER_LINE_PLAIN = 0,
    RENDER_LINE_GLOW = 1,
};

struct RENDER_LINE_LOOK {
    unsigned int style;        // RENDER_LINE_STYLE
    float width;               // the glow's core; 0: each buffer's own width
    float glow_width;          // the halo; 0: none
    unsigned char glow_alpha;  // the halo's share of the tint's alpha, in 255ths; 0: no halo
    bool operator==(const RENDER_LINE_LOOK &) const = default;
};

constexpr float RENDER_LINE_STYLE_WIDTH_MAX = 64.0f;

// The widths and sizes GL draws, in drawable pixels, smoothed and not ([0] the least, [1] the
// most); a wider request is drawn at the most.
struct RENDER_GL_LIMITS {
    float line_smooth[2], line_aliased[2];
    float point_smooth[2], point_aliased[2];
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
    float mv_x, mv_y;         // the model-view translation the library's calls describe, GL units
    int frame_open;           // 1 between kl_render_begin and kl_render_end
    RENDER_GL_STATE gl;       // what GL holds
    RENDER_GL_LIMITS limits;  // what GL can draw, read when the window opens
    RENDER_LINE_LOOK line_look;
    RENDER_BATCH batch;        // untextured draws not yet issued
    unsigned int draws;        // GL draw calls made so far
    unsigned int draws_frame;  // GL draw calls the last finished frame made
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
// Sets the line style; an unknown style changes nothing, widths outside 0 to
// RENDER_LINE_STYLE_WIDTH_MAX (NaN included) are brought inside it.
void renderLineStyleSet(unsigned int style, float width, float glow_width, unsigned char glow_alpha);

// The GL state a draw needs, each changed only where GL holds something else. The vertex
// array is always on for a draw; renderStateArrays picks the others.
void renderStateTexturing(bool on);
void renderStateArrays(bool texcoord, bool color);
void renderStateTint();
void renderStateColor(float r, float g, float b, float a);
void renderStateColorLost();  // after a draw with a colour array, GL's colour is undefined
// Blending on or off, mixing by alpha when on; additive blending adds the source, scaled by
// its alpha, to the picture.
void renderStateBlend(bool on);
void renderStateBlendAdditive();
void renderStateSmooth(bool lines, bool points);
void renderStateLineWidth(float w);
void renderStatePointSize(float size);
// A width or size in drawable pixels brought inside what GL draws for lines or points,
// smoothed or not.
float renderLimitSize(bool points, bool smooth, float size);
void renderStateModelView(float x, float y);
void renderStateTexture(unsigned int texture);
// Every glDraw* of the library goes through here, which counts it.
void renderDrawArrays(unsigned int mode, int first, int count);
// Issues the batch and leaves GL as the library's calls describe it (texturing on, the tint,
// the translation, the program's blending, no smoothing, the arrays of the frame bracket),
// for a program's own GL code or pixel read-back.
void renderFlush();
// Draws once, out of sight, every kind of draw the library makes, so a driver that builds
// its pipelines on first use does it now; the picture is cleared afterwards.
void renderWarmUp();
// The full-picture quad the fades draw, in a colour with its alpha, blended.
void renderOverlayDraw(float r, float g, float b, float a);

// Adds a translation of (x, y) GL units to the current model-view matrix (text surfaces draw
// at their origin this way and take it back afterwards, keeping the camera offset).
void renderModelViewTranslate(float x, float y);
