// shapesprite: a sprite owns its frame copies; the models they came from are released as
// soon as each copy is made. Time left over after a change of frame carries into the
// next one, so a long frame time can skip several frames.
#include "shapesprite.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t FRAME_NAME_MAX = 127;

// Copies the name at *pos (up to the next white space, at most 127 characters) into
// `name`, then moves *pos just past the next blank.
void next_name(const char **pos, char name[FRAME_NAME_MAX + 1]) {
    size_t n = 0;
    const char *p = *pos;
    while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])) && n < FRAME_NAME_MAX)
        n++;
    std::memcpy(name, p, n);
    name[n] = '\0';
    const char *blank = std::strchr(p, ' ');
    *pos = blank ? blank + 1 : p + std::strlen(p);
}

// The length of one whole cycle, or 0 when a frame is never left.
long long cycle_length(const SHAPE_SPRITE *sprite) {
    long long total = 0;
    for (int i = 0; i < sprite->frames; i++) {
        if (sprite->frame[i]->duration <= 0)
            return 0;
        total += sprite->frame[i]->duration;
    }
    return total;
}

SHAPE_COPY *load_frame(const char *name) {
    SHAPE *model = shape_load(name);
    SHAPE_COPY *copy = shape_copy_copy(model);
    shape_free(model);
    return copy;
}

}  // namespace

SHAPE_SPRITE *shapesprite_new(const char *frame, int frames) {
    if (!frame || frames <= 0)
        return nullptr;
    auto *sprite = static_cast<SHAPE_SPRITE *>(std::malloc(sizeof(SHAPE_SPRITE)));
    auto **list = static_cast<SHAPE_COPY **>(std::malloc(static_cast<size_t>(frames) * sizeof(SHAPE_COPY *)));
    if (!sprite || !list) {
        std::free(sprite);
        std::free(list);
        return nullptr;
    }
    sprite->frame = list;
    sprite->frames = 0;
    sprite->frame_n = 0;
    sprite->time = 0;
    const char *pos = frame;
    char name[FRAME_NAME_MAX + 1];
    for (int i = 0; i < frames; i++) {
        next_name(&pos, name);
        if (SHAPE_COPY *copy = load_frame(name))
            list[sprite->frames++] = copy;
    }
    if (sprite->frames == 0) {
        std::free(list);
        std::free(sprite);
        return nullptr;
    }
    return sprite;
}

void shapesprite_animate(SHAPE_SPRITE *sprite) {
    if (!sprite)
        return;
    sprite->time += kl_last_frame_time();
    // Whole cycles end on the frame they began with: drop them before stepping.
    if (const long long cycle = cycle_length(sprite); cycle > 0 && sprite->time >= cycle)
        sprite->time = static_cast<int>(sprite->time % cycle);
    // A duration of 0 (or a damaged negative one) is never left.
    for (int d = sprite->frame[sprite->frame_n]->duration; d > 0 && sprite->time >= d;
         d = sprite->frame[sprite->frame_n]->duration) {
        sprite->time -= d;
        if (++sprite->frame_n == sprite->frames)
            sprite->frame_n = 0;
    }
}

SHAPE_COPY *shapesprite_get_current_shape(SHAPE_SPRITE *sprite) {
    return sprite ? sprite->frame[sprite->frame_n] : nullptr;
}

void shapesprite_render(SHAPE_SPRITE *sprite, int x, int y) {
    if (!sprite)
        return;
    kl_render_offset(-x, -y);
    shape_copy_render(sprite->frame[sprite->frame_n]);
    kl_render_offset(0, 0);
}
