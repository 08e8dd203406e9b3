// sprite: owns sprite records and one reference to each sprite's sheet. Both file forms are
// parsed from memory and checked, so a damaged file (bad numbers, names without an end, frame
// counts above 8, tiles beyond the sheet) gives null and never an access out of range. All 32
// directions start initialised, and a direction whose frames add up to 0 ms stands still.
#include "sprite.h"

#include "filesystem.h"
#include "hov.h"
#include "readers.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sprite files are a few lines or one record; one of 16 MiB or more is not one.
constexpr size_t SPRITE_FILE_MAX = (16u << 20) - 1;
constexpr unsigned int TILE_SIDE_MAX = 32768;

// Non-negative numbers as "%i" reads them; false when one is missing or out of range.
bool parseNumbers(const char *&p, unsigned int *out, int count, unsigned long max) {
    for (int i = 0; i < count; i++) {
        char *end = nullptr;
        long value = std::strtol(p, &end, 0);
        if (end == p || value < 0 || static_cast<unsigned long>(value) > max)
            return false;
        out[i] = static_cast<unsigned int>(value);
        p = end;
    }
    return true;
}

// Line 1: "%s %i %i": the sheet image's name (1 to 31 characters) and the tile size.
bool parseHeader(const char *piece, SPRITE_ENTRY *se) {
    const char *p = piece;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        p++;
    size_t n = 0;
    while (p[n] && !std::strchr(" \t\r\n\v\f", p[n]))
        n++;
    if (n == 0 || n >= sizeof se->tilesheet)
        return false;
    std::memcpy(se->tilesheet, p, n);
    se->tilesheet[n] = '\0';
    p += n;
    unsigned int size[2];
    if (!parseNumbers(p, size, 2, TILE_SIDE_MAX) || size[0] == 0 || size[1] == 0)
        return false;
    se->wsq = size[0];
    se->hsq = size[1];
    return true;
}

unsigned int readLE(const unsigned char *b) {
    return static_cast<unsigned int>(b[0]) | static_cast<unsigned int>(b[1]) << 8 |
           static_cast<unsigned int>(b[2]) << 16 | static_cast<unsigned int>(b[3]) << 24;
}

// Reads the little-endian words of the binary record one by one; a word the file does not
// hold in full leaves its field as it was.
struct BinaryReader {
    const unsigned char *bytes;
    size_t len;
    size_t pos;

    void word(unsigned int &field) {
        if (pos + 4 <= len)
            field = readLE(bytes + pos);
        pos += 4;
    }
    void word(int &field) {
        unsigned int u = static_cast<unsigned int>(field);
        word(u);
        field = static_cast<int>(u);
    }
    void word(float &field) {
        unsigned int u;
        std::memcpy(&u, &field, 4);
        word(u);
        std::memcpy(&field, &u, 4);
    }
    void text(char *field, size_t n) {
        if (pos + n <= len)
            std::memcpy(field, bytes + pos, n);
        pos += n;
    }
};

SPRITE_DIRECTION &direction(SPRITE_ENTRY *se) {
    return se->spr[se->dir < SPRITE_DIRECTIONS ? se->dir : 0];
}

// The frame slot in force, kept inside the 8 slots whatever a file stored.
SPRITE_TILE &currentFrame(SPRITE_ENTRY *se) {
    if (se->frame >= SPRITE_FRAMES)
        se->frame = 0;
    return direction(se).tile[se->frame];
}

void showCurrentFrame(SPRITE_ENTRY *se) {
    unsigned int tile = currentFrame(se).tile;
    if (se->ts)
        renderCalcTileCache(&se->cache, se->ts, tile);
}

bool framesWithinSheet(const SPRITE_ENTRY *se) {
    for (const SPRITE_DIRECTION &d : se->spr)
        for (unsigned int i = 0; i < d.tiles; i++)
            if (d.tile[i].tile >= se->ts->tiles)
                return false;
    return true;
}

}  // namespace

SPRITE_ENTRY *spriteNew() {
    auto *se = static_cast<SPRITE_ENTRY *>(std::malloc(sizeof(SPRITE_ENTRY)));
    if (!se)
        return nullptr;
    se->dir = se->frame = se->time = se->animate = 0;
    se->tleft = 0;
    se->used = 1;
    for (SPRITE_DIRECTION &d : se->spr) {
        for (SPRITE_TILE &t : d.tile)
            t = SPRITE_TILE{50, 0};
        d.tiles = 0;
    }
    std::memset(se->tilesheet, 0, sizeof se->tilesheet);
    se->wsq = se->hsq = 0;
    se->ts = nullptr;
    se->cache = TILE_CACHE{};
    se->y = 0;
    se->repeat = 1;
    return se;
}

