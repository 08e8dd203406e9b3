// imgload: decodes image files with stb_image, reading through the file layer so images are
// found in the write dir, working dir, mounted images and data dir alike. The caller owns the
// pixels of the result and frees them with free(). stb sizes its buffers by the header alone,
// so the header is read first and an image larger than the caps is never decoded. stb is asked
// for the image's own channels and the loader widens them to RGBA itself: stb's own widening
// of a 16-bit PNM reads past its buffer, and its cut of those samples to 8 bits may take the
// low byte.
#include "imgload.h"

#include "filesystem.h"
#include "hov.h"

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
constexpr size_t IMGLOAD_PNM_HEADER_MAX = 64 * 1024;

bool imgloadSizeIsSane(int w, int h) {
    return w > 0 && h > 0 && w <= IMGLOAD_SIDE_MAX && h <= IMGLOAD_SIDE_MAX &&
           static_cast<long long>(w) * h <= IMGLOAD_PIXELS_MAX;
}

// stb grows its buffer for a PNG's compressed data by each chunk's announced length before it
// reads a byte of the chunk, so a few bytes can ask for 2 GiB. The chunks are walked first: one
// announcing more than the file holds makes the file undecodable. Other files pass; the file
// is left at its start.
bool imgloadPngChunksFit(FILESYSTEM_FILE *f) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8];
    bool png = fsFileRead(head, 8, f) == 8 && std::memcmp(head, signature, 8) == 0;
    long long size = fsFileSeek(f, 0, SEEK_END) == 0 ? fsFileTell(f) : -1;
    bool fits = true;
    if (png && size >= 0 && fsFileSeek(f, 8, SEEK_SET) == 0) {
        for (long long pos = 8; fits && pos + 8 <= size; pos += 12) {
            if (fsFileRead(head, 8, f) != 8)
                break;
            const long long length = static_cast<long long>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
            fits = length <= size - pos - 8;
            if (!fits || std::memcmp(head + 4, "IEND", 4) == 0 || fsFileSeek(f, length + 4, SEEK_CUR) != 0)
                break;
            pos += length;
        }
    }
    return fsFileSeek(f, 0, SEEK_SET) == 0 && fits;
}

bool imgloadPnmBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// stb reads a PNM header's three numbers into an int with no bound, so a long run of digits
// overflows it and may wrap to a size that looks sane. The header is walked first as stb walks
// it (blanks, '#' comments to the line's end): a number of more than nine digits, or a header
// not done within its first 64 KiB, makes the file undecodable. Other files pass; the file is
// left at its start.
bool imgloadPnmNumbersFit(const std::string &head) {
    size_t i = 2;
    for (int number = 0; number < 3; number++) {
        for (;;) {
            while (i < head.size() && imgloadPnmBlank(head[i]))
                i++;
            if (i >= head.size() || head[i] != '#')
                break;
            while (i < head.size() && head[i] != '\n' && head[i] != '\r')
                i++;
        }
        size_t digits = 0;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9' && digits <= 9) {
            i++;
            digits++;
        }
        if (digits > 9)
            return false;
        if (i >= head.size())
            return head.size() < IMGLOAD_PNM_HEADER_MAX;  // a file cut short fails in stb
    }
    return true;
}

bool imgloadPnmHeaderFits(FILESYSTEM_FILE *f) {
    std::string head(IMGLOAD_PNM_HEADER_MAX, '\0');
    head.resize(fsFileRead(head.data(), head.size(), f));
    const bool pnm = head.size() >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6');
    const bool fits = !pnm || imgloadPnmNumbersFit(head);
    return fsFileSeek(f, 0, SEEK_SET) == 0 && fits;
}

// Reads the size the header announces and leaves the file at its start for the decode; false
// when stb knows no such header.
bool imgloadHeaderSize(FILESYSTEM_FILE *f, int *w, int *h) {
    int comp = 0;
    bool known = stbi_info_from_callbacks(&callbacks, f, w, h, &comp) != 0;
    return fsFileSeek(f, 0, SEEK_SET) == 0 && known;
}

