// Fuzz target: the game's level build over arbitrary cell codes. Each input is a level of
// one to four layers, each layer with its own size (so layers that differ from the first,
// and levels past the column and row limits, come up), its cells filled by repeating the
// input's code bytes. Two games are started on the level (the second build releases what
// the first left); each runs play's updates for a few frames, then the terrain is asked
// about every cell of the view and every section. Nothing is drawn, so no GL context is
// needed; the models are the game's own, from the build's data directory.
#include "enemy.h"
#include "game.h"
#include "kelvo.h"
#include "map.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t MAX_CELLS = size_t{1} << 16;  // per layer: keeps a run to milliseconds

struct Level {
    std::vector<std::vector<unsigned int>> cells;
    std::vector<KELVO_TILEMAP> tilemaps;
    std::vector<KELVO_MAP_LAYER> layers;
    KELVO_MAP map{};
};

unsigned int word16(const uint8_t *p) {
    return static_cast<unsigned int>(p[0]) << 8 | p[1];
}

// Header: the layer count byte, then per layer its width and height in 16-bit words; the
// rest are the codes, repeated to fill every layer. A code byte of 0xFF takes the next
// four bytes as one code, so codes past a byte come up too.
bool makeLevel(const uint8_t *data, size_t size, Level &level) {
    if (size < 1)
        return false;
    const size_t count = 1 + data[0] % 4;
    if (size < 1 + 4 * count)
        return false;
    std::vector<unsigned int> codes;
    for (size_t i = 1 + 4 * count; i < size; i++) {
        if (data[i] == 0xFF && i + 4 < size) {
            codes.push_back(static_cast<unsigned int>(word16(data + i + 1)) << 16 | word16(data + i + 3));
            i += 4;
        } else {
            codes.push_back(data[i]);
        }
    }
    if (codes.empty())
        codes.push_back(0);
    level.cells.resize(count);
    level.tilemaps.resize(count);
    level.layers.resize(count);
    size_t next = 0;
    for (size_t l = 0; l < count; l++) {
        int w = static_cast<int>(word16(data + 1 + 4 * l)), h = static_cast<int>(word16(data + 3 + 4 * l));
        if (static_cast<size_t>(w) * static_cast<size_t>(h) > MAX_CELLS)
            h = static_cast<int>(MAX_CELLS / static_cast<size_t>(w));
        std::vector<unsigned int> &cells = level.cells[l];
        cells.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (unsigned int &c : cells)
            c = codes[next++ % codes.size()];
        level.tilemaps[l] = KELVO_TILEMAP{w, h, cells.empty() ? nullptr : cells.data(), nullptr};
        level.layers[l] = KELVO_MAP_LAYER{&level.tilemaps[l], nullptr, nullptr, 0, 0, 8, 8};
    }
    level.map.layer = level.layers.data();
    level.map.layers = static_cast<unsigned int>(count);
    return true;
}

bool start() {
    // The models and sounds from the build's data; set before the file layer starts.
    setenv("RIDIDODA_DATA_DIR", RIDIDODA_BUILD_DIR "/data", 1);
    if (!kl_init_partial("quorvane-fuzz"))
        return false;
    game_init();
    return model.player && model.enemy[ENEMY_TYPE_BOSS];
}

// A new game on the level, as the menu starts one: the state machine builds it.
void play(const Level &level) {
    gamestate(GAMESTATE_MENU);
    gamestate(GAMESTATE_GAME);
    if (gamestate_current() != GAMESTATE_GAME)
        return;
    KELVO_KEYS keys{};
    keys.right = 1;
    keys.x = 1;
    // Steps of play until one ends it (then the state machine, not the step, ends the game).
    for (int step = 0; step < 4 && game_step(&keys); step++) {
    }
    for (unsigned int l = 0; l <= level.map.layers; l++)
        for (int y = -8; y < 480; y += 8)
            for (int x = -8; x < 800; x += 8)
                map_get_tile(x, y, static_cast<int>(l));
    int probe[4] = {0, 0, 16, -24};
    for (int y = 0; y < 480; y += 48)
        for (int x = 0; x < 128 * MAP_SECTIONS + 128; x += 128) {
            map_collide(probe, 1, 1000 * x, 1000 * y);
            map_collide_dir(probe, 1, 1000 * x, 1000 * y, 1);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = start();
    if (!ready)
        std::abort();  // no models: the build's data directory is missing
    Level level;
    if (!makeLevel(data, size, level))
        return 0;
    map_level_set(0, &level.map);
    play(level);
    play(level);
    gamestate(GAMESTATE_MENU);
    map_level_set(0, nullptr);  // the cells go with this input
    return 0;
}