int spriteParseText(const char *text, size_t len, SPRITE_ENTRY *se) {
    CommandLines in{text, len};
    char cmd, piece[COMMAND_PIECE_MAX + 1];
    in.rest(piece);
    if (!parseHeader(piece, se))
        return -1;
    unsigned int dir = 0, frames = 0;
    while (in.next(cmd)) {
        if (cmd == '\n')
            continue;
        if (cmd == 'E') {
            // Only the E itself is consumed; what follows on its line is read as commands.
            if (dir < SPRITE_DIRECTIONS)
                se->spr[dir].tiles = frames < SPRITE_FRAMES ? frames : SPRITE_FRAMES;
            dir++;
            frames = 0;
            continue;
        }
        in.rest(piece);
        if (cmd == 'D') {
            frames = 0;
        } else if (cmd == 'T') {
            unsigned int values[2];
            const char *p = piece;
            if (!parseNumbers(p, values, 2, INT_MAX))
                return -1;
            if (dir < SPRITE_DIRECTIONS && frames < SPRITE_FRAMES)
                se->spr[dir].tile[frames] = SPRITE_TILE{values[0], values[1]};
            frames++;
        }
    }
    return 0;
}

int spriteParseBinary(const unsigned char *bytes, size_t len, SPRITE_ENTRY *se) {
    if (len < 4 || readLE(bytes) != SPRITE_MAGIC)
        return -1;
    BinaryReader in{bytes, len, 4};
    in.word(se->dir);
    in.word(se->frame);
    in.word(se->tleft);
    in.word(se->time);
    in.word(se->animate);
    in.word(se->used);
    for (SPRITE_DIRECTION &d : se->spr) {
        for (SPRITE_TILE &t : d.tile) {
            in.word(t.time);
            in.word(t.tile);
        }
        in.word(d.tiles);
    }
    in.text(se->tilesheet, sizeof se->tilesheet);
    in.word(se->wsq);
    in.word(se->hsq);
    in.pos += 4;  // the sheet is found by name, not by this stored reference
    for (TEX_VERTEX &v : se->cache.vertex) {
        in.word(v.coord.x);
        in.word(v.coord.y);
        in.word(v.tex.u);
        in.word(v.tex.v);
    }
    in.word(se->y);
    in.word(se->repeat);
    for (const SPRITE_DIRECTION &d : se->spr)
        if (d.tiles > SPRITE_FRAMES)
            return -1;
    if (se->frame >= SPRITE_FRAMES || !std::memchr(se->tilesheet, '\0', sizeof se->tilesheet) ||
        se->wsq > TILE_SIDE_MAX || se->hsq > TILE_SIDE_MAX)
        return -1;
    return 0;
}

int spriteLoadText(FILESYSTEM_FILE *fp, SPRITE_ENTRY *se) {
    if (!fp || !se || fsFileSeek(fp, 0, 0) != 0)
        return -1;
    size_t len = 0;
    Owned<char> text(static_cast<char *>(fsFileReadRest(fp, SPRITE_FILE_MAX, &len)));
    return text ? spriteParseText(text.get(), len, se) : -1;
}

SPRITE_ENTRY *spriteLoad(const char *fname, unsigned int dir, unsigned int target_format) {
    FILESYSTEM_FILE *f = fname ? fsFileOpen(fname, "rb") : nullptr;
    if (!f) {
        hov_report("Unable to open %s\n", fname ? fname : "(null)");
        return nullptr;
    }
    size_t len = 0;
    Owned<char> bytes(static_cast<char *>(fsFileReadRest(f, SPRITE_FILE_MAX, &len)));
    fsFileClose(f);
    SPRITE_ENTRY *se = bytes ? spriteNew() : nullptr;
    if (!se)
        return nullptr;
    const auto *raw = reinterpret_cast<const unsigned char *>(bytes.get());
    int parsed = len >= 4 && readLE(raw) == SPRITE_MAGIC ? spriteParseBinary(raw, len, se)
                                                         : spriteParseText(bytes.get(), len, se);
    bytes.reset();
    if (parsed < 0 || se->wsq == 0 || se->hsq == 0)
        return spriteDelete(se);
    se->ts = renderTilesheetLoad(se->tilesheet, se->wsq, se->hsq, target_format);
    if (!se->ts || !framesWithinSheet(se))
        return spriteDelete(se);
    se->dir = 0;
    spriteActivate(se, dir);
    return se;
}

