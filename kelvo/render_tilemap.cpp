// render_tilemap: owns each tilemap's quad array, sprite list and (isometric) row tables; the
// cells and the sheet belong to others. Quads are rebuilt only when the camera changes tile;
// moves inside a tile are a translation at draw time. Negative cameras use floor division, so
// the tile and the remainder stay consistent for every tile size. Camera arithmetic is done in
// 64 bits: any int camera is valid, and its tile grid may reach past the int range.
#include "render_tilemap.h"

#include "isometric.h"
#include "kelvo.h"
#include "sprite.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr unsigned int SPRITE_SLOTS = 32;
// Isometric tiles and rows up to this many pixels keep the grid products of a camera at the
// edge of the int range inside 64 bits.
constexpr unsigned int ISO_SIDE_MAX = 1u << 30;

// Floor division and its non-negative remainder (b > 0). An int camera divided by a tile
// size of at least one pixel gives a tile that fits an int again.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long long floorMod(long long a, long long b) {
    return a - floorDiv(a, b) * b;
}

// The quads a window of w x h cells can ever hold. An orthogonal window shows each map column
// and row at most once. An isometric screen row is one diagonal (x + y fixed) of the map, which
// crosses at most min(map_w, map_h) cells, and the map has map_w + map_h - 1 diagonals. A map
// smaller than the window, or one with tiny tiles, thus keeps only what it can show.
size_t cacheCapacity(int w, int h, int map_w, int map_h, bool iso) {
    long long mw = map_w, mh = map_h;
    long long cols = iso ? std::min(mw, mh) : mw;
    long long rows = iso ? mw + mh - 1 : mh;
    long long quads = std::min<long long>(w, cols) * std::min<long long>(h, rows);
    return static_cast<size_t>(std::max(quads, 1LL));  // never an empty request, which may give null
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
    tm->cache = static_cast<TILE_CACHE *>(std::calloc(cacheCapacity(w, h, map_w, map_h, iso), sizeof(TILE_CACHE)));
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
        tm->cam_xp = static_cast<long long>(xi) * tm->ts->wsq;
        tm->cam_yp = static_cast<long long>(yi) * tm->r_h;
        tm->cache_used = renderTilemapRecalcISO(tm);
    } else {
        tm->cache_used = renderTilemapRecalc(tm->cache, tm->ts, xi, yi, tm->w, tm->h, tm->map_w, tm->map_h, tm->map,
                                             tm->inv_div, tm->mask);
    }
    tm->cam_xi = xi;
    tm->cam_yi = yi;
}

}  // namespace

RENDER_TILEMAP *renderTilemapCreate(int w, int h, unsigned int *map, int camera_x, int camera_y, unsigned int inv_div,
                                    TILESHEET *ts, unsigned int mask) {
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
    if (!ts || r_h == 0 || r_h > ISO_SIDE_MAX || ts->wsq > ISO_SIDE_MAX)
        return nullptr;
    const VIDEO &v = kelvo->video;
    long long cols = v.w / ts->wsq + 4LL;
    long long rows = (static_cast<long long>(v.h / r_h) + ts->hsq / r_h) * 2 + 3;
    if (cols > INT_MAX || rows > INT_MAX)
        return nullptr;
    RENDER_TILEMAP *tm =
        tilemapAllocate(static_cast<int>(cols), static_cast<int>(rows), w, h, map, ts, inv_div, mask, true);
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
    long long wsq = tm->ts->wsq, r_h = tm->r_h;
    tm->cam_x = -(tm->ts->swgran * static_cast<float>(floorMod(cam_x, wsq)));
    tm->cam_y = tm->ts->shgran * static_cast<float>(floorMod(cam_y, r_h));
    tm->cam_xi_c = cam_x;
    tm->cam_yi_c = cam_y;
    int xi = static_cast<int>(floorDiv(cam_x, wsq)), yi = static_cast<int>(floorDiv(cam_y, r_h));
    if (xi == tm->cam_xi && yi == tm->cam_yi)
        return;
    rebuild(tm, xi, yi);
}

void renderTilemapForceRecalc(RENDER_TILEMAP *tm) {
    if (!tm)
        return;
    rebuild(tm, static_cast<int>(floorDiv(tm->cam_xi_c, tm->ts->wsq)),
            static_cast<int>(floorDiv(tm->cam_yi_c, tm->r_h)));
}

