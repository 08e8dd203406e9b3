// tilesheet: owns each sheet's texture, tile table and animation, and the context's reference
// table (kelvo->tsr) through which sheets loaded from files are shared by name. A slot is free
// when its name is null, so every name can be registered, even one whose byte sum is 0.
// Loaded images are cut to their whole tiles before upload and height detection, so the two
// always agree on the row stride and the upload never exceeds the texture.
#include "tilesheet.h"

#include "bitwise.h"
#include "filesystem.h"
#include "imgload.h"
#include "kelvo.h"
#include "readers.h"
#include "render_gl.h"

#include <cstdlib>
#include <cstring>

namespace {

// A count of zero still asks for one element, so callers can read null as a failed allocation and
// not as an empty request.
template <typename T>
Owned<T> allocate(size_t count) {
    return ownedBlock<T>((count ? count : 1) * sizeof(T));
}

// No GL texture is this large; the bound also keeps tile counts inside 32 bits.
constexpr unsigned long long TEXTURE_SIDE_MAX = 32768;
// Animation files are a few lines; one of 16 MiB or more is not one.
constexpr size_t ANIMATION_FILE_MAX = (16u << 20) - 1;

// Copying the pixel to bytes picks the fourth byte in memory, which is alpha in RGBA order
// whatever the byte order of the machine; a shift would depend on it.
unsigned char alphaOf(unsigned int pixel) {
    unsigned char bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return bytes[3];
}

// The pixels of an alpha sheet are the images' alpha bytes.
Owned<unsigned char> alphaBytes(const unsigned int *pixels, size_t count) {
    Owned<unsigned char> bytes = allocate<unsigned char>(count);
    if (bytes)
        for (size_t i = 0; i < count; i++)
            bytes[i] = alphaOf(pixels[i]);
    return bytes;
}

// Uploads RGBA pixels, converted to alpha bytes for an alpha sheet.
void uploadPixels(TILESHEET *ts, unsigned int x, unsigned int y, const unsigned int *pixels, unsigned int w,
                  unsigned int h) {
    // Callers pass RGBA pixels whatever the sheet's format is. If the alpha copy cannot be
    // allocated, nothing is uploaded and the texture keeps its old contents.
    if (ts->format != KELVO_PFORMAT_ALPHA) {
        renderUpdateTilesheet(ts, x, y, pixels, w, h);
        return;
    }
    if (Owned<unsigned char> bytes = alphaBytes(pixels, static_cast<size_t>(w) * h))
        renderUpdateTilesheet(ts, x, y, bytes.get(), w, h);
}

// The top-left pw x ph pixels of an image, rows packed.
Owned<unsigned int> cropImage(const IMGLOAD_DATA &img, unsigned int pw, unsigned int ph) {
    Owned<unsigned int> out = allocate<unsigned int>(static_cast<size_t>(pw) * ph);
    if (out)
        for (unsigned int row = 0; row < ph; row++)
            std::memcpy(&out[static_cast<size_t>(row) * pw], img.img_data + static_cast<size_t>(row) * img.w,
                        pw * sizeof(unsigned int));
    return out;
}

}  // namespace

// Fills the table for a plain grid from sizes renderNewTilesheet has already set. Texture
// coordinates are fractions of the whole texture, not of the tiled area: with 32-pixel tiles in a
// texture 128 wide, tw is 0.25, and the last of three columns ends at u = 0.75. The reference
// count restarts at 1, so this must not run on a sheet that is already shared.
void renderPopulateTilesheet(TILESHEET *ts, unsigned int tiles_w, unsigned int tiles_h) {
    const VIDEO &v = kelvo->video;
    float tw = static_cast<float>(ts->wsq) / static_cast<float>(ts->w);
    float th = static_cast<float>(ts->hsq) / static_cast<float>(ts->h);
    ts->swgran = v.swgran;
    ts->shgran = v.shgran;
    ts->sw = v.swgran * static_cast<float>(ts->wsq);
    ts->sh = v.shgran * static_cast<float>(ts->hsq);
    ts->tiles = tiles_w * tiles_h;
    ts->ref_count = 1;
    for (unsigned int i = 0; i < tiles_h; i++)
        for (unsigned int j = 0; j < tiles_w; j++) {
            TILESHEET_TILE &t = ts->tile[i * tiles_w + j];
            t.r = static_cast<float>(j) * tw;
            t.s = static_cast<float>(i) * th;
            t.u = t.r + tw;
            t.v = t.s + th;
            t.h_p = ts->sh;  // a whole tile until height detection says otherwise
        }
}

