// The data formats: opening a string table of 200 sections (headers only), loading one
// section, looking a key up and unloading it again, and loading a level-sized map of
// 2,048 x 64 cells in four layers, both the file alone and with its tilesheets and
// tilemaps (that needs the window). The files are written here at start.
#include "filesystem.h"
#include "kelvo.h"
#include "klmz.h"
#include "stringtable.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// stb_image_write's deflate, built into libstb but declared only inside its implementation.
extern "C" unsigned char *stbi_zlib_compress(unsigned char *data, int data_len, int *out_len, int quality);

namespace {

// Set once by the first ensureStarted call. The map load benchmark reads it to tell a real window
// from the windowless start.
bool windowed = false;

// The static initialiser runs on the first call alone, so every benchmark can call this first. It
// tries for a window, goes on if that failed but `kelvo` is set all the same, and otherwise falls
// back to the windowless start. With none of these the process aborts.
void ensureStarted() {
    static bool started = [] {
        windowed = kl_init_custom("rididoda data bench", 800, 480, 0, "rididoda-bench", nullptr) != nullptr;
        return windowed || kelvo != nullptr || kl_init_partial("rididoda-bench") != nullptr;
    }();
    if (!started)
        std::abort();
}

std::string benchDir() {
    return testsupport::tempDir();
}

// Writes the most significant byte first whatever the host's byte order: 0x3411BF00 becomes the
// bytes 34 11 BF 00.
void putWord(std::string &out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// The compressor returns a malloc'd buffer, which is copied into the string and then freed here.
// The cast only drops const to fit its signature.
std::string deflate(const std::string &raw) {
    int len = 0;
    unsigned char *z = stbi_zlib_compress(reinterpret_cast<unsigned char *>(const_cast<char *>(raw.data())),
                                          static_cast<int>(raw.size()), &len, 8);
    std::string out(reinterpret_cast<char *>(z), static_cast<size_t>(len));
    std::free(z);
    return out;
}

void save(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// 200 sections shaped like the game's models: a segment count, a duration and 42
// coordinates.
const std::string &tablePath() {
    // Built on the first call and kept, so later callers reuse the same file.
    static const std::string path = [] {
        std::string out;
        putWord(out, 0x3411BF00u);
        putWord(out, 200);
        for (int s = 0; s < 200; s++) {
            std::string coords;
            // Values run from -100 to 99 and shift with the section: in section 0 the first is
            // -100 and the last (41 * 37 = 1517) is 17. No space follows the last one.
            for (int i = 0; i < 42; i++)
                coords += std::to_string((i * 37 + s) % 200 - 100) + (i < 41 ? " " : "");
            const std::string kv[3][2] = {{"LINES", "20"}, {"DURATION", "100"}, {"COORDINATES", coords}};
            std::string data, table;
            for (const auto &e : kv) {
                // Each entry is three words: a zero, then the offsets of its key and its value in
                // `data`, each taken just before that string is appended. LINES gets 0 and 6,
                // DURATION 9 and 18, COORDINATES 22 and 34.
                putWord(table, 0);
                putWord(table, static_cast<uint32_t>(data.size()));
                data += e[0] + '\0';
                putWord(table, static_cast<uint32_t>(data.size()));
                data += e[1] + '\0';
            }
            std::string zdata = deflate(data), ztable = deflate(table);
            // The table's raw size is not written, but it follows from the entry count: 3 entries
            // of 12 bytes make 36.
            putWord(out, 3);
            putWord(out, static_cast<uint32_t>(zdata.size()));
            putWord(out, static_cast<uint32_t>(data.size()));
            putWord(out, static_cast<uint32_t>(ztable.size()));
            std::string name = "model_" + std::to_string(s);
            // Names fill a fixed 32 bytes padded with NULs, so the data that follows starts at a
            // known distance.
            name.resize(32, '\0');
            out += name + zdata + ztable;
        }
        std::string p = benchDir() + "/models.stz";
        save(p, out);
        return p;
    }();
    return path;
}

// Four layers of 2,048 x 64 cells of 8 x 8 pixels, mostly empty with scattered codes, on
// one tileset image.
const std::string &mapPath() {
    static const std::string path = [] {
        std::vector<uint32_t> px(128 * 128, 0xff808080u);
        stbi_write_png((benchDir() + "/bench_tiles.png").c_str(), 128, 128, 4, px.data(), 128 * 4);
        // The explicit length of 8 keeps the NUL after the key, where a plain literal would stop
        // short of it. The image path therefore starts at offset 8, which the second word of
        // `refs` relies on.
        std::string strings = std::string("tileset\0", 8) + benchDir() + "/bench_tiles.png" + '\0';
        std::string refs, layers, tiles;
        putWord(refs, 0);
        putWord(refs, 8);
        putWord(refs, 0xffffffffu);
        putWord(refs, 0xffffffffu);
        for (uint32_t l = 0; l < 4; l++) {
            std::string cells;
            // The product wraps at 32 bits and its top byte scatters the codes: below 8 the cell
            // is filled, about one in 32. Cell 0 gives 0 and is filled, cell 1 gives 0x9E and
            // stays empty. All layers fill the same cells, with codes 0x30 to 0x33.
            for (uint32_t i = 0; i < 2048u * 64u; i++)
                putWord(cells, (i * 2654435761u >> 24) < 8 ? 0x30 + l : 0);
            std::string z = deflate(cells);
            // The layers' cells are joined without separators, so the compressed size in the fifth
            // word is what marks where each ends.
            for (uint32_t v : {2048u, 64u, 0u, 0u, static_cast<uint32_t>(z.size()), 1u, 8u, 8u})
                putWord(layers, v);
            tiles += z;
        }
        std::string zs = deflate(strings), zr = deflate(refs), zo, zl = deflate(layers);
        std::string out;
        // The sizes stand in the order of the blocks appended below, raw before compressed, except
        // that the layers give their count of 4 instead of a raw size. `zo` stays empty, so its
        // block adds no bytes.
        for (uint32_t v :
             {0xFF00E00Eu, 0x55555555u, static_cast<uint32_t>(strings.size()), static_cast<uint32_t>(zs.size()),
              static_cast<uint32_t>(refs.size()), static_cast<uint32_t>(zr.size()), 4u,
              static_cast<uint32_t>(zl.size()), 0u, static_cast<uint32_t>(zo.size()), 2u, 0u})
            putWord(out, v);
        out += zs + zr + zo + zl + tiles;
        std::string p = benchDir() + "/level.klmz";
        save(p, out);
        return p;
    }();
    return path;
}

void BM_StringTableOpen200Sections(benchmark::State &state) {
    ensureStarted();
    // Fetched before the loop, so building the file is not timed.
    const std::string &path = tablePath();
    for (auto _ : state) {
        STRINGTABLE *st = stringtableOpen(path.c_str());
        if (!st) {
            state.SkipWithError("table did not open");
            return;
        }
        benchmark::DoNotOptimize(st->sections);
        stringtableClose(st);
    }
}
BENCHMARK(BM_StringTableOpen200Sections);

void BM_StringTableSectionLoadLookupUnload(benchmark::State &state) {
    ensureStarted();
    STRINGTABLE *st = stringtableOpen(tablePath().c_str());
    if (!st) {
        state.SkipWithError("table did not open");
        return;
    }
    for (auto _ : state) {
        if (stringtableLoadSection(st, "model_150") != 0) {
            state.SkipWithError("section did not load");
            // Leaves the loop rather than the function, so the table is still closed below.
            break;
        }
        benchmark::DoNotOptimize(stringtableGetEntry(st, "COORDINATES"));
        stringtableUnloadSection(st, "model_150");
    }
    stringtableClose(st);
}
BENCHMARK(BM_StringTableSectionLoadLookupUnload);

void BM_MapRead2048x64FourLayers(benchmark::State &state) {
    ensureStarted();
    const std::string &path = mapPath();
    for (auto _ : state) {
        FILESYSTEM_FILE *fp = fsFileOpen(path.c_str(), "rb");
        KLMZ_LAYER_CELLS *cells = nullptr;
        KLMZ_MAP *map = mapParse(fp, -1, -1, &cells);
        // Closed before the result is checked, so a failed parse does not leave the file open.
        fsFileClose(fp);
        if (!map) {
            state.SkipWithError("map did not read");
            return;
        }
        // The cells come back apart from the map and are freed first, because their layer count is
        // read from the map.
        mapCellsFree(cells, map->layers);
        mapDestroy(map);
    }
}
BENCHMARK(BM_MapRead2048x64FourLayers)->Unit(benchmark::kMillisecond);

void BM_MapLoad2048x64FourLayers(benchmark::State &state) {
    ensureStarted();
    // Meaningful only after ensureStarted has run, which is what sets it.
    if (!windowed) {
        state.SkipWithError("no window: tilesheets need a GL context");
        return;
    }
    const std::string &path = mapPath();
    for (auto _ : state) {
        KLMZ_MAP *map = mapLoad(path.c_str());
        if (!map) {
            state.SkipWithError("map did not load");
            return;
        }
        mapDestroy(map);
    }
}
BENCHMARK(BM_MapLoad2048x64FourLayers)->Unit(benchmark::kMillisecond);

}  // namespace
