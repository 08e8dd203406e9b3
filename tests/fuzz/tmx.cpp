// Fuzz target: the map compiler's reading of Tiled maps (its XML reader, entities, CSV,
// base64, zlib and gzip layer data, tilesets, groups, objects, class properties) and its
// writing, with the compiler's own code. One external tileset, "other.tsx", exists beside
// the map; every other one is missing. A map the compiler writes must load: the output is
// read back with the library's map reader, and a refusal there is a finding.
#include "compiler_support.h"
#include "filesystem.h"
#include "kelvo.h"
#include "klmz.h"
#include "test_support.h"
#include "tmx_source.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const char OTHER_TSX[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="other" tilewidth="32" tileheight="16" tilecount="8" columns="4">
 <image source="../images/other.png" width="128" height="32"/>
</tileset>
)";

std::optional<std::string> readSource(const std::string &path) {
    if (path.size() >= 10 && path.compare(path.size() - 10, 10, "/other.tsx") == 0)
        return std::string(OTHER_TSX);
    return std::nullopt;
}

// The compiled map as the library reads it; aborts when the library refuses it.
void readBack(const std::string &path, const std::string &bytes, size_t layers) {
    testsupport::writeFile(path, bytes);
    FILESYSTEM_FILE *fp = fsFileOpen(path.c_str(), "rb");
    if (!fp)
        std::abort();
    KLMZ_LAYER_CELLS *cells = nullptr;
    KLMZ_MAP *map = mapParse(fp, -1, -1, &cells);
    fsFileClose(fp);
    if (!map || map->layers != layers)
        std::abort();  // the compiler wrote a map its loader refuses
    mapCellsFree(cells, map->layers);
    mapDestroy(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        if (!kl_init_partial("fuzz-tmx"))
            std::abort();
        return testsupport::tempDir();
    }();
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        tmxsource::TiledMap map = tmxsource::readMap(text, dir + "/maps/input.tmx", readSource);
        std::string bytes = tmxsource::compile(map);
        readBack(dir + "/output.klmz", bytes, map.layers.size());
    } catch (const compiler::SourceError &) {
        // A refused source: what the compiler reports to its user.
    }
    return 0;
}
