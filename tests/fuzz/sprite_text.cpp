// Fuzz target: the text form of sprite files, then the animation steps over what it parsed.
#include "sprite.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SPRITE_ENTRY *se = spriteNew();
    if (spriteParseText(reinterpret_cast<const char *>(data), size, se) == 0) {
        for (const SPRITE_DIRECTION &d : se->spr)
            if (d.tiles > SPRITE_FRAMES)
                std::abort();
        se->animate = 1;
        for (unsigned int dir = 0; dir < SPRITE_DIRECTIONS; dir += 7) {
            se->dir = dir;
            se->repeat = dir & 1;
            for (unsigned int t = 0; t < 5; t++)
                spriteAnimateAt(se, se->time + t * 997u);
            if (se->frame >= SPRITE_FRAMES)
                std::abort();
        }
    }
    std::free(se);
    return 0;
}
