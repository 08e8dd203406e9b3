// tilemap: owns a map's cell array and its renderer. Cells come zeroed or from an image whose
// pixels are folded, in place, into 16-bit cell values (top four bits of each channel).
#include "tilemap.h"

#include "imgload.h"

#include <cstdlib>
#include <cstring>

namespace {

// Takes ownership of data from the moment it is called: on success the record keeps it, and on
// either failure it is freed here, so callers must not free it after a null return.
TILEMAP_ENTRY *tilemapWrap(unsigned int *data, int w, int h, unsigned int invs_div, TILESHEET *tilesheet,
                           unsigned int mask, unsigned int iso) {
    auto *tm = static_cast<TILEMAP_ENTRY *>(std::malloc(sizeof(TILEMAP_ENTRY)));
    if (!tm) {
        std::free(data);
        return nullptr;
    }
    tm->w = w;
    tm->h = h;
    tm->data = data;
    // A nonzero iso picks the isometric renderer and is also handed on to it; both renderers get
    // the same cell array that the record owns.
    tm->render = iso ? renderTilemapCreateISO(w, h, data, 0, 0, invs_div, tilesheet, mask, iso)
                     : renderTilemapCreate(w, h, data, 0, 0, invs_div, tilesheet, mask);
    if (!tm->render) {
        std::free(data);
        std::free(tm);
        return nullptr;
    }
    return tm;
}

// Keeps the high nibble of each channel, red lowest. Bytes 0x12, 0x34, 0x56, 0x78 give 0x7531, so
// a cell never exceeds 0xFFFF.
unsigned int cellFromPixel(unsigned int pixel) {
    unsigned char c[4];
    std::memcpy(c, &pixel, 4);  // R, G, B, A in memory
    return static_cast<unsigned int>(c[0] >> 4) | static_cast<unsigned int>(c[1] >> 4) << 4 |
           static_cast<unsigned int>(c[2] >> 4) << 8 | static_cast<unsigned int>(c[3] >> 4) << 12;
}

}  // namespace

TILEMAP_ENTRY *tilemapNew(unsigned int invs_div, TILESHEET *tilesheet, unsigned int mask, int w, int h,
                          unsigned int iso) {
    if (w < 0 || h < 0 || !tilesheet)
        return nullptr;
    // The extra element keeps the request above zero bytes for an empty map, where calloc may
    // return null and look like a failure.
    auto *data = static_cast<unsigned int *>(std::calloc(static_cast<size_t>(w) * h + 1, sizeof(unsigned int)));
    if (!data)
        return nullptr;
    return tilemapWrap(data, w, h, invs_div, tilesheet, mask, iso);
}

TILEMAP_ENTRY *tilemapLoad(const char *fname, unsigned int invs_div, TILESHEET *tilesheet, unsigned int mask,
                           unsigned int iso) {
    IMGLOAD_DATA img = imgloadLoad(fname);
    if (!img.img_data)
        return nullptr;
    // By now the image is already loaded, so this rejection has to release it.
    if (!tilesheet) {
        std::free(img.img_data);
        return nullptr;
    }
    size_t cells = static_cast<size_t>(img.w) * static_cast<size_t>(img.h);
    for (size_t i = 0; i < cells; i++)
        img.img_data[i] = cellFromPixel(img.img_data[i]);
    return tilemapWrap(img.img_data, img.w, img.h, invs_div, tilesheet, mask, iso);
}

// Frees the renderer and the cells but leaves the tilesheet alone, since the map does not own it.
// Returning null lets a caller clear its pointer in the same statement.
TILEMAP_ENTRY *tilemapFree(TILEMAP_ENTRY *tm) {
    if (!tm)
        return nullptr;
    renderTilemapFree(tm->render);
    std::free(tm->data);
    std::free(tm);
    return nullptr;
}
