// Fuzz target: the KLMZ map reader over arbitrary files: the header, string data,
// references, objects, layers and tile blocks, with and without a tile-size override.
// Each input is tried twice: as it is, and read as a map whose blocks are stored
// uncompressed (their sizes in place of the compressed ones), deflated here, so the
// fuzzer reaches the checks behind the inflation. Building each layer's tilesheet,
// animation and tilemap is the klmz_sheets target's.
#include "filesystem.h"
#include "fuzz_blocks.h"
#include "kelvo.h"
#include "klmz.h"
#include "test_support.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using fuzzblocks::klmzDeflateBlocks;

void readMap(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (int override_h : {-1, 16}) {
        FILESYSTEM_FILE *fp = fsFileOpen(path.c_str(), "rb");
        if (!fp)
            return;
        KLMZ_LAYER_CELLS *cells = nullptr;
        KLMZ_MAP *map = mapParse(fp, -1, override_h, &cells);
        fsFileClose(fp);
        if (!map)
            continue;
        mapPropGet(map, "tileset");
        for (unsigned int i = 0; i < map->layers; i++) {
            mapLayerPropGet(map, static_cast<int>(i), "tileset");
            unsigned long long n = static_cast<unsigned long long>(cells[i].w) * cells[i].h;
            if (n)
                (void)cells[i].cells[n - 1];
        }
        for (unsigned int i = 0; i < map->objects; i++)
            mapPropSearch(map->object[i].ref, "type");
        mapCellsFree(cells, map->layers);
        mapDestroy(map);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        kl_init_partial("fuzz-klmz");
        return testsupport::tempDir() + "/input.klmz";
    }();
    std::string bytes(reinterpret_cast<const char *>(data), size);
    readMap(path, bytes);
    readMap(path, klmzDeflateBlocks(bytes));
    return 0;
}
