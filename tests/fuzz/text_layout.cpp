// Fuzz target: measuring and laying out arbitrary bytes as UTF-8 with the game's body font.
// The first two bytes are the line length (signed), the rest the text; every measure must
// end, stay inside the string and agree with a surface's capacity. Glyphs are rendered into
// pages whose GL calls are no-ops (no window). The font comes from <build>/data.
#include "kelvo.h"
#include "text.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEXT_FONT *fuzzFont() {
    static TEXT_FONT *font = [] {
        if (!kl_init_partial("rididoda-fuzz"))
            std::abort();
        kelvo->video.swgran = 2.0f / 800.0f;
        kelvo->video.shgran = 2.0f / 480.0f;
        char exe[PATH_MAX] = {};
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
        dir = dir.substr(0, dir.rfind('/'));
        TEXT_FONT *f = textLoadFont((dir + "/../../data/vectroid.ttf").c_str(), 32, 512, 512);
        if (!f)
            std::abort();
        return f;
    }();
    return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 4096)
        return 0;
    TEXT_FONT *font = fuzzFont();
    int linelen = static_cast<int16_t>(data[0] | (data[1] << 8));
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    const char *s = text.c_str();  // stops at the first NUL, like every caller's string
    const int len = static_cast<int>(std::strlen(s));

    int bytes = -1, w = -1;
    textStringWordLength(font, s, &bytes);
    if (bytes < 0 || bytes > len)
        std::abort();
    int on_line = textStringBytesOnLine(font, s, linelen, &w);
    if (on_line < 0 || on_line > len || (linelen >= 0 && w > linelen))
        std::abort();
    int widest = -1;
    int height = textStringGeometrics(font, s, linelen, &widest);
    if (height < 0 || widest < 0 || (height == 0 && widest != 0))
        std::abort();
    textGetStringWidth(font, s);

    auto *srf = static_cast<TEXT_SURFACE *>(
        textMakeRenderSurface(64, font, static_cast<unsigned int>(linelen), 10, 10, (size & 1) ? COLOR : NORMAL));
    textSurfaceAppendString(srf, s);
    int quads = 0;
    for (const TEXT_GLYPH_CACHE *run = srf->g_cache; run; run = run->next)
        quads += run->glyphs;
    if (srf->index > srf->len || quads != srf->index)
        std::abort();
    textSurfaceDestroy(srf);
    return 0;
}