int renderTilemapRecalc(TILE_CACHE *cache, const TILESHEET *ts, int x, int y, int w, int h, int map_w, int map_h,
                        const unsigned int *tilemap, unsigned int inv_div, unsigned int mask) {
    int used = 0;
    // Only the window's columns and rows that lie inside the map: tiny tiles make the window
    // far wider than a small map.
    int i0 = static_cast<int>(std::clamp(-static_cast<long long>(x), 0LL, static_cast<long long>(w)));
    int i1 = static_cast<int>(std::clamp(static_cast<long long>(map_w) - x, 0LL, static_cast<long long>(w)));
    int j0 = static_cast<int>(std::clamp(-static_cast<long long>(y), 0LL, static_cast<long long>(h)));
    int j1 = static_cast<int>(std::clamp(static_cast<long long>(map_h) - y, 0LL, static_cast<long long>(h)));
    for (int i = i0; i < i1; i++) {
        long long mx = static_cast<long long>(x) + i;
        float left = ts->sw * static_cast<float>(i) - 1.0f;
        float right = ts->sw * static_cast<float>(i + 1) - 1.0f;
        for (int j = j0; j < j1; j++) {
            long long my = static_cast<long long>(y) + j;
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

namespace {

// The isometric start cell: the cell under the point one tile left of and one row above the
// snapped camera, and its reference point. This is the grid of isometricFromScreen and
// isometricToScreen with offsets 0, kept in 64 bits because a camera at the edge of the int
// range puts the point, and the cells around it, just outside that range.
struct ISO_START {
    long long x, y;    // the cell
    long long px, py;  // its reference point
    long long px2;     // the reference point's x of the cell to its left
};

ISO_START isoStart(const RENDER_TILEMAP *tm) {
    long long W = tm->ts->wsq, R = tm->r_h, hw = W >> 1, hr = R >> 1;
    long long d = 2 * hw * hr, dx = tm->cam_xp - W, dy = tm->cam_yp - R;
    ISO_START s{};
    // A grid narrower or flatter than two pixels has only cell (0, 0).
    s.x = d ? (dx * hr + dy * hw) / d : 0;
    s.y = d ? (dy * hw - dx * hr) / d : 0;
    s.px = hw * (s.x - s.y);
    s.py = hr * (s.x + s.y);
    s.px2 = hw * (s.x - 1 - s.y);
    return s;
}

}  // namespace

int renderTilemapRecalcISO(RENDER_TILEMAP *tm) {
    const TILESHEET *ts = tm->ts;
    long long W = ts->wsq, R = tm->r_h;
    float x_step = ts->swgran * static_cast<float>(W);
    float y_step = ts->shgran * static_cast<float>(R) / 2.0f;
    ISO_START start = isoStart(tm);
    long long o_x = start.x, o_y = start.y, px = start.px, py = start.py, px2 = start.px2;
    float x_start = ts->swgran * static_cast<float>(px - tm->cam_xp) - 1.0f - x_step / 2.0f;
    float x_start2 = ts->swgran * static_cast<float>(px2 - tm->cam_xp) - 1.0f - x_step / 2.0f;
    float y_pos = 1.0f - ts->shgran * static_cast<float>(py - tm->cam_yp) - 2.0f * y_step;
    int used = 0;
    for (int i = 0; i < tm->h; i++, y_pos -= y_step) {
        int row_start = used;
        float x_pos = (i % 2) ? x_start2 : x_start;
        long long cx = o_x + i / 2;
        long long cy = o_y + i / 2 + i % 2;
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

size_t renderTilemapCacheBytes(const RENDER_TILEMAP *tm) {
    return cacheCapacity(tm->w, tm->h, tm->map_w, tm->map_h, tm->isometric != 0) * sizeof(TILE_CACHE);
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
    long long R = tm->r_h, map_hsq = tm->ts->hsq;
    long long y0 = isoStart(tm).py + R;
    unsigned int next = 0;
    for (int i = 0; i < tm->h; i++) {
        unsigned int taken = 0;
        long long row_y = R * i / 2 + y0;
        for (; next < tm->sprites_used; next++, taken++) {
            const SPRITE_ENTRY *s = tm->sprite[next];
            long long b = static_cast<long long>(s->y) + (s->ts ? s->ts->hsq : 0);
            if (!(b < 0 || (b <= row_y - map_hsq + R + 1 && b <= row_y + 1)))
                break;
        }
        tm->sprite_row[i] = taken;
    }
}