TILESHEET *renderNewTilesheet(unsigned int tiles_w, unsigned int tiles_h, unsigned int tile_w, unsigned int tile_h,
                              unsigned int format) {
    // The products are taken in 64 bits so that huge arguments cannot wrap round to a small size
    // and pass the check below. With tile sides of at least 1, each count is at most 32768, and
    // their product at most 2^30.
    unsigned long long pw = static_cast<unsigned long long>(tiles_w) * tile_w;
    unsigned long long ph = static_cast<unsigned long long>(tiles_h) * tile_h;
    if (tile_w == 0 || tile_h == 0 || pw > TEXTURE_SIDE_MAX || ph > TEXTURE_SIDE_MAX)
        return nullptr;
    // The block comes from malloc, so each field has to be set by hand before the sheet is
    // returned.
    auto *ts = static_cast<TILESHEET *>(std::malloc(sizeof(TILESHEET)));
    if (!ts)
        return nullptr;
    ts->w = bitwiseRoundUpToPow2(static_cast<unsigned int>(pw));
    ts->h = bitwiseRoundUpToPow2(static_cast<unsigned int>(ph));
    // The empty animation has no tiles and null pointers, which renderTilesheetFree can release as
    // they are and renderTilesheetAnimationApply takes as "none yet".
    ts->animation = TS_ANIMATION{};
    if (format == KELVO_PFORMAT_ALPHA) {
        ts->texhandle = videoAddTextureA8(nullptr, static_cast<int>(ts->w), static_cast<int>(ts->h));
        ts->format = KELVO_PFORMAT_ALPHA;
    } else {
        ts->texhandle = videoAddTexture(nullptr, static_cast<int>(ts->w), static_cast<int>(ts->h));
        ts->format = KELVO_PFORMAT_RGBA8;
    }
    Owned<TILESHEET_TILE> table = allocate<TILESHEET_TILE>(static_cast<size_t>(tiles_w) * tiles_h);
    if (!table) {
        videoRemoveTexture(ts->texhandle);
        std::free(ts);
        return nullptr;
    }
    ts->tile = table.release();
    ts->tiles_w = tiles_w;
    ts->tiles_h = tiles_h;
    ts->wsq = tile_w;
    ts->hsq = tile_h;
    // Until a name is registered the sheet belongs to no slot, and freeing it leaves the reference
    // table alone.
    ts->ref = TILESHEET_NO_REF;
    renderPopulateTilesheet(ts, tiles_w, tiles_h);
    return ts;
}

// Scans from the top and stops at the first row with a pixel that is not fully transparent,
// returning the distance from that row to the tile's bottom. With max_h 64 and the first visible
// row at 20 the result is 44; an entirely transparent tile gives 0. ts_w is the row stride of data
// in pixels, not the texture's width.
unsigned int renderDetectTileHeight(unsigned int x, unsigned int y, unsigned int w, unsigned int max_h,
                                    unsigned int ts_w, const unsigned int *data) {
    for (unsigned int k = 0; k < max_h; k++) {
        const unsigned int *row = data + static_cast<size_t>(y + k) * ts_w + x;
        for (unsigned int i = 0; i < w; i++)
            if (alphaOf(row[i]) != 0)
                return max_h - k;
    }
    return 0;
}