// Turns grey, grey and alpha, or RGB pixels into RGBA the way stb would (grey copied to all
// three colours, opaque where there is no alpha), freeing stb's buffer; RGBA passes as it is.
// The result is malloc'd, so the caller's free() matches.
unsigned int *imgloadWiden(stbi_uc *pixels, size_t count, int comp) {
    if (comp == 4)
        return reinterpret_cast<unsigned int *>(pixels);
    auto *out = static_cast<stbi_uc *>(std::malloc(count * 4));
    if (out) {
        const stbi_uc *in = pixels;
        for (size_t i = 0; i < count; i++, in += comp) {
            stbi_uc *o = out + i * 4;
            o[0] = in[0];
            o[1] = comp >= 3 ? in[1] : in[0];
            o[2] = comp >= 3 ? in[2] : in[0];
            o[3] = comp == 2 ? in[1] : 255;
        }
    }
    stbi_image_free(pixels);
    return reinterpret_cast<unsigned int *>(out);
}

// A PNM's 16-bit samples are big-endian. stb of some versions hands them over as the file's
// bytes, others as values; a one-pixel image decoded once tells which.
bool imgloadPnm16AsValues() {
    static const bool as_values = [] {
        static constexpr char probe[] = "P5\n1 1\n65535\n\x12\x34";
        int w = 0, h = 0, comp = 0;
        stbi_us *v =
            stbi_load_16_from_memory(reinterpret_cast<const stbi_uc *>(probe), sizeof probe - 1, &w, &h, &comp, 0);
        bool values = v && v[0] == 0x1234;
        stbi_image_free(v);
        return values;
    }();
    return as_values;
}

// A 16-bit PNM's samples cut to their high bytes, freeing stb's buffer; null when out of
// memory. stb's own cut takes the low byte where it hands over the file's bytes.
stbi_uc *imgloadPnm16To8(stbi_us *samples, size_t count) {
    auto *out = static_cast<stbi_uc *>(std::malloc(count));
    if (out) {
        const auto *bytes = reinterpret_cast<const stbi_uc *>(samples);
        const bool values = imgloadPnm16AsValues();
        for (size_t i = 0; i < count; i++)
            out[i] = values ? static_cast<stbi_uc>(samples[i] >> 8) : bytes[2 * i];
    }
    stbi_image_free(samples);
    return out;
}

// A PNM with 16-bit samples; the file is left at its start.
bool imgloadIsPnm16(FILESYSTEM_FILE *f) {
    char magic = 0;
    bool pnm = fsFileRead(&magic, 1, f) == 1 && magic == 'P';
    bool wide = pnm && fsFileSeek(f, 0, SEEK_SET) == 0 && stbi_is_16_bit_from_callbacks(&callbacks, f);
    return fsFileSeek(f, 0, SEEK_SET) == 0 && wide;
}

// The pixels in the image's own channels, 8 bits each; null when stb cannot decode them.
stbi_uc *imgloadDecode(FILESYSTEM_FILE *f, int *w, int *h, int *comp) {
    if (!imgloadIsPnm16(f))
        return stbi_load_from_callbacks(&callbacks, f, w, h, comp, 0);
    stbi_us *samples = stbi_load_16_from_callbacks(&callbacks, f, w, h, comp, 0);
    if (!samples || !imgloadSizeIsSane(*w, *h) || *comp < 1 || *comp > 4) {
        stbi_image_free(samples);
        return nullptr;
    }
    return imgloadPnm16To8(samples, static_cast<size_t>(*w) * static_cast<size_t>(*h) * static_cast<size_t>(*comp));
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
    if (!imgloadPngChunksFit(f) || !imgloadPnmHeaderFits(f)) {
        fsFileClose(f);
        return IMGLOAD_DATA{0, 0, nullptr};
    }
    int w = 0, h = 0, comp = 0;
    bool known = imgloadHeaderSize(f, &w, &h);
    if (!known || !imgloadSizeIsSane(w, h)) {
        fsFileClose(f);
        return known ? imgloadBAD(fname) : IMGLOAD_DATA{0, 0, nullptr};
    }
    stbi_uc *pixels = imgloadDecode(f, &w, &h, &comp);
    fsFileClose(f);
    if (pixels && (!imgloadSizeIsSane(w, h) || comp < 1 || comp > 4)) {
        stbi_image_free(pixels);
        return imgloadBAD(fname);
    }
    if (!pixels)
        return IMGLOAD_DATA{0, 0, nullptr};
    unsigned int *rgba = imgloadWiden(pixels, static_cast<size_t>(w) * static_cast<size_t>(h), comp);
    if (!rgba)
        return IMGLOAD_DATA{0, 0, nullptr};
    return IMGLOAD_DATA{w, h, rgba};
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
