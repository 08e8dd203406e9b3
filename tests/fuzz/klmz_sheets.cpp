// Fuzz target: the second half of loading a KLMZ map, after its file has been read: each
// layer's tilesheet named by "tileset" (the layer's or the map's), its "animation" file,
// sheets shared between layers, the tilemaps, camera moves, animation steps and drawing,
// then the release, which must leave no tilesheet registered. GL calls go nowhere: no
// context is current, and the library's vertex arrays are what is under test.
//
// Input: one flag byte (bit 0: load with a 16 x 16 tile-size override; bit 1: the map's
// blocks are stored uncompressed and deflated here), the animation file "anim.txt" up to
// the first NUL, then the map. The images t.png (64 x 32), a.png (16 x 64, one column of
// animation blocks) and w.png (48 x 32, blocks in rows) lie in the write directory.
#include "fuzz_blocks.h"
#include "image_fixture.h"
#include "kelvo.h"
#include "klmz.h"
#include "render.h"
#include "render_tilemap.h"
#include "test_support.h"
#include "tilemap.h"
#include "tilesheet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string writeDir() {
    return kelvo->fs.write_dir;
}

void writeImages() {
    std::vector<uint32_t> colours;
    for (unsigned k = 0; k < 12; k++)
        colours.push_back(testsupport::rgba(k * 20, 255 - k * 20, k * 7, k % 3 ? 255 : 0));
    testsupport::writeTilePng(writeDir() + "/t.png", 64, 32, 16, 16, colours);
    testsupport::writeTilePng(writeDir() + "/a.png", 16, 64, 16, 16, colours);
    testsupport::writeTilePng(writeDir() + "/w.png", 48, 32, 16, 16, colours);
}

void start() {
    if (!kl_init_partial("fuzz-klmz-sheets"))
        std::abort();
    renderInit();
    kelvo->video.w = 800;
    kelvo->video.h = 480;
    kelvo->video.swgran = 2.0f / 800.0f;
    kelvo->video.shgran = 2.0f / 480.0f;
    writeImages();
}

// Everything a game does with a loaded map, over a few frames.
void useMap(KLMZ_MAP *map) {
    const int cameras[][2] = {{0, 0}, {100, 37}, {-50, -9}, {100000, 70000}, {-2000000, 5}};
    for (const auto &cam : cameras) {
        mapCameraMove(map, cam[0], cam[1]);
        for (unsigned int i = 0; i < map->layers; i++) {
            KLMZ_LAYER &layer = map->layer[i];
            renderTilesheetAnimateBy(layer.ts, 70);
            renderTilemapForceRecalc(layer.tilemap->render);
            renderTilemapRender(layer.tilemap->render);
        }
    }
}

bool sheetsRegistered() {
    for (unsigned int i = 0; i < kelvo->tsr.cnt; i++)
        if (kelvo->tsr.tsr[i].fname)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool started = (start(), true);
    (void)started;
    if (size < 1)
        return 0;
    std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    size_t nul = rest.find('\0');
    if (nul == std::string::npos)
        return 0;
    std::string map_bytes = rest.substr(nul + 1);
    if (data[0] & 2)
        map_bytes = fuzzblocks::klmzDeflateBlocks(map_bytes);
    testsupport::writeFile(writeDir() + "/anim.txt", rest.substr(0, nul));
    testsupport::writeFile(writeDir() + "/input.klmz", map_bytes);
    int tile = data[0] & 1 ? 16 : -1;
    KLMZ_MAP *map = mapLoadReal((writeDir() + "/input.klmz").c_str(), tile, tile);
    if (map)
        useMap(map);
    mapDestroy(map);
    if (sheetsRegistered())
        std::abort();  // a sheet outlived the map that loaded it
    return 0;
}
