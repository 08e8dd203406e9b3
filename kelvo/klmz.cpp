// klmz: owns a loaded map's string data, references, objects and layers, and per layer
// its tilemap and its hold on the tilesheet. The file is read in one pass; every count,
// length, offset and index is checked against the file's size or the data already read
// before it is used, so a damaged file fails the load instead of reading or allocating
// beyond what it holds.
#include "klmz.h"

#include "filesystem.h"
#include "readers.h"
#include "render_tilemap.h"
#include "tilemap.h"
#include "tilesheet.h"
#include "util.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(KLMZ_MAP) == sizeof(KELVO_MAP) && offsetof(KLMZ_MAP, isometric) == offsetof(KELVO_MAP, isometric));
static_assert(sizeof(KLMZ_LAYER) == sizeof(KELVO_MAP_LAYER) &&
              offsetof(KLMZ_LAYER, tile_h) == offsetof(KELVO_MAP_LAYER, tile_h));
static_assert(sizeof(KLMZ_OBJECT) == sizeof(KELVO_MAP_OBJECT) &&
              offsetof(KLMZ_OBJECT, ref) == offsetof(KELVO_MAP_OBJECT, ref));
static_assert(sizeof(KLMZ_REF) == sizeof(KELVO_MAP_REF));

namespace {

const char NO_SUCH_KEY[] = "NO SUCH KEY";
const char LAYER_OUT_OF_BOUND[] = "LAYER OUT OF BOUND";

// One pass over the file: the work buffer that holds each compressed block in turn, and
// what is known of the data read so far.
struct MapReader {
    FILESYSTEM_FILE *fp;
    KLMZ_FILE_MAP head;
    unsigned char *work;
    size_t work_size;
    long long last_string;  // offset of the last NUL in the string data, or -1
    unsigned int refs;
    long long last_list_end;   // index of the last reference that ends a list, or -1
    unsigned long long cells;  // cells of the layers read so far
};

// Reads the next compressed block of `zlen` bytes and inflates it into `out` of exactly
// `out_len` bytes. The block must lie inside the file and the claim must be plausible
// before anything is allocated for it.
bool readBlock(MapReader &r, unsigned int zlen, void *out, size_t out_len) {
    if (zlen > KLMZ_ZBLOCK_MAX || static_cast<long long>(zlen) > r.fp->size - fsFileTell(r.fp))
        return false;
    if (zlen > r.work_size) {
        void *grown = std::realloc(r.work, zlen);
        if (!grown)
            return false;
        r.work = static_cast<unsigned char *>(grown);
        r.work_size = zlen;
    }
    if (fsFileRead(r.work, zlen, r.fp) != zlen)
        return false;
    return utilInflateExact(r.work, zlen, out, out_len) == 0;
}

// Allocates `out_len` bytes, at most `cap`, and fills them from the next block; null on
// any fault.
void *readNewBlock(MapReader &r, unsigned int zlen, unsigned long long out_len, unsigned long long cap) {
    if (out_len > cap || zlen > KLMZ_ZBLOCK_MAX || !utilInflatePlausible(zlen, out_len) ||
        static_cast<long long>(zlen) > r.fp->size - fsFileTell(r.fp))
        return nullptr;
    void *out = allocBlock(out_len);
    if (out && !readBlock(r, zlen, out, out_len)) {
        std::free(out);
        out = nullptr;
    }
    return out;
}

bool stringAt(const MapReader &r, int offset) {
    return offset >= 0 && offset <= r.last_string;
}

// A property list may start at any reference that has a list end at or after it.
KLMZ_REF *listAt(const MapReader &r, KLMZ_MAP *map, unsigned int index) {
    if (static_cast<long long>(index) > r.last_list_end)
        return nullptr;
    return &map->stringrefs[index];
}

bool readStrings(MapReader &r, KLMZ_MAP *map) {
    map->stringdata = static_cast<char *>(readNewBlock(r, r.head.strtable_zlen, r.head.strtable_len, KLMZ_BLOCK_MAX));
    if (!map->stringdata)
        return false;
    r.last_string = -1;
    for (size_t i = r.head.strtable_len; i > 0; i--)
        if (map->stringdata[i - 1] == 0) {
            r.last_string = static_cast<long long>(i - 1);
            break;
        }
    return true;
}

bool readRefs(MapReader &r, KLMZ_MAP *map) {
    r.refs = r.head.strtable_refs_len / sizeof(KLMZ_FILE_STRTABLE_REF);
    auto *raw = static_cast<KLMZ_FILE_STRTABLE_REF *>(
        readNewBlock(r, r.head.strtable_refs_zlen, r.head.strtable_refs_len, KLMZ_BLOCK_MAX));
    if (!raw)
        return false;
    map->stringrefs = static_cast<KLMZ_REF *>(allocBlock(r.refs * sizeof(KLMZ_REF)));
    bool ok = map->stringrefs != nullptr;
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(raw), static_cast<int>(r.refs * 2));
    r.last_list_end = -1;
    for (unsigned int i = 0; ok && i < r.refs; i++) {
        KLMZ_REF &ref = map->stringrefs[i];
        if (raw[i].key == -1) {
            ref.key = ref.value = nullptr;
            r.last_list_end = i;
        } else if (stringAt(r, raw[i].key) && stringAt(r, raw[i].value)) {
            ref.key = map->stringdata + raw[i].key;
            ref.value = map->stringdata + raw[i].value;
        } else {
            ok = false;
        }
    }
    std::free(raw);
    return ok && (map->prop = listAt(r, map, r.head.main_ref)) != nullptr;
}

