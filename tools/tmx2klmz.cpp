// tmx2klmz: the map compiler. Reads a map saved by the Tiled editor (.tmx, with external
// .tsx tilesets) and writes the .klmz file the library's map loader reads. It carries its
// own reader for the XML that Tiled writes; every fault in the sources is reported with
// the file and line it was found at.
#include "compiler_support.h"
#include "tmx_source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

const char *const HELP = R"(tmx2klmz: compiles a map saved by the Tiled editor into a KLMZ map

usage: tmx2klmz MAP.tmx OUTPUT.klmz
       tmx2klmz --help | --version

Read from the .tmx (and any external .tsx tilesets it names):
  map          orientation "orthogonal" or "isometric"; finite maps only
  tilesets     embedded or external (.tsx), each with one image
  tile layers  data encoded as CSV, base64, base64 + zlib or base64 + gzip, or as
               <tile> elements; layers inside group layers are taken in order,
               with the group offsets added
  objects      every object of every object layer
  properties   of the map, of each tile layer and of each object; class-typed
               properties are flattened to "name.member"
Image layers are skipped.

What is written:
  cells        each cell is the tile's index within its tileset (gid - firstgid),
               0 for an empty cell; the map loader never draws tile 0, so a
               tileset's first tile is its blank. One tile layer uses one tileset.
               Flipped or rotated tiles, and indices of 4095 and above, are errors.
  tile size    a layer's tile size is its tileset's tile size (the map's tile
               size when the layer holds no tiles).
  offsets      orthogonal: the layer offset is stored negated, as the layer's
               camera offset, so the map looks as in Tiled; isometric: the row
               height is the map's tile height, the vertical offset is negated.
  properties   the map's "tileset" property, unless set in Tiled, is the file name
               of the image of the tileset the first tile layer uses; a layer
               using another tileset gets its own "tileset" property. The layer
               name is added as "name"; an object's name, type (or class), width
               and height as "name", "type", "width", "height". Properties set in
               Tiled come first and so win over these.
  objects      x and y rounded to whole pixels; l is the index of the last tile
               layer before the object's layer (0 when there is none).
The tileset images are named by file name only: place them beside the map in the
data directory (the build does this).

Errors name the file and line ("level0.tmx:12: ...") and write no output.
)";

std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw compiler::SourceError{path + ": cannot open: " + std::strerror(errno)};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// External tilesets: regular files only, so a name cannot make the compiler read a device.
std::optional<std::string> readSource(const std::string &path) {
    if (!std::filesystem::is_regular_file(path))
        return std::nullopt;
    return readWhole(path);
}

}  // namespace

int main(int argc, char **argv) {
    return compiler::main(argc, argv, "tmx2klmz", "MAP.tmx OUTPUT.klmz (tmx2klmz --help for details)", HELP,
                          [](const std::string &source) {
                              tmxsource::TiledMap map = tmxsource::readMap(readWhole(source), source, readSource);
                              return tmxsource::compile(map);
                          });
}
