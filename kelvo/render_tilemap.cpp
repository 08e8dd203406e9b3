// render_tilemap: owns each tilemap's quad array, sprite list and (isometric) row tables; the
// cells and the sheet belong to others. Quads are rebuilt only when the camera changes tile;
// moves inside a tile are a translation at draw time. Negative cameras use floor division, so
// the tile and the remainder stay consistent for every tile size.
#include "render_tilemap.h"

#include "isometric.h"
#include "kelvo.h"
#include "sprite.h"

#include <cstdlib>

namespace {

constexpr unsigned int SPRITE_SLOTS = 32;

// Floor division and its non-negative remainder.
int floorDiv(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int floorMod(int a, int b) {
    return a - floorDiv(a, b) * b;
}

bool drawable(const RENDER_TILEMAP *tm, unsigned int value, unsigned int *tile) {
    *tile = value & tm->mask;
    if (*tile >= tm->ts->tiles)
        return false;
    return !(tm->inv_div && *tile % tm->inv_div == 0);
}

void setTileQuad(TILE_CACHE *cache, const TILESHEET_TILE &t, float left, float top, float right, float bottom) {
    renderSetTileCoordinates(cache, left, bottom, right, top, t.r, t.s, t.u, t.v);
}

RENDER_TILEMAP *tilemapAllocate(int w, int h, int map_w, int map_h, unsigned int *map, TILESHEET *ts,
                                unsigned int inv_div, unsigned int mask, bool iso) {
    if (w <= 0 || h <= 0 || map_w < 0 || map_h < 0)
        return nullptr;
    auto *tm = static_cast<RENDER_TILEMAP *>(std::calloc(1, sizeof(RENDER_TILEMAP)));
    if (!tm)
        return nullptr;
    tm->cache = static_cast<TILE_CACHE *>(std::calloc(static_cast<size_t>(w) * h, sizeof(TILE_CACHE)));
    tm->sprite = static_cast<SPRITE_ENTRY **>(std::calloc(SPRITE_SLOTS, sizeof(SPRITE_ENTRY *)));
    if (iso) {
        tm->tile_row = static_cast<unsigned int *>(std::calloc(static_cast<size_t>(h), sizeof(unsigned int)));
        tm->sprite_row = static_cast<unsigned int *>(std::calloc(static_cast<size_t>(h), sizeof(unsigned int)));
    }
    if (!tm->cache || !tm->sprite || (iso && (!tm->tile_row || !tm->sprite_row)))
        return renderTilemapFree(tm);
    tm->map_w = map_w;
    tm->map_h = map_h;
    tm->w = w;
    tm->h = h;
    tm->ts = ts;
    tm->inv_div = inv_div;
    tm->map = map;
    tm->mask = mask;
    tm->isometric = iso ? 1 : 0;
    tm->sprites = SPRITE_SLOTS;
    tm->cam_xi = tm->cam_yi = -1;
    return tm;
}

// Rebuilds the quads for the camera tile (xi, yi).
void rebuild(RENDER_TILEMAP *tm, int xi, int yi) {
    if (tm->isometric) {
        tm->cam_xp = xi * static_cast<int>(tm->ts->wsq);
        tm->cam_yp = yi * static_cast<int>(tm->r_h);
        tm->cache_used = renderTilemapRecalcISO(tm);
    } else {
        tm->cache_used = renderTilemapRecalc(tm->cache, tm->ts, xi, yi, tm->w, tm->h, tm->map_w, tm->map_h, tm->map,
                                             tm->inv_div, tm->mask);
    }
    tm->cam_xi = xi;
    tm->cam_yi = yi;
}

}  // namespace

RENDER_TILEMAP *renderTilemapCreate(int w, int h, unsigned int *map, int camera_x, int camera_y,
                                    unsigned int inv_div, TILESHEET *ts, unsigned int mask) {
    if (!ts)
        return nullptr;
    const VIDEO &v = kelvo->video;
    int cols = static_cast<int>(v.w / ts->wsq) + 2, rows = static_cast<int>(v.h / ts->hsq) + 2;
    RENDER_TILEMAP *tm = tilemapAllocate(cols, rows, w, h, map, ts, inv_div, mask, false);
    if (!tm)
        return nullptr;
    tm->r_h = ts->hsq;
    renderTilemapCameraMove(tm, camera_x, camera_y);
    renderTilemapForceRecalc(tm);
    return tm;
}

RENDER_TILEMAP *renderTilemapCreateISO(int w, int h, unsigned int *map, int camera_x, int camera_y,
                                       unsigned int inv_div, TILESHEET *ts, unsigned int mask, unsigned int r_h) {
    if (!ts || r_h == 0)
        return nullptr;
    const VIDEO &v = kelvo->video;
    int cols = static_cast<int>(v.w / ts->wsq) + 4;
    int rows = static_cast<int>((v.h / r_h + ts->hsq / r_h) * 2 + 3);
    RENDER_TILEMAP *tm = tilemapAllocate(cols, rows, w, h, map, ts, inv_div, mask, true);
    if (!tm)
        return nullptr;
    tm->r_h = r_h;
    renderTilemapCameraMove(tm, camera_x, camera_y);
    renderTilemapForceRecalc(tm);
    return tm;
}

void renderTilemapCameraMove(RENDER_TILEMAP *tm, int cam_x, int cam_y) {
    if (!tm)
        return;
    int wsq = static_cast<int>(tm->ts->wsq), r_h = static_cast<int>(tm->r_h);
    tm->cam_x = -(tm->ts->swgran * static_cast<float>(floorMod(cam_x, wsq)));
    tm->cam_y = tm->ts->shgran * static_cast<float>(floorMod(cam_y, r_h));
    tm->cam_xi_c = cam_x;
    tm->cam_yi_c = cam_y;
    int xi = floorDiv(cam_x, wsq), yi = floorDiv(cam_y, r_h);
    if (xi == tm->cam_xi && yi == tm->cam_yi)
        return;
    rebuild(tm, xi, yi);
}

void renderTilemapForceRecalc(RENDER_TILEMAP *tm) {
    if (!tm)
        return;
    rebuild(tm, floorDiv(tm->cam_xi_c, static_cast<int>(tm->ts->wsq)),
            floorDiv(tm->cam_yi_c, static_cast<int>(tm->r_h)));
}

int renderTilemapRecalc(TILE_CACHE *cache, const TILESHEET *ts, int x, int y, int w, int h, int map_w, int map_h,
                        const unsigned int *tilemap, unsigned int inv_div, unsigned int mask) {
    int used = 0;
    for (int i = 0; i < w; i++) {
        long long mx = static_cast<long long>(x) + i;
        if (mx < 0 || mx >= map_w)
            continue;
        float left = ts->sw * static_cast<float>(i) - 1.0f;
        float right = ts->sw * static_cast<float>(i + 1) - 1.0f;
        for (int j = 0; j < h; j++) {
            long long my = static_cast<long long>(y) + j;
            if (my < 0 || my >= map_h)
                continue;
            unsigned int tile = tilemap[mx + my * map_w] & mask;
            if (tile >= ts->tiles || (inv_div && tile % inv_div == 0))
                continue;
            float top = 1.0f - ts->sh * static_cast<float>(j);
            float bottom = 1.0f - ts->sh * static_cast<float>(j + 1);
            setTileQuad(&cache[used++], ts->tile[tile], left, top, right, bottom);
        }
    }
    return used;
}

int renderTilemapRecalcISO(RENDER_TILEMAP *tm) {
    const TILESHEET *ts = tm->ts;
    int W = static_cast<int>(ts->wsq), R = static_cast<int>(tm->r_h);
    float x_step = ts->swgran * static_cast<float>(W);
    float y_step = ts->shgran * static_cast<float>(R) / 2.0f;
    int o_x = 0, o_y = 0, px = 0, py = 0, px2 = 0;
    renderTilemapISOCoordinates(tm, tm->cam_xp - W, tm->cam_yp - R, &o_x, &o_y);
    renderTilemapToISOCoordinates(tm, o_x, o_y, &px, &py);
    renderTilemapToISOCoordinates(tm, o_x - 1, o_y, &px2, nullptr);
    float x_start = ts->swgran * static_cast<float>(px - tm->cam_xp) - 1.0f - x_step / 2.0f;
    float x_start2 = ts->swgran * static_cast<float>(px2 - tm->cam_xp) - 1.0f - x_step / 2.0f;
    float y_pos = 1.0f - ts->shgran * static_cast<float>(py - tm->cam_yp) - 2.0f * y_step;
    int used = 0;
    for (int i = 0; i < tm->h; i++, y_pos -= y_step) {
        int row_start = used;
        float x_pos = (i % 2) ? x_start2 : x_start;
        long long cx = static_cast<long long>(o_x) + i / 2;
        long long cy = static_cast<long long>(o_y) + i / 2 + i % 2;
        for (int k = 0; k < tm->w; k++, x_pos += x_step, cx++, cy--) {
            if (cx >= tm->map_w || cy < 0)
                break;
            if (cx < 0 || cy >= tm->map_h)
                continue;
            unsigned int tile;
            if (!drawable(tm, tm->map[cx + cy * tm->map_w], &tile))
                continue;
            const TILESHEET_TILE &t = ts->tile[tile];
            setTileQuad(&tm->cache[used++], t, x_pos, y_pos + t.h_p, x_pos + x_step, y_pos);
        }
        tm->tile_row[i] = static_cast<unsigned int>(used - row_start);
    }
    return used;
}

void renderTilemapISOCoordinates(const RENDER_TILEMAP *tm, int x, int y, int *r_x, int *r_y) {
    isometricFromScreen(x, y, r_x, r_y, static_cast<int>(tm->ts->wsq), static_cast<int>(tm->r_h), 0, 0);
}

void renderTilemapToISOCoordinates(const RENDER_TILEMAP *tm, int x, int y, int *r_x, int *r_y) {
    isometricToScreen(x, y, r_x, r_y, static_cast<int>(tm->ts->wsq), static_cast<int>(tm->r_h), 0, 0);
}

namespace {

void drawIsometricWithSprites(RENDER_TILEMAP *tm) {
    const VIDEO &v = kelvo->video;
    unsigned int quad = 0, sprite = 0;
    for (int i = 0; i < tm->h; i++) {
        unsigned int here = tm->sprite_row[i];
        if (here) {
            renderTranslate(-v.swgran * static_cast<float>(tm->cam_xi_c), v.shgran * static_cast<float>(tm->cam_yi_c));
            for (unsigned int k = 0; k < here && sprite < tm->sprites_used; k++)
                spriteDraw(tm->sprite[sprite++]);
            renderTranslate(tm->cam_x, tm->cam_y);
        }
        renderCache(tm->cache + quad, tm->ts, tm->tile_row[i]);
        quad += tm->tile_row[i];
    }
}

}  // namespace

void renderTilemapRender(RENDER_TILEMAP *tm) {
    if (!tm)
        return;
    renderTilemapSortSprites(tm);
    renderTilemapFixSprites(tm);
    renderTranslate(tm->cam_x, tm->cam_y);
    if (tm->sprites_used == 0) {
        renderCache(tm->cache, tm->ts, static_cast<unsigned int>(tm->cache_used));
    } else if (tm->isometric) {
        drawIsometricWithSprites(tm);
    } else {
        renderCache(tm->cache, tm->ts, static_cast<unsigned int>(tm->cache_used));
        for (unsigned int i = 0; i < tm->sprites_used; i++)
            spriteDraw(tm->sprite[i]);
    }
}

RENDER_TILEMAP *renderTilemapFree(RENDER_TILEMAP *tm) {
    if (!tm)
        return nullptr;
    std::free(tm->cache);
    std::free(tm->sprite);
    std::free(tm->tile_row);
    std::free(tm->sprite_row);
    std::free(tm);
    return nullptr;
}

// ---- the sprite list ----------------------------------------------------------------------------

int renderTilemapSpriteAdd(RENDER_TILEMAP *tm, SPRITE_ENTRY *sprite) {
    if (!tm || !sprite)
        return -1;
    if (tm->sprites_used == tm->sprites) {
        auto *grown =
            static_cast<SPRITE_ENTRY **>(std::realloc(tm->sprite, (tm->sprites + 1) * sizeof(SPRITE_ENTRY *)));
        if (!grown)
            return -1;
        tm->sprite = grown;
        tm->sprites++;
    }
    tm->sprite[tm->sprites_used] = sprite;
    return static_cast<int>(tm->sprites_used++);
}

int renderTilemapSpriteIndex(const RENDER_TILEMAP *tm, const SPRITE_ENTRY *sprite) {
    if (!tm)
        return -1;
    for (unsigned int i = 0; i < tm->sprites_used; i++)
        if (tm->sprite[i] == sprite)
            return static_cast<int>(i);
    return -1;
}

int renderTilemapSpriteDelete(RENDER_TILEMAP *tm, SPRITE_ENTRY *sprite) {
    int index = renderTilemapSpriteIndex(tm, sprite);
    if (index < 0)
        return -1;
    tm->sprites_used--;
    tm->sprite[index] = tm->sprite[tm->sprites_used];
    return index;
}

void renderTilemapSortSprites(RENDER_TILEMAP *tm) {
    if (!tm)
        return;
    for (unsigned int i = 1; i < tm->sprites_used; i++) {
        SPRITE_ENTRY *s = tm->sprite[i];
        unsigned int j = i;
        for (; j > 0 && tm->sprite[j - 1]->y > s->y; j--)
            tm->sprite[j] = tm->sprite[j - 1];
        tm->sprite[j] = s;
    }
}

void renderTilemapFixSprites(RENDER_TILEMAP *tm) {
    if (!tm || !tm->isometric)
        return;
    int W = static_cast<int>(tm->ts->wsq), R = static_cast<int>(tm->r_h);
    int map_hsq = static_cast<int>(tm->ts->hsq);
    int o_x = 0, o_y = 0, py = 0;
    renderTilemapISOCoordinates(tm, tm->cam_xp - W, tm->cam_yp - R, &o_x, &o_y);
    renderTilemapToISOCoordinates(tm, o_x, o_y, nullptr, &py);
    long long y0 = static_cast<long long>(py) + R;
    unsigned int next = 0;
    for (int i = 0; i < tm->h; i++) {
        unsigned int taken = 0;
        long long row_y = static_cast<long long>(R) * i / 2 + y0;
        for (; next < tm->sprites_used; next++, taken++) {
            const SPRITE_ENTRY *s = tm->sprite[next];
            long long b = static_cast<long long>(s->y) + (s->ts ? s->ts->hsq : 0);
            if (!(b < 0 || (b <= row_y - map_hsq + R + 1 && b <= row_y + 1)))
                break;
        }
        tm->sprite_row[i] = taken;
    }
}
