// imgload: decodes image files with stb_image, reading through the file layer so images are
// found in the write dir, working dir, mounted images and data dir alike. The caller owns the
// pixels of the result and frees them with free(). stb sizes its buffers by the header alone,
// so the header is read first and an image larger than the caps is never decoded.
#include "imgload.h"

#include "filesystem.h"
#include "hov.h"

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>

namespace {

int imgloadRead(void *user, char *data, int size) {
    if (size <= 0)
        return 0;
    return static_cast<int>(fsFileRead(data, static_cast<size_t>(size), static_cast<FILESYSTEM_FILE *>(user)));
}

void imgloadSkip(void *user, int n) {
    fsFileSeek(static_cast<FILESYSTEM_FILE *>(user), n, 1);
}

int imgloadEOF(void *user) {
    return fsFileEOF(static_cast<FILESYSTEM_FILE *>(user));
}

constexpr stbi_io_callbacks callbacks = {imgloadRead, imgloadSkip, imgloadEOF};

// No texture is wider or taller, and the pixel cap keeps one decode at 64 MiB of RGBA.
constexpr int IMGLOAD_SIDE_MAX = 16384;
constexpr long long IMGLOAD_PIXELS_MAX = 1ll << 24;

bool imgloadSizeIsSane(int w, int h) {
    return w > 0 && h > 0 && w <= IMGLOAD_SIDE_MAX && h <= IMGLOAD_SIDE_MAX &&
           static_cast<long long>(w) * h <= IMGLOAD_PIXELS_MAX;
}

// Reads the size the header announces and leaves the file at its start for the decode; false
// when stb knows no such header.
bool imgloadHeaderSize(FILESYSTEM_FILE *f, int *w, int *h) {
    int comp = 0;
    bool known = stbi_info_from_callbacks(&callbacks, f, w, h, &comp) != 0;
    return fsFileSeek(f, 0, SEEK_SET) == 0 && known;
}

}  // namespace

IMGLOAD_DATA imgloadBAD(const char *fname) {
    hov_report("Unable to load image %s\n", fname ? fname : "(null)");
    return IMGLOAD_DATA{0, 0, nullptr};
}

IMGLOAD_DATA imgloadSTB(const char *fname) {
    FILESYSTEM_FILE *f = fsFileOpen(fname, "rb");
    if (!f)
        return imgloadBAD(fname);
    int w = 0, h = 0, comp = 0;
    bool known = imgloadHeaderSize(f, &w, &h);
    if (!known || !imgloadSizeIsSane(w, h)) {
        fsFileClose(f);
        return known ? imgloadBAD(fname) : IMGLOAD_DATA{0, 0, nullptr};
    }
    stbi_uc *pixels = stbi_load_from_callbacks(&callbacks, f, &w, &h, &comp, 4);
    fsFileClose(f);
    if (pixels && !imgloadSizeIsSane(w, h)) {
        stbi_image_free(pixels);
        return imgloadBAD(fname);
    }
    if (!pixels)
        return IMGLOAD_DATA{0, 0, nullptr};
    // stb allocates with malloc, so the caller's free() matches.
    return IMGLOAD_DATA{w, h, reinterpret_cast<unsigned int *>(pixels)};
}

IMGLOAD_DATA imgloadLoad(const char *fname) {
    if (!fname)
        return imgloadBAD(fname);
    return imgloadSTB(fname);
}

void imgloadDownsample(IMGLOAD_DATA *img, unsigned int target_format) {
    if (!img || !img->img_data)
        return;
    size_t count = static_cast<size_t>(img->w) * static_cast<size_t>(img->h);
    for (size_t i = 0; i < count; i++) {
        unsigned int p = img->img_data[i];
        if (target_format == KELVO_PFORMAT_RGBA4)
            p = ((p & 0xF0u) << 8) | ((p & 0xF000u) >> 4) | ((p & 0xF00000u) >> 16) | ((p & 0xF0000000u) >> 28);
        else if (target_format == KELVO_PFORMAT_RGB5A1)
            p = ((p & 0xF8u) << 8) | ((p & 0xF800u) >> 5) | ((p & 0xF80000u) >> 18) | ((p & 0x80000000u) >> 31);
        else
            return;
        img->img_data[i] = p;
    }
}
