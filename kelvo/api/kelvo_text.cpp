// kelvo_text: the exported font and text-surface operations; fonts and surfaces cross the
// interface as untyped handles and each call forwards to the text module.
#include "kelvo.h"
#include "text.h"
#include "utf8.h"

namespace {

// Fonts and surfaces are both void pointers to the caller, so the compiler cannot catch one passed
// for the other. Choosing the right cast in each function below is what keeps them apart.
TEXT_FONT *asFont(void *font) {
    return static_cast<TEXT_FONT *>(font);
}

TEXT_SURFACE *asSurface(void *surface) {
    return static_cast<TEXT_SURFACE *>(surface);
}

// Lists the accepted values one by one instead of testing a range, so it does not depend on how
// the constants are numbered. A new orientation has to be added here before callers can use it.
bool isOrientation(int o) {
    return o == KELVO_TEXT_O_LEFT_TO_RIGHT || o == KELVO_TEXT_O_RIGHT_TO_LEFT || o == KELVO_TEXT_O_TOP_TO_BOTTOM;
}

}  // namespace

extern "C" void *kl_font_load(const char *fname, int pixel_height, int page_w, int page_h) {
    return textLoadFont(fname, pixel_height, page_w, page_h);
}

// Null and empty strings measure 0 and never reach the decoder. Otherwise a single character is
// decoded from s and measured, however long the string is.
extern "C" int kl_font_glyph_w(void *font, const char *s) {
    if (!s || !*s)
        return 0;
    return textGetGlyphWidth(asFont(font), utf8GetChar(s));
}

extern "C" int kl_font_string_w(void *font, const char *string) {
    return textGetStringWidth(asFont(font), string);
}

extern "C" int kl_font_glyph_h(void *font) {
    return textFontGetH(asFont(font));
}

extern "C" int kl_font_glyph_hs(void *font) {
    return textFontGetHS(asFont(font));
}

extern "C" int kl_font_word_w(void *font, const char *string, int *bytes) {
    return textStringWordLength(asFont(font), string, bytes);
}

extern "C" int kl_font_string_geometrics(void *font, const char *string, int linelen, int *string_w) {
    return textStringGeometrics(asFont(font), string, linelen, string_w);
}

// Differs from kl_text_surface_color_new only in the NORMAL mode. Note that font comes first here
// but second in the text module's call.
extern "C" void *kl_text_surface_new(void *font, int glyphs, unsigned int linelen, int x, int y) {
    return textMakeRenderSurface(glyphs, asFont(font), linelen, x, y, NORMAL);
}

extern "C" void *kl_text_surface_color_new(void *font, int glyphs, unsigned int linelen, int x, int y) {
    return textMakeRenderSurface(glyphs, asFont(font), linelen, x, y, COLOR);
}

extern "C" void kl_text_surface_reset(void *surface) {
    textResetSurface(asSurface(surface));
}

extern "C" void *kl_text_surface_free(void *surface) {
    return textSurfaceDestroy(asSurface(surface));
}

extern "C" int kl_text_surface_char_append(void *surface, const char *c) {
    return textSurfaceAppendChar(asSurface(surface), c);
}

extern "C" void kl_text_surface_string_append(void *surface, const char *string) {
    textSurfaceAppendString(asSurface(surface), string);
}

// Callers give no alpha, so the colour is always set fully opaque at 255.
extern "C" void kl_text_surface_color_next(void *surface, unsigned char r, unsigned char g, unsigned char b) {
    textSurfaceColorNextSet(asSurface(surface), r, g, b, 255);
}

extern "C" void kl_text_surface_draw(void *surface) {
    textRender(asSurface(surface));
}

extern "C" void kl_text_surface_offset_next_add(void *surface, int pixels) {
    textSurfaceSkip(asSurface(surface), pixels);
}

extern "C" void kl_text_surface_offset_next_set(void *surface, int x_pos) {
    textSurfaceSetPos(asSurface(surface), x_pos);
}

// Both values are tested before either is cast to the enumeration, so one bad value leaves the
// surface's orientation wholly as it was, with no half-applied pair. The caller gets no sign of
// the refusal.
extern "C" void kl_text_surface_orientation(void *surface, int prim, int sec) {
    if (!isOrientation(prim) || !isOrientation(sec))
        return;
    textSurfaceSetOrientation(asSurface(surface), static_cast<KELVO_FONT_ORIENTATION>(prim),
                              static_cast<KELVO_FONT_ORIENTATION>(sec));
}
