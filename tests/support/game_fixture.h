// game_fixture: a small level and a small model table for tests and benchmarks of the
// game's rules, written as sources (a Tiled map, a string-table text) and compiled with
// the project's own data compilers into a directory, where the file layer finds them.
#pragma once

#include "image_fixture.h"
#include "process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// Cell codes by layer: layer 0 places objects, the others mark terrain lines.
struct LevelGrid {
    int w, h;
    std::vector<std::vector<unsigned>> layers;

    LevelGrid(int width, int height, int layer_count)
        : w(width), h(height),
          layers(static_cast<size_t>(layer_count), std::vector<unsigned>(static_cast<size_t>(width) * height, 0)) {}
    void set(int layer, int cx, int cy, unsigned code) {
        layers[static_cast<size_t>(layer)][static_cast<size_t>(cy) * w + cx] = code;
    }
    // A horizontal terrain line from cell column cx0 to cx1 in row cy (layer 1 unless given).
    void floor(int cx0, int cx1, int cy, int layer = 1) {
        set(layer, cx0, cy, 0x91);
        set(layer, cx1, cy, 0xA1);
    }
    // Ground along row cy from cell column cx0 to the level's end: one line a 16-cell
    // section, since a section feels only the lines it holds.
    void ground(int cy, int cx0 = 0) {
        for (int cx = cx0; cx + 15 < w; cx += 16)
            floor(cx, cx + 15, cy);
    }
    // A vertical terrain line from row cy0 up to row cy1 < cy0 in column cx.
    void wall(int cx, int cy0, int cy1, int layer = 2) {
        set(layer, cx, cy0, 0x90);
        set(layer, cx, cy1, 0xA0);
    }
};

inline bool runTool(const std::vector<std::string> &argv) {
    return run(argv).status == 0;
}

// Writes <dir>/level0.klmz (and its tileset image) from the grid.
inline bool writeLevel(const std::string &dir, const std::string &build_dir, const LevelGrid &grid) {
    std::string tmx = dir + "/level0.tmx";
    {
        std::ofstream out(tmx);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<map version=\"1.10\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" << grid.w
            << "\" height=\"" << grid.h << "\" tilewidth=\"8\" tileheight=\"8\" infinite=\"0\">\n"
            << " <tileset firstgid=\"1\" name=\"codes\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"256\" "
               "columns=\"16\">\n"
            << "  <image source=\"codes.png\" width=\"128\" height=\"128\"/>\n </tileset>\n";
        for (size_t l = 0; l < grid.layers.size(); l++) {
            out << " <layer id=\"" << l + 1 << "\" name=\"layer" << l << "\" width=\"" << grid.w << "\" height=\""
                << grid.h << "\">\n  <data encoding=\"csv\">\n";
            for (size_t i = 0; i < grid.layers[l].size(); i++) {
                unsigned code = grid.layers[l][i];
                out << (code ? code + 1 : 0) << (i + 1 < grid.layers[l].size() ? "," : "\n");
            }
            out << "</data>\n </layer>\n";
        }
        out << "</map>\n";
    }
    std::vector<uint32_t> pixels(128 * 128, rgba(255, 255, 255, 255));
    return writePng(dir + "/codes.png", 128, 128, pixels) &&
           runTool({build_dir + "/tools/tmx2klmz", tmx, dir + "/level0.klmz"});
}

// The models every test level uses. Figures stand on their origin and reach 24 pixels up;
// the blast is an octagon of radius 40; the tank is 96 pixels wide.
inline const char *const TEST_MODELS = R"(
[player]
LINES = 4
DURATION = 100
COORDINATES = 0 -24 16 -24 16 0 0 0 0 -24
[walk]
LINES = 4
DURATION = 100
COORDINATES = 0 -24 16 -24 14 0 2 0 0 -24
[gun]
LINES = 1
DURATION = 0
COORDINATES = 0 0 12 0
[bullet]
LINES = 1
DURATION = 0
COORDINATES = 0 0 4 0
[grenade]
LINES = 4
DURATION = 0
COORDINATES = 0 -2 2 0 0 2 -2 0 0 -2
[enemy_left]
LINES = 4
DURATION = 0
COORDINATES = 0 -24 16 -24 16 0 0 0 0 -24
[enemy_right]
LINES = 4
DURATION = 0
COORDINATES = 0 -24 16 -24 16 0 0 0 0 -24
[enemy_gunner]
LINES = 4
DURATION = 0
COORDINATES = 0 -24 16 -24 16 0 0 0 0 -24
[enemy_grenadier]
LINES = 4
DURATION = 0
COORDINATES = 0 -24 16 -24 16 0 0 0 0 -24
[tank]
LINES = 4
DURATION = 0
COORDINATES = -64 -32 32 -32 32 0 -64 0 -64 -32
[explosion]
LINES = 8
DURATION = 0
COORDINATES = 40 0 28 28 0 40 -28 28 -40 0 -28 -28 0 -40 28 -28 40 0
[flamethrower]
LINES = 1
DURATION = 0
COORDINATES = 0 0 16 0
[powerup_hp]
LINES = 4
DURATION = 0
COORDINATES = 0 0 6 0 6 6 0 6 0 0
[powerup_grenades]
LINES = 3
DURATION = 0
COORDINATES = 0 0 6 6 0 6 0 0
)";

// Writes <dir>/models.stz with the given model table text (the test models by default).
inline bool writeModels(const std::string &dir, const std::string &build_dir, const std::string &models = TEST_MODELS) {
    std::string src = dir + "/models.txt";
    std::ofstream(src) << models;
    return runTool({build_dir + "/tools/stzc", src, dir + "/models.stz"});
}

// Writes the level and the model table (the test models by default) into dir.
inline bool writeGameData(const std::string &dir, const std::string &build_dir, const LevelGrid &grid,
                          const std::string &models = TEST_MODELS) {
    return writeModels(dir, build_dir, models) && writeLevel(dir, build_dir, grid);
}

// The test models without the named section, for tables that lack a model.
inline std::string modelsWithout(const std::string &models, const std::string &name) {
    std::string head = "[" + name + "]\n";
    size_t start = models.find(head);
    if (start == std::string::npos)
        return models;
    size_t end = models.find("\n[", start + head.size());
    return models.substr(0, start) + (end == std::string::npos ? "" : models.substr(end + 1));
}

}  // namespace testsupport