// Replaces the plain table with one whose tiles are trimmed of the transparent rows above their
// picture, so that drawing covers just the visible part. Data must be packed with a stride of
// exactly tiles_w * wsq, as cropImage leaves it.
void renderPopulateIsometricTilesheet(TILESHEET *ts, unsigned int tiles_w, unsigned int tiles_h,
                                      const unsigned int *data) {
    const VIDEO &v = kelvo->video;
    float tw = static_cast<float>(ts->wsq) / static_cast<float>(ts->w);
    float ph = 1.0f / static_cast<float>(ts->h);
    ts->swgran = v.swgran;
    ts->shgran = v.shgran;
    ts->sw = v.swgran * static_cast<float>(ts->wsq);
    ts->sh = v.shgran * static_cast<float>(ts->hsq);
    ts->ref_count = 1;
    for (unsigned int i = 0; i < tiles_h; i++)
        for (unsigned int j = 0; j < tiles_w; j++) {
            unsigned int visible =
                renderDetectTileHeight(j * ts->wsq, i * ts->hsq, ts->wsq, ts->hsq, tiles_w * ts->wsq, data);
            TILESHEET_TILE &t = ts->tile[i * tiles_w + j];
            t.r = static_cast<float>(j) * tw;
            // The bottom edge stays on the grid and the top moves down. For row 1 of 64-pixel
            // tiles in a texture 256 high with 44 visible rows, s is (128 - 44) / 256 = 0.328125
            // and v is 0.5. With nothing visible, s equals v and h_p is 0.
            t.s = static_cast<float>((i + 1) * ts->hsq - visible) * ph;
            t.u = t.r + tw;
            t.v = t.s + static_cast<float>(visible) * ph;
            t.h_p = static_cast<float>(visible) * v.shgran;
        }
}

// Returns a sheet the caller must give back with renderTilesheetFree, once for each successful
// load. The name alone decides sharing: a sheet already loaded comes back with its own tile size
// and format, and the other arguments are not looked at.
TILESHEET *renderTilesheetLoad(const char *fname, unsigned int wsq, unsigned int hsq, unsigned int convert_to) {
    if (TILESHEET *shared = renderGetTilesheetFromRef(fname))
        return shared;
    IMGLOAD_DATA img = imgloadLoad(fname);
    // Takes ownership of the pixels, so every return below releases them; img still points at them
    // for cropImage.
    Owned<unsigned int> pixels(img.img_data);
    if (!pixels || wsq == 0 || hsq == 0)
        return nullptr;
    unsigned int tiles_w = static_cast<unsigned int>(img.w) / wsq;
    unsigned int tiles_h = static_cast<unsigned int>(img.h) / hsq;
    TILESHEET *ts = renderNewTilesheet(tiles_w, tiles_h, wsq, hsq, convert_to);
    if (!ts)
        return nullptr;
    // Partial tiles at the right and bottom edges are dropped.
    unsigned int pw = tiles_w * wsq, ph = tiles_h * hsq;
    Owned<unsigned int> whole = cropImage(img, pw, ph);
    if (!whole) {
        // A count of 1 makes the free below destroy the sheet and return null, rather than just
        // drop one holder.
        ts->ref_count = 1;
        return renderTilesheetFree(ts);
    }
    if (pw && ph)
        uploadPixels(ts, 0, 0, whole.get(), pw, ph);
    renderPopulateIsometricTilesheet(ts, tiles_w, tiles_h, whole.get());
    int ref = renderAddTSRef(fname, ts);
    // If registration fails the sheet is still usable, but a later load of the same name will not
    // find it and builds a separate one.
    ts->ref = ref < 0 ? TILESHEET_NO_REF : static_cast<unsigned int>(ref);
    return ts;
}

// The plain loader already detects tile heights for each file, so isometric sheets need nothing
// extra.
TILESHEET *renderTilesheetLoadIsometric(const char *fname, unsigned int wsq, unsigned int hsq,
                                        unsigned int convert_to) {
    return renderTilesheetLoad(fname, wsq, hsq, convert_to);
}