bool readObjects(MapReader &r, KLMZ_MAP *map) {
    unsigned long long len = static_cast<unsigned long long>(r.head.objects) * sizeof(KLMZ_FILE_OBJECT);
    auto *raw = static_cast<KLMZ_FILE_OBJECT *>(readNewBlock(r, r.head.object_zlen, len, KLMZ_BLOCK_MAX));
    if (!raw)
        return false;
    map->object = static_cast<KLMZ_OBJECT *>(allocBlock(r.head.objects * sizeof(KLMZ_OBJECT)));
    bool ok = map->object != nullptr;
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(raw), static_cast<int>(r.head.objects * 4));
    for (unsigned int i = 0; ok && i < r.head.objects; i++) {
        KLMZ_OBJECT &o = map->object[i];
        o.x = raw[i].x;
        o.y = raw[i].y;
        o.l = raw[i].l;
        o.ref = listAt(r, map, raw[i].ref);
        ok = o.ref != nullptr;
    }
    std::free(raw);
    if (ok)
        map->objects = r.head.objects;
    return ok;
}

// An isometric layer's row height, scaled with a tile-height override in 16.16 fixed
// point; 0 when it is not a usable height: at most a tile side, and a tile may stand at most
// KLMZ_ISO_ROWS_MAX rows tall, since the tilemap keeps quads for every row a tile can reach
// into the window.
long long isoRowHeight(const KLMZ_FILE_LAYER &f, int tile_h, unsigned int layer_tile_h) {
    long long row_h = f.layer_offset_x;
    if (tile_h > 0) {
        if (f.tile_h == 0)
            return 0;
        long long scale = (static_cast<long long>(tile_h) << 16) / f.tile_h;
        row_h = (row_h * scale) >> 16;
    }
    if (row_h <= 0 || row_h > KLMZ_TILE_SIDE_MAX || layer_tile_h > row_h * KLMZ_ISO_ROWS_MAX)
        return 0;
    return row_h;
}

// Fills one layer record from its file record, applying the tile-size override.
bool setupLayer(const MapReader &r, KLMZ_MAP *map, const KLMZ_FILE_LAYER &f, int tile_w, int tile_h, KLMZ_LAYER &layer,
                KLMZ_LAYER_CELLS &cells) {
    layer.tile_w = tile_w > 0 ? static_cast<unsigned int>(tile_w) : f.tile_w;
    layer.tile_h = tile_h > 0 ? static_cast<unsigned int>(tile_h) : f.tile_h;
    if (layer.tile_w == 0 || layer.tile_h == 0 || layer.tile_w > KLMZ_TILE_SIDE_MAX ||
        layer.tile_h > KLMZ_TILE_SIDE_MAX)
        return false;
    long long offset_x = f.layer_offset_x;
    if (map->isometric && (offset_x = isoRowHeight(f, tile_h, layer.tile_h)) == 0)
        return false;
    if (offset_x < -KLMZ_OFFSET_MAX || offset_x > KLMZ_OFFSET_MAX || f.layer_offset_y < -KLMZ_OFFSET_MAX ||
        f.layer_offset_y > KLMZ_OFFSET_MAX)
        return false;
    layer.offset_x = static_cast<unsigned int>(offset_x);
    layer.offset_y = static_cast<unsigned int>(f.layer_offset_y);
    layer.ref = listAt(r, map, f.prop_ref);
    if (!layer.ref || f.layer_w > KLMZ_LAYER_SIDE_MAX || f.layer_h > KLMZ_LAYER_SIDE_MAX)
        return false;
    cells.w = f.layer_w;
    cells.h = f.layer_h;
    cells.row_h = map->isometric ? static_cast<int>(offset_x) : 0;
    return true;
}