void spriteActivate(SPRITE_ENTRY *sprite, unsigned int dir) {
    if (!sprite || dir >= SPRITE_DIRECTIONS)
        return;
    sprite->time = hov_ticks();
    sprite->dir = dir;
    sprite->repeat = 1;
    showCurrentFrame(sprite);
}

void spriteSetFrame(SPRITE_ENTRY *sprite, unsigned int frame) {
    if (!sprite)
        return;
    sprite->frame = frame;
    spriteActivate(sprite, sprite->dir);
}

void spriteSetFrameEntry(SPRITE_ENTRY *sprite, unsigned int dir, unsigned int frame, unsigned int tile,
                         unsigned int time) {
    if (!sprite || dir > 7 || frame > 7 || time == 0)
        return;
    SPRITE_DIRECTION &d = sprite->spr[dir];
    d.tile[frame] = SPRITE_TILE{time, tile};
    if (d.tiles < frame + 1)
        d.tiles = frame + 1;
}

void spriteSetRepeat(SPRITE_ENTRY *sprite, unsigned int repeat) {
    if (sprite)
        sprite->repeat = repeat == 0 ? 1 : 0;
}

void spriteTeleport(SPRITE_ENTRY *sprite, int x, int y) {
    if (!sprite)
        return;
    sprite->y = y;
    if (sprite->ts)
        renderCalcTilePosCache(&sprite->cache, sprite->ts, static_cast<float>(x), static_cast<float>(y));
}

void spriteEnableAnimation(SPRITE_ENTRY *sprite) {
    if (!sprite || sprite->animate)
        return;
    sprite->animate = 1;
    sprite->time = hov_ticks();
    unsigned int t = currentFrame(sprite).time;
    sprite->tleft = t > INT_MAX ? INT_MAX : static_cast<int>(t);
}

void spritePauseAnimation(SPRITE_ENTRY *sprite) {
    if (sprite)
        sprite->animate = 0;
}

void spriteDisableAnimation(SPRITE_ENTRY *sprite) {
    if (!sprite)
        return;
    sprite->frame = 0;
    sprite->time = hov_ticks();
    spriteAnimate(sprite);
    sprite->animate = 0;
}

void spriteChangeDirection(SPRITE_ENTRY *sprite, unsigned int dir) {
    if (!sprite || dir >= SPRITE_DIRECTIONS)
        return;
    sprite->dir = dir;
    showCurrentFrame(sprite);
}

void spriteAnimateAt(SPRITE_ENTRY *sprite, unsigned int now) {
    if (!sprite || !sprite->used || !sprite->animate)
        return;
    SPRITE_DIRECTION &d = direction(sprite);
    long long tl = static_cast<long long>(sprite->tleft) - static_cast<long long>(now - sprite->time);
    sprite->time = now;
    unsigned long long cycle = 0;
    for (unsigned int i = 0; i < d.tiles && i < SPRITE_FRAMES; i++)
        cycle += d.tile[i].time;
    if (d.tiles == 0 || d.tiles > SPRITE_FRAMES || cycle == 0) {
        sprite->tleft = 0;  // nothing to step through: the sprite stands still
        return;
    }
    if (sprite->frame >= d.tiles)
        sprite->frame = 0;
    // Whole cycles end on the frame they began with; skip them rather than walk them.
    if (sprite->repeat && -tl > static_cast<long long>(cycle))
        tl += static_cast<long long>(cycle) * ((-tl - 1) / static_cast<long long>(cycle));
    while (tl < 0) {
        sprite->frame++;
        if (sprite->frame >= d.tiles)
            sprite->frame = sprite->repeat ? 0 : d.tiles - 1;
        long long t = d.tile[sprite->frame].time;
        if (!sprite->repeat && sprite->frame == d.tiles - 1) {
            // Stopped on the last frame, which keeps adding its own time.
            tl = t == 0 ? 0 : tl + t * ((-tl + t - 1) / t);
            break;
        }
        tl += t;
    }
    sprite->tleft = tl > INT_MAX ? INT_MAX : static_cast<int>(tl);
    showCurrentFrame(sprite);
}

void spriteAnimate(SPRITE_ENTRY *sprite) {
    spriteAnimateAt(sprite, hov_ticks());
}

void spriteDraw(SPRITE_ENTRY *sprite) {
    if (!sprite)
        return;
    spriteAnimate(sprite);
    renderCache(&sprite->cache, sprite->ts, 1);
}

SPRITE_ENTRY *spriteDelete(SPRITE_ENTRY *sprite) {
    if (!sprite)
        return nullptr;
    renderTilesheetFree(sprite->ts);
    std::free(sprite);
    return nullptr;
}
