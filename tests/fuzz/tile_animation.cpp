// Fuzz target: the command lines of a tilesheet animation file (after its image name), both
// passes, against a sheet of 8 x 8 tiles and an animation image of 6 blocks.
#include "tilesheet.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    unsigned int frames = 0, tiles = 0;
    renderTilesheetAnimationCount(text, size, &frames, &tiles);
    auto *frame_data = static_cast<TS_FRAME *>(std::malloc((frames ? frames : 1) * sizeof(TS_FRAME)));
    auto *tile = static_cast<TS_TILE *>(std::malloc((tiles ? tiles : 1) * sizeof(TS_TILE)));
    TS_ANIMATION anim{tile, 0, nullptr, 6, 4, frame_data};
    int done = renderTilesheetAnimationFill(text, size, &anim, frames, tiles, 64);
    if (done > static_cast<int>(tiles))
        std::abort();
    for (int i = 0; i < done; i++)
        for (unsigned int k = 0; k < tile[i].frames; k++) {
            const TS_FRAME &f = tile[i].frame[k];
            if (&f < frame_data || &f >= frame_data + frames || f.tile_src >= 6 || f.tile_dst >= 64)
                std::abort();
        }
    std::free(frame_data);
    std::free(tile);
    return 0;
}