// One layer's tile block, once the cells of all layers so far are within the cap.
bool readCells(MapReader &r, const KLMZ_FILE_LAYER &f, KLMZ_LAYER_CELLS &cells) {
    unsigned long long count = static_cast<unsigned long long>(cells.w) * cells.h;
    r.cells += count;
    if (r.cells > KLMZ_CELLS_MAX)
        return false;
    cells.cells = static_cast<unsigned int *>(readNewBlock(r, f.layer_zlen, count * 4, count * 4));
    if (!cells.cells)
        return false;
    utilBlockToHostEndian(cells.cells, static_cast<int>(count));
    return true;
}

bool readLayers(MapReader &r, KLMZ_MAP *map, int tile_w, int tile_h, KLMZ_LAYER_CELLS **cells_out) {
    if (r.head.layers > KLMZ_LAYERS_MAX)
        return false;
    unsigned long long len = static_cast<unsigned long long>(r.head.layers) * sizeof(KLMZ_FILE_LAYER);
    auto *raw = static_cast<KLMZ_FILE_LAYER *>(readNewBlock(r, r.head.layer_zlen, len, KLMZ_BLOCK_MAX));
    if (!raw)
        return false;
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(raw), static_cast<int>(r.head.layers * 8));
    map->layer = static_cast<KLMZ_LAYER *>(allocBlock(r.head.layers * sizeof(KLMZ_LAYER)));
    auto *cells = static_cast<KLMZ_LAYER_CELLS *>(allocBlock(r.head.layers * sizeof(KLMZ_LAYER_CELLS)));
    *cells_out = cells;
    if (!map->layer || !cells) {
        std::free(raw);
        return false;
    }
    for (unsigned int i = 0; i < r.head.layers; i++) {
        map->layer[i].tilemap = nullptr;
        map->layer[i].ts = nullptr;
        cells[i].cells = nullptr;
    }
    map->layers = r.head.layers;
    bool ok = true;
    for (unsigned int i = 0; ok && i < r.head.layers; i++)
        ok = setupLayer(r, map, raw[i], tile_w, tile_h, map->layer[i], cells[i]) && readCells(r, raw[i], cells[i]);
    std::free(raw);
    return ok;
}

KLMZ_MAP *newMap(const KLMZ_FILE_MAP &head) {
    auto *map = static_cast<KLMZ_MAP *>(std::malloc(sizeof(KLMZ_MAP)));
    if (!map)
        return nullptr;
    map->layer = nullptr;
    map->layers = 0;
    map->object = nullptr;
    map->objects = 0;
    map->prop = nullptr;
    map->stringdata = nullptr;
    map->stringrefs = nullptr;
    map->cam_x = map->cam_y = 0;
    map->isometric = head.version != KLMZ_VERSION_ORTHOGONAL;
    return map;
}

// Isometric layers use their offset_x as the row height, so only orthogonal layers are
// shifted horizontally by it. The sums wrap in 32 bits, as the offsets are stored.
void layerCameraMove(const KLMZ_MAP *map, const KLMZ_LAYER &layer, int x, int y) {
    if (!layer.tilemap)
        return;
    unsigned int off_x = map->isometric ? 0u : layer.offset_x;
    renderTilemapCameraMove(layer.tilemap->render, static_cast<int>(static_cast<unsigned int>(x) + off_x),
                            static_cast<int>(static_cast<unsigned int>(y) + layer.offset_y));
}

// The tilesheet named by the layer's own "tileset", else by the map's, with the
// "animation" from the same list.
TILESHEET *layerTilesheet(KLMZ_MAP *map, const KLMZ_LAYER &layer) {
    KLMZ_REF *list = layer.ref;
    const char *name = mapPropSearch(list, "tileset");
    if (name == NO_SUCH_KEY) {
        list = map->prop;
        name = mapPropSearch(list, "tileset");
        if (name == NO_SUCH_KEY)
            return nullptr;
    }
    TILESHEET *ts = map->isometric
                        ? renderTilesheetLoadIsometric(name, layer.tile_w, layer.tile_h, KELVO_PFORMAT_RGB5A1)
                        : renderTilesheetLoad(name, layer.tile_w, layer.tile_h, KELVO_PFORMAT_RGB5A1);
    const char *animation = mapPropSearch(list, "animation");
    // A sheet shared with an earlier layer already carries its animation and refuses a
    // second one; that is not a fault of this layer.
    if (ts && animation != NO_SUCH_KEY)
        renderTilesheetAnimationApply(ts, animation);
    return ts;
}