// Drops one holder. The result is the sheet itself while others still hold it and null once it is
// destroyed, so a caller must not take a non-null result as a failure.
TILESHEET *renderTilesheetFree(TILESHEET *ts) {
    if (!ts)
        return nullptr;
    if (ts->ref_count > 1) {
        ts->ref_count--;
        return ts;
    }
    videoRemoveTexture(ts->texhandle);
    // The slot has to be emptied before the sheet's memory goes, or the next lookup of its name
    // would return a dangling pointer.
    if (ts->ref != TILESHEET_NO_REF)
        renderDelTSRef(ts->ref);
    // Each TS_TILE's frame pointer points into frame_data, so this one call releases the frames of
    // all tiles.
    std::free(ts->animation.frame_data);
    std::free(ts->animation.tile);
    std::free(ts->animation.data);
    std::free(ts->tile);
    std::free(ts);
    return nullptr;
}

void renderTilesheetGeometrics(const TILESHEET *ts, unsigned int *w, unsigned int *h, unsigned int *tile_w,
                               unsigned int *tile_h) {
    if (!ts)
        return;
    if (w)
        *w = ts->tiles_w * ts->wsq;
    if (h)
        *h = ts->tiles_h * ts->hsq;
    if (tile_w)
        *tile_w = ts->wsq;
    if (tile_h)
        *tile_h = ts->hsq;
}

void renderUpdateTilesheet(TILESHEET *ts, unsigned int pos_x, unsigned int pos_y, const void *data, unsigned int w,
                           unsigned int h) {
    if (!ts || !data)
        return;
    // GL refuses a block reaching past the texture; refuse it here the same way.
    if (static_cast<unsigned long long>(pos_x) + w > ts->w || static_cast<unsigned long long>(pos_y) + h > ts->h)
        return;
    GLenum format = ts->format == KELVO_PFORMAT_ALPHA ? GL_ALPHA : GL_RGBA;
    // The texture must be bound first, because glTexSubImage2D writes to whichever one is current.
    renderStateTexture(ts->texhandle);
    // GL assumes by default that rows start on 4-byte boundaries. Alpha rows are packed one byte
    // per pixel, so a 5-pixel row would otherwise be read as if it took 8 bytes and the image
    // would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(pos_x), static_cast<GLint>(pos_y), static_cast<GLsizei>(w),
                    static_cast<GLsizei>(h), format, GL_UNSIGNED_BYTE, data);
}

void renderTilesheetScalingSet(TILESHEET *ts, unsigned int scaling) {
    if (ts)
        videoTextureFilterSet(ts->texhandle, scaling == 2);
}

// ---- the reference table --------------------------------------------------------------------

void renderTSRefInit() {
    // Null with a count of 0 is a valid empty table: the first renderAddTSRef finds no slot, and
    // its realloc of null acts as malloc.
    kelvo->tsr.tsr = nullptr;
    kelvo->tsr.cnt = 0;
}

// A quick filter for lookups, not an identity: "ab" and "ba" both give 97 + 98 = 195, so names
// still have to be compared. Bytes are widened as signed char, so the sum does not depend on
// whether plain char is signed; a byte of 0xE9 subtracts 23, modulo 2^32.
unsigned int renderTSRefSum(const char *fname) {
    unsigned int sum = 0;
    for (const char *p = fname; *p; p++)
        sum += static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(*p)));
    return sum;
}

