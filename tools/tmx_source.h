// tmx_source: the map compiler's reading and writing, apart from its program so tests and
// fuzz targets call them too: maps saved by the Tiled editor (.tmx, external .tsx tilesets)
// read into a plain model, and the .klmz bytes the library's map loader reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tmxsource {

// Elements nest at most this deep; Tiled's own maps stay below ten.
constexpr int XML_DEPTH_MAX = 256;
// The loader's caps: a layer at most 65536 cells wide and high, the layers together at most
// 16M cells.
constexpr unsigned int LAYER_SIDE_MAX = 65536;
constexpr unsigned long long CELLS_MAX = 16ull << 20;
// The loader's cap on tile layers.
constexpr size_t LAYERS_MAX = 64;
// The loader's caps on tiles: at most 4096 pixels a side; on an isometric map at most 16
// of the map's rows tall.
constexpr uint32_t TILE_SIDE_MAX = 4096;
constexpr unsigned long long ISO_ROWS_MAX = 16;
// The loader's cap on each block the map's header sizes: strings, property lists, objects,
// the layer table.
constexpr size_t BLOCK_MAX = 16u << 20;

struct Property {
    std::string key, value;
};

struct Tileset {
    unsigned int firstgid = 0;
    unsigned int tilecount = 0;  // 0 when not stated
    unsigned int tile_w = 0, tile_h = 0;
    std::string image;  // file name only; empty for an image collection
    std::string where;  // "file:line" for messages
};

struct TileLayer {
    std::string name;
    unsigned int w = 0, h = 0;
    double offset_x = 0, offset_y = 0;
    std::vector<uint32_t> cells;
    int tileset = -1;  // index into the tilesets, -1 when the layer holds no tiles
    std::vector<Property> props;
};

struct Object {
    long long x = 0, y = 0;
    unsigned int layer = 0;
    std::vector<Property> props;
};

struct TiledMap {
    bool isometric = false;
    unsigned int tile_w = 0, tile_h = 0;
    std::vector<Tileset> tilesets;
    std::vector<TileLayer> layers;
    std::vector<Object> objects;
    std::vector<Property> props;
};

// The text of a file the map names (an external tileset), or nothing when it cannot be read.
using SourceReader = std::function<std::optional<std::string>(const std::string &path)>;

// The map in `text`, which was read from `path`; external tilesets are read through `read`,
// relative to the map's directory. Throws compiler::SourceError naming the file and line.
TiledMap readMap(const std::string &text, const std::string &path, const SourceReader &read);
// The .klmz bytes; fills in the tileset and name properties it adds. Throws
// compiler::SourceError when a size cannot be stored.
std::string compile(TiledMap &map);

}  // namespace tmxsource