bool buildLayer(KLMZ_MAP *map, KLMZ_LAYER &layer, const KLMZ_LAYER_CELLS &cells) {
    layer.ts = layerTilesheet(map, layer);
    if (!layer.ts)
        return false;
    layer.tilemap = tilemapNew(KLMZ_TILE_MASK, layer.ts, KLMZ_TILE_MASK, static_cast<int>(cells.w),
                               static_cast<int>(cells.h), static_cast<unsigned int>(cells.row_h));
    if (!layer.tilemap)
        return false;
    std::memcpy(layer.tilemap->data, cells.cells, static_cast<size_t>(cells.w) * cells.h * sizeof(unsigned int));
    layerCameraMove(map, layer, map->cam_x, map->cam_y);
    renderTilemapForceRecalc(layer.tilemap->render);
    return true;
}

}  // namespace

KLMZ_LAYER_CELLS *mapCellsFree(KLMZ_LAYER_CELLS *cells, unsigned int layers) {
    if (!cells)
        return nullptr;
    for (unsigned int i = 0; i < layers; i++)
        std::free(cells[i].cells);
    std::free(cells);
    return nullptr;
}

KLMZ_MAP *mapParse(FILESYSTEM_FILE *fp, int tile_w, int tile_h, KLMZ_LAYER_CELLS **cells) {
    *cells = nullptr;
    MapReader r{};
    r.fp = fp;
    if (!fp || fsFileRead(&r.head, sizeof(r.head), fp) != sizeof(r.head))
        return nullptr;
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(&r.head), 12);
    if (r.head.magic != KLMZ_MAGIC ||
        (r.head.version != KLMZ_VERSION_ORTHOGONAL && r.head.version != KLMZ_VERSION_ISOMETRIC))
        return nullptr;
    KLMZ_MAP *map = newMap(r.head);
    bool ok = map && readStrings(r, map) && readRefs(r, map) && readObjects(r, map) &&
              readLayers(r, map, tile_w, tile_h, cells);
    std::free(r.work);
    if (!ok) {
        *cells = mapCellsFree(*cells, map ? map->layers : 0);
        return mapDestroy(map);
    }
    return map;
}

KLMZ_MAP *mapLoadReal(const char *fname, int tile_w, int tile_h) {
    if (!fname)
        return nullptr;
    FILESYSTEM_FILE *fp = fsFileOpen(fname, "rb");
    if (!fp)
        return nullptr;
    KLMZ_LAYER_CELLS *cells = nullptr;
    KLMZ_MAP *map = mapParse(fp, tile_w, tile_h, &cells);
    fsFileClose(fp);
    if (!map)
        return nullptr;
    bool ok = true;
    size_t cache_bytes = 0;
    for (unsigned int i = 0; ok && i < map->layers; i++) {
        ok = buildLayer(map, map->layer[i], cells[i]);
        std::free(cells[i].cells);
        cells[i].cells = nullptr;
        if (ok)
            cache_bytes += renderTilemapCacheBytes(map->layer[i].tilemap->render);
        ok = ok && cache_bytes <= KLMZ_CACHE_BYTES_MAX;
    }
    mapCellsFree(cells, map->layers);
    return ok ? map : mapDestroy(map);
}

KLMZ_MAP *mapLoad(const char *fname) {
    return mapLoadReal(fname, -1, -1);
}

KLMZ_MAP *mapDestroy(KLMZ_MAP *map) {
    if (!map)
        return nullptr;
    std::free(map->stringrefs);
    std::free(map->object);
    std::free(map->stringdata);
    for (unsigned int i = 0; map->layer && i < map->layers; i++) {
        if (map->layer[i].tilemap)
            tilemapFree(map->layer[i].tilemap);
        if (map->layer[i].ts)
            renderTilesheetFree(map->layer[i].ts);
    }
    std::free(map->layer);
    std::free(map);
    return nullptr;
}

const char *mapPropSearch(KLMZ_REF *ref, const char *key) {
    if (!ref || !key)
        return NO_SUCH_KEY;
    for (; ref->key; ref++)
        if (std::strcmp(ref->key, key) == 0)
            return ref->value;
    return NO_SUCH_KEY;
}

const char *mapPropGet(KLMZ_MAP *map, const char *key) {
    return map ? mapPropSearch(map->prop, key) : NO_SUCH_KEY;
}

const char *mapLayerPropGet(KLMZ_MAP *map, int layer, const char *key) {
    if (!map || static_cast<unsigned int>(layer) >= map->layers)
        return LAYER_OUT_OF_BOUND;
    return mapPropSearch(map->layer[layer].ref, key);
}

void mapCameraMove(KLMZ_MAP *map, int x, int y) {
    if (!map)
        return;
    map->cam_x = x;
    map->cam_y = y;
    for (unsigned int i = 0; i < map->layers; i++)
        layerCameraMove(map, map->layer[i], x, y);
}