// Stores a copy of the name and returns the slot's index, or -1. The sheet keeps that index in
// ref, so used slots must never be moved or compacted; emptied ones are reused before the table
// grows. It neither checks for a duplicate name nor changes the reference count.
int renderAddTSRef(const char *fname, TILESHEET *ts) {
    if (!fname)
        return -1;
    TILESHEET_REF_CONT &c = kelvo->tsr;
    unsigned int slot = 0;
    while (slot < c.cnt && c.tsr[slot].fname)
        slot++;
    if (slot == c.cnt) {
        auto *grown = static_cast<TILESHEET_REF *>(std::realloc(c.tsr, (c.cnt + 1) * sizeof(TILESHEET_REF)));
        if (!grown)
            return -1;
        c.tsr = grown;
        // The new slot is made a valid free one before it is counted, so a failed strdup below
        // leaves the table consistent and the slot ready for the next name.
        c.tsr[c.cnt] = TILESHEET_REF{nullptr, nullptr, 0};
        c.cnt++;
    }
    char *copy = strdup(fname);
    if (!copy)
        return -1;
    c.tsr[slot] = TILESHEET_REF{copy, ts, renderTSRefSum(fname)};
    return static_cast<int>(slot);
}

// Empties the slot without touching the sheet; releasing that is the caller's job. Clearing the
// name is what marks the slot free, and the count does not shrink.
void renderDelTSRef(unsigned int ref) {
    TILESHEET_REF_CONT &c = kelvo->tsr;
    if (ref >= c.cnt)
        return;
    std::free(c.tsr[ref].fname);
    c.tsr[ref] = TILESHEET_REF{nullptr, nullptr, 0};
}

// A hit adds a holder, so the caller owes one renderTilesheetFree for each non-null result. The
// sum is compared first to avoid most string comparisons.
TILESHEET *renderGetTilesheetFromRef(const char *fname) {
    if (!fname)
        return nullptr;
    TILESHEET_REF_CONT &c = kelvo->tsr;
    unsigned int sum = renderTSRefSum(fname);
    for (unsigned int i = 0; i < c.cnt; i++) {
        TILESHEET_REF &r = c.tsr[i];
        if (r.fname && r.fast_cmp == sum && std::strcmp(r.fname, fname) == 0) {
            r.ref->ref_count++;
            return r.ref;
        }
    }
    return nullptr;
}

// ---- animation --------------------------------------------------------------------------------

namespace {

// Three numbers as "%i %i %i" reads them (decimal, 0x hexadecimal, 0 octal), each 0 to 2^31 - 1.
bool parseFrame(const char *piece, TS_FRAME &frame) {
    unsigned int *out[3] = {&frame.tile_src, &frame.tile_dst, &frame.time};
    const char *p = piece;
    for (unsigned int *field : out) {
        // Base 0 lets the prefix choose the radix, so "0x10 3 100" gives 16, 3 and 100. Each call
        // resumes where the last one stopped, and text after the third number is ignored.
        char *end = nullptr;
        long value = std::strtol(p, &end, 0);
        if (end == p || value < 0 || value > 0x7FFFFFFFL)
            return false;
        *field = static_cast<unsigned int>(value);
        p = end;
    }
    return true;
}

}  // namespace

// First pass over the script, giving upper bounds for the arrays that renderTilesheetAnimationFill
// writes. It counts F and E lines even where they stand outside a tile and will be skipped later.
void renderTilesheetAnimationCount(const char *text, size_t len, unsigned int *frames, unsigned int *tiles) {
    CommandLines in{text, len};
    char cmd, piece[COMMAND_PIECE_MAX + 1];
    *frames = *tiles = 0;
    while (in.next(cmd)) {
        if (cmd == '\n')
            continue;
        in.rest(piece);
        if (cmd == 'F')
            ++*frames;
        else if (cmd == 'E')
            ++*tiles;
    }
}

