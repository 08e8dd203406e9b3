// klmz: KLMZ tile maps: string data, property lists, objects and layers, each layer a
// tilemap over its tilesheet. Reading the file (mapParse) is kept apart from building
// the tilesheets and tilemaps, so the file format can be checked without a GL context.
#pragma once

#include "rididoda.h"

struct KELVO_FILE;  // the file layer's FILESYSTEM_FILE
using FILESYSTEM_FILE = KELVO_FILE;
struct TILESHEET;
struct TILEMAP_ENTRY;

constexpr unsigned int KLMZ_MAGIC = 0xFF00E00Eu;
constexpr unsigned int KLMZ_VERSION_ORTHOGONAL = 0x55555555u;
constexpr unsigned int KLMZ_VERSION_ISOMETRIC = 0x55555566u;
constexpr unsigned int KLMZ_TILE_MASK = 4095;
// What a map may claim, refused before anything is allocated for it. Each block the header
// sizes (string data, references, objects, layer table) inflates to at most 16 MiB; a layer
// is at most 65536 cells wide and high, and the layers together hold at most 16M cells
// (64 MiB), which a level of a few thousand screens still fits.
constexpr unsigned int KLMZ_BLOCK_MAX = 16u << 20;
constexpr unsigned int KLMZ_LAYER_SIDE_MAX = 65536;
constexpr unsigned long long KLMZ_CELLS_MAX = 16ull << 20;
// A layer's camera offsets are at most 2^28 pixels either way, the extent of the largest
// layer, so a camera moved anywhere near the map stays far inside 32 bits.
constexpr long long KLMZ_OFFSET_MAX = 1ll << 28;
// Every layer gets a tilemap whose quads cover the window, so the layers are counted too.
constexpr unsigned int KLMZ_LAYERS_MAX = 64;
// A tile, and an isometric layer's row height, is at most 4096 pixels a side, and an
// isometric layer's tiles at most 16 of its rows tall: the tilemap keeps a quad for every
// cell a tile can reach the window from, so taller tiles over thinner rows cost memory
// without end.
constexpr unsigned int KLMZ_TILE_SIDE_MAX = 4096;
constexpr long long KLMZ_ISO_ROWS_MAX = 16;
// The quads all layers keep for the window: small tiles over a large map cost tens of MiB a
// layer, so a map whose layers pass 256 MiB together is refused as its layers are built.
constexpr size_t KLMZ_CACHE_BYTES_MAX = 256u << 20;
// A compressed block: incompressible data comes out a little larger than it went in.
constexpr unsigned long long KLMZ_ZBLOCK_MAX = KLMZ_CELLS_MAX * 4 + (KLMZ_CELLS_MAX >> 1);

// The file's records, big-endian on disk.
struct KLMZ_FILE_MAP {
    unsigned int magic;
    unsigned int version;
    unsigned int strtable_len;
    unsigned int strtable_zlen;
    unsigned int strtable_refs_len;
    unsigned int strtable_refs_zlen;
    unsigned int layers;
    unsigned int layer_zlen;
    unsigned int objects;
    unsigned int object_zlen;
    unsigned int refs;  // not trusted: strtable_refs_len / 8 counts
    unsigned int main_ref;
};

struct KLMZ_FILE_STRTABLE_REF {
    int key;  // -1 ends a property list
    int value;
};

struct KLMZ_FILE_OBJECT {
    unsigned int x, y, l, ref;
};

struct KLMZ_FILE_LAYER {
    unsigned int layer_w;
    unsigned int layer_h;
    int layer_offset_x;  // orthogonal: camera offset; isometric: the row height
    int layer_offset_y;
    unsigned int layer_zlen;
    unsigned int prop_ref;
    unsigned int tile_w;
    unsigned int tile_h;
};

static_assert(sizeof(KLMZ_FILE_MAP) == 48);
static_assert(sizeof(KLMZ_FILE_STRTABLE_REF) == 8);
static_assert(sizeof(KLMZ_FILE_OBJECT) == 16);
static_assert(sizeof(KLMZ_FILE_LAYER) == 32);

// In memory: the same layout as the public KELVO_MAP records, with the library's types.
struct KLMZ_REF {
    const char *key;  // both null for the reference that ends a list
    const char *value;
};

struct KLMZ_LAYER {
    TILEMAP_ENTRY *tilemap;
    TILESHEET *ts;
    KLMZ_REF *ref;
    unsigned int offset_x, offset_y;
    unsigned int tile_w, tile_h;
};

struct KLMZ_OBJECT {
    unsigned int x, y, l;
    KLMZ_REF *ref;
};

struct KLMZ_MAP {
    KLMZ_LAYER *layer;
    unsigned int layers;
    KLMZ_OBJECT *object;
    unsigned int objects;
    KLMZ_REF *prop;
    char *stringdata;
    KLMZ_REF *stringrefs;
    int cam_x, cam_y;
    unsigned int isometric;
};

// One layer's cells as read from the file, host order, before its tilemap exists.
struct KLMZ_LAYER_CELLS {
    unsigned int w, h;
    int row_h;            // isometric: the tilemap's row height, after any scaling
    unsigned int *cells;  // w * h values
};

KLMZ_MAP *mapLoad(const char *fname);
KLMZ_MAP *mapLoadReal(const char *fname, int tile_w, int tile_h);
KLMZ_MAP *mapDestroy(KLMZ_MAP *map);
const char *mapPropSearch(KLMZ_REF *ref, const char *key);
const char *mapPropGet(KLMZ_MAP *map, const char *key);
const char *mapLayerPropGet(KLMZ_MAP *map, int layer, const char *key);
void mapCameraMove(KLMZ_MAP *map, int x, int y);

// Reads and checks a whole KLMZ file from the handle's position: the map record with
// every layer's tilemap and tilesheet still null, and in *cells one record per layer.
// Null on any fault, with nothing left allocated. Release the cells with mapCellsFree.
KLMZ_MAP *mapParse(FILESYSTEM_FILE *fp, int tile_w, int tile_h, KLMZ_LAYER_CELLS **cells);
KLMZ_LAYER_CELLS *mapCellsFree(KLMZ_LAYER_CELLS *cells, unsigned int layers);
