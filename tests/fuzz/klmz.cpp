// Fuzz target: the KLMZ map reader over arbitrary files: the header, string data,
// references, objects, layers and tile blocks, with and without a tile-size override.
// Building tilesheets and tilemaps needs a GL context and takes no input of its own
// beyond what this checks, so the target stops at the checked map.
#include "filesystem.h"
#include "kelvo.h"
#include "klmz.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        kl_init_partial("fuzz-klmz");
        return "/tmp/fuzz-klmz-" + std::to_string(getpid()) + ".klmz";
    }();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    for (int override_h : {-1, 16}) {
        FILESYSTEM_FILE *fp = fsFileOpen(path.c_str(), "rb");
        if (!fp)
            return 0;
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
    return 0;
}