// Second pass: T opens a tile, F adds a frame to it and E closes it. Frames of all tiles share one
// array, so the lines T F F E T F E give tile 0 two frames at offset 0 and tile 1 one frame at
// offset 2. Before the call, anim must have its arrays and animation_tiles set. Returns the number
// of closed tiles, or -1 if a frame is malformed or names a tile out of range.
int renderTilesheetAnimationFill(const char *text, size_t len, TS_ANIMATION *anim, unsigned int frames,
                                 unsigned int tiles, unsigned int dst_tiles) {
    CommandLines in{text, len};
    char cmd, piece[COMMAND_PIECE_MAX + 1];
    unsigned int done = 0, used = 0, in_tile = 0;
    bool open = false;
    while (in.next(cmd)) {
        if (cmd == '\n')
            continue;
        in.rest(piece);
        if (cmd == 'T' && done < tiles) {
            TS_TILE &t = anim->tile[done];
            // Used moves on only at E, so a second T before the E starts the same tile again and
            // overwrites its frames, and a tile left open at the end is not counted.
            t.frame = anim->frame_data + used;
            t.frames = t.frame_at = t.time_rest = 0;
            in_tile = 0;
            open = true;
        } else if (cmd == 'F' && open && used + in_tile < frames) {
            TS_FRAME &f = anim->frame_data[used + in_tile];
            // Checking both indices here is what lets renderTilesheetAnimateBy use them without a
            // test of its own.
            if (!parseFrame(piece, f) || f.tile_src >= anim->animation_tiles || f.tile_dst >= dst_tiles)
                return -1;
            in_tile++;
        } else if (cmd == 'E' && open) {
            anim->tile[done].frames = in_tile;
            used += in_tile;
            done++;
            open = false;
        }
    }
    return static_cast<int>(done);
}

namespace {

// The animation image laid out as one block of wsq x hsq pixels per tile, tiles row by row.
Owned<unsigned int> animationBlocks(IMGLOAD_DATA &img, unsigned int wsq, unsigned int hsq, unsigned int *blocks) {
    unsigned int cols = static_cast<unsigned int>(img.w) / wsq;
    unsigned int rows = static_cast<unsigned int>(img.h) / hsq;
    *blocks = cols * rows;
    if (static_cast<unsigned int>(img.w) == wsq)
        return Owned<unsigned int>(img.img_data);  // already one column of blocks
    Owned<unsigned int> source(img.img_data);
    size_t skip = static_cast<size_t>(wsq) * hsq;
    Owned<unsigned int> out = allocate<unsigned int>(skip * cols * rows);
    if (!out)
        return out;
    for (unsigned int y = 0; y < rows; y++)
        for (unsigned int x = 0; x < cols; x++)
            for (unsigned int r = 0; r < hsq; r++)
                std::memcpy(&out[(static_cast<size_t>(y) * cols + x) * skip + static_cast<size_t>(r) * wsq],
                            source.get() + (static_cast<size_t>(y) * hsq + r) * img.w + static_cast<size_t>(x) * wsq,
                            wsq * sizeof(unsigned int));
    return out;
}

}  // namespace

// The file's first line names the image and the rest is the script. Returns 0 on success, also
// when the script closes no tile, and -1 on failure with the sheet unchanged. A sheet that already
// animates is refused, since replacing its arrays would leak them.
int renderTilesheetAnimationApply(TILESHEET *ts, const char *fname) {
    if (!ts || ts->animation.tiles > 0 || !fname)
        return -1;
    FILESYSTEM_FILE *f = fsFileOpen(fname, "rb");
    if (!f)
        return -1;
    char image_name[COMMAND_PIECE_MAX + 1];
    size_t n = fsFileGets(image_name, sizeof image_name, f);
    size_t len = 0;
    Owned<char> text(n > 0 ? static_cast<char *>(fsFileReadRest(f, ANIMATION_FILE_MAX, &len)) : nullptr);
    fsFileClose(f);
    if (!text)
        return -1;
    if (n > 0 && image_name[n - 1] == '\n')
        image_name[n - 1] = '\0';

    IMGLOAD_DATA img = imgloadLoad(image_name);
    if (!img.img_data)
        return -1;
    unsigned int blocks = 0;
    Owned<unsigned int> data = animationBlocks(img, ts->wsq, ts->hsq, &blocks);
    if (!data || blocks == 0)
        return -1;

    unsigned int frames = 0, tiles = 0;
    renderTilesheetAnimationCount(text.get(), len, &frames, &tiles);
    Owned<TS_FRAME> frame_data = allocate<TS_FRAME>(frames);
    Owned<TS_TILE> tile = allocate<TS_TILE>(tiles);
    if (!frame_data || !tile)
        return -1;
    // Only borrows the arrays: the Owned variables keep them until the script has been accepted,
    // so the early returns below free everything.
    TS_ANIMATION anim{tile.get(), 0, data.get(), blocks, ts->wsq * ts->hsq, frame_data.get()};
    // Destination numbers count tiles across the full texture width, not tiles_w. Three 32-pixel
    // columns in a texture 128 wide make 4 per row, so number 4 is the start of the second row.
    // The per_row value in renderTilesheetAnimateBy must follow the same rule.
    unsigned int dst_tiles = (ts->w / ts->wsq) * (ts->h / ts->hsq);
    int done = renderTilesheetAnimationFill(text.get(), len, &anim, frames, tiles, dst_tiles);
    if (done < 0)
        return -1;
    if (done == 0)
        return 0;  // nothing animates; the sheet stays as it was
    anim.tiles = done;
    // Past this point nothing can fail, so ownership passes to the sheet and renderTilesheetFree
    // releases the arrays.
    tile.release();
    data.release();
    frame_data.release();
    ts->animation = anim;
    return 0;
}

