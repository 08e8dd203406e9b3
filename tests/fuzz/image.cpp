// Fuzz target: the fuzz bytes as an image file, through the image loader, the tilesheet loader
// (cutting into 8 x 8 tiles, cropping, height detection; an alpha or an RGBA sheet by the
// input's length) and a tile animation that cuts the same image into blocks. Every result must
// respect the loader's caps and the image's own size; GL calls are no-ops (no window).
#include "fuzz_stb.h"  // first: see there

#include "imgload.h"
#include "kelvo.h"
#include "test_support.h"
#include "tilesheet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct FuzzFiles {
    std::string image, animation;
};

const FuzzFiles &fuzzStart() {
    static const FuzzFiles files = [] {
        if (!kl_init_partial("rididoda-fuzz"))
            std::abort();
        renderInit();
        kelvo->video.swgran = 2.0f / 800.0f;
        kelvo->video.shgran = 2.0f / 480.0f;
        FuzzFiles f{testsupport::tempDir() + "/fuzz.img", testsupport::tempDir() + "/fuzz.anim"};
        testsupport::writeFile(f.animation, f.image + "\nT\nF 0 1 100\nF 1 0 100\nE\n");
        return f;
    }();
    return files;
}

void checkImage(const char *path) {
    KELVO_IMGLOAD_DATA img = kl_img_load_raw(path);
    if (img.img_data && (img.w <= 0 || img.h <= 0 || img.w > 16384 || img.h > 16384 ||
                         static_cast<long long>(img.w) * img.h > (1ll << 24)))
        std::abort();
    if (!img.img_data && (img.w != 0 || img.h != 0))
        std::abort();
    std::free(img.img_data);
}

void checkSheet(const FuzzFiles &files, unsigned int format) {
    TILESHEET *ts = renderTilesheetLoad(files.image.c_str(), 8, 8, format);
    if (!ts)
        return;
    if (ts->tiles != ts->tiles_w * ts->tiles_h || ts->tiles_w * 8 > 16384 || ts->tiles_h * 8 > 16384)
        std::abort();
    for (unsigned int i = 0; i < ts->tiles; i++)
        if (ts->tile[i].h_p < 0.0f || ts->tile[i].h_p > ts->sh)
            std::abort();
    renderTilesheetAnimationApply(ts, files.animation.c_str());
    renderTilesheetAnimateBy(ts, 100);
    renderTilesheetFree(ts);
    if (renderGetTilesheetFromRef(files.image.c_str()))
        std::abort();  // the last holder freed it, so its name must be gone
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const FuzzFiles &files = fuzzStart();
    FILE *fp = std::fopen(files.image.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    checkImage(files.image.c_str());
    checkSheet(files, (size & 1) ? KELVO_PFORMAT_ALPHA : KELVO_PFORMAT_RGBA8);
    return 0;
}
