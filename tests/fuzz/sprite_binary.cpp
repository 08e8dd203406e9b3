// Fuzz target: the binary form of sprite files (the magic is put in front of the input), then
// the animation steps from the stored state.
#include "sprite.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<unsigned char> file(4 + size);
    const unsigned char magic[4] = {0xEF, 0x10, 0xFF, 0x00};
    std::memcpy(file.data(), magic, 4);
    if (size)
        std::memcpy(file.data() + 4, data, size);
    SPRITE_ENTRY *se = spriteNew();
    if (spriteParseBinary(file.data(), file.size(), se) == 0) {
        if (!std::memchr(se->tilesheet, '\0', sizeof se->tilesheet))
            std::abort();
        unsigned int dir = se->dir % SPRITE_DIRECTIONS;
        se->dir = dir;
        se->animate = 1;
        for (unsigned int t = 0; t < 5; t++)
            spriteAnimateAt(se, se->time + t * 1231u);
        if (se->frame >= SPRITE_FRAMES)
            std::abort();
    }
    std::free(se);
    return 0;
}