// Advances each animated tile by the elapsed time and uploads at most one frame per tile, however
// many were passed. Until a tile's first change the texture keeps the pixels it was loaded with.
void renderTilesheetAnimateBy(TILESHEET *ts, unsigned int elapsed) {
    if (!ts)
        return;
    TS_ANIMATION &a = ts->animation;
    unsigned int per_row = ts->w / ts->wsq;
    for (int i = 0; i < a.tiles; i++) {
        TS_TILE &t = a.tile[i];
        unsigned long long cycle = 0;
        for (unsigned int k = 0; k < t.frames; k++)
            cycle += t.frame[k].time;
        if (cycle == 0)
            continue;  // no frames, or none that lasts: the tile stays still
        if (t.frame_at >= t.frames)
            t.frame_at = 0;
        unsigned long long rest = static_cast<unsigned long long>(t.time_rest) + elapsed;
        bool changed = false;
        // With frames of 100 and 50, a tile 80 into frame 0 that gets 250 more has 330, which
        // leaves 30 after two cycles: still frame 0. Setting changed here matters for a tile with
        // a single frame, which the loop below would never mark and so never upload.
        if (rest >= cycle) {
            rest %= cycle;  // whole cycles end on the frame they began with
            changed = true;
        }
        // Rest is below the cycle here, so the loop ends within one round even if some frames last
        // 0; those are passed over at once.
        while (rest >= t.frame[t.frame_at].time) {
            rest -= t.frame[t.frame_at].time;
            t.frame_at = (t.frame_at + 1) % t.frames;
            changed = true;
        }
        t.time_rest = static_cast<unsigned int>(rest);
        if (!changed)
            continue;
        const TS_FRAME &f = t.frame[t.frame_at];
        uploadPixels(ts, (f.tile_dst % per_row) * ts->wsq, (f.tile_dst / per_row) * ts->hsq,
                     a.data + static_cast<size_t>(f.tile_src) * a.tile_skip, ts->wsq, ts->hsq);
    }
}

void renderTilesheetAnimate(TILESHEET *ts) {
    int elapsed = kelvoTimeLastFrameTook();
    // A negative time cast to unsigned would become a huge jump, so it counts as no time at all.
    renderTilesheetAnimateBy(ts, elapsed > 0 ? static_cast<unsigned int>(elapsed) : 0u);
}

// Walks the reference table, so a sheet that was never registered has to be animated by its owner.
// A sheet loaded by several holders sits in one slot and so advances once per call, not once per
// holder.
void renderTilesheetAnimateAll() {
    const TILESHEET_REF_CONT &c = kelvo->tsr;
    for (unsigned int i = 0; i < c.cnt; i++)
        if (c.tsr[i].fname && c.tsr[i].ref->animation.tiles > 0)
            renderTilesheetAnimate(c.tsr[i].ref);
}
