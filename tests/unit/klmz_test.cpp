// KLMZ maps without a GL context: what tmx2klmz writes from Tiled maps reads back through
// mapParse (layers, cells, tile sizes, offsets, objects and properties), the property
// searches, and damaged files built here byte by byte, which must fail to load without
// reading or allocating beyond what they hold. tmx2klmz's errors name file and line.
#include "alloc_count.h"
#include "compiler_support.h"
#include "filesystem.h"
#include "gl_support.h"
#include "image_fixture.h"
#include "kelvo.h"
#include "klmz.h"
#include "process.h"
#include "render_tilemap.h"
#include "test_support.h"
#include "tilemap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using compiler::deflate;
using compiler::putWord;
using testsupport::buildDir;
using testsupport::readFile;
using testsupport::sourceDir;
using testsupport::tempDir;
using testsupport::writeFile;

// Writes each word as four bytes with the high byte first, so 0x123 becomes 00 00 01 23. The
// header, the tables and the cells all pass through here, which gives them one byte order.
std::string words(const std::vector<uint32_t> &w) {
    std::string out;
    for (uint32_t v : w)
        putWord(out, v);
    return out;
}

// A property is a pair of words, the offsets of its key and of its value in the string data. A
// pair of END closes a list, so a list that starts with such a pair is empty.
constexpr uint32_t END = 0xffffffffu;

// A map as it lies in the file, every part open to damage before it is written.
struct RawMap {
    // The defaults describe a map that loads: one layer of 2 x 1 cells, one object and three
    // property lists. A damage case starts from this and changes a detail, so a refusal can be put
    // down to that detail.
    uint32_t magic = 0xFF00E00Eu;
    // The version word also carries the orientation: 0x55555555 is an orthogonal map and
    // 0x55555566 an isometric one.
    uint32_t version = 0x55555555u;
    // The explicit length keeps the embedded terminators, which a plain conversion from the
    // literal would stop at. The strings begin at 0, 8, 14 and 19, and 8 + 6 + 5 + 4 bytes make
    // the 23.
    std::string strings = std::string("tileset\0t.png\0name\0sky\0", 23);
    // Lists are addressed by pair, not by word. Pair 0 starts the map's list (tileset = t.png),
    // pair 2 the layer's (name = sky), and pair 4 is an END pair, the object's empty list.
    std::vector<uint32_t> refs = {0, 8, END, END, 14, 19, END, END, END, END};  // map, layer, object lists
    // Four words per object: x, y, layer number and the first pair of its property list.
    std::vector<uint32_t> objects = {5, 6, 0, 4};
    // Eight words per layer: width, height, horizontal offset (the row height in an isometric
    // map), vertical offset, deflated size of its tile block, first pair of its property list,
    // tile width and tile height. The size is 0 here because bytes() fills it in.
    std::vector<uint32_t> layers = {2, 1, 10, static_cast<uint32_t>(-3), 0, 2, 16, 8};
    std::vector<std::vector<uint32_t>> cells = {{0x123, 0xABCD0001}};
    // The first pair of the map's own property list.
    uint32_t main_ref = 0;
    // Changes made after the blocks are deflated, before the header is written.
    std::function<void(std::vector<uint32_t> &head, std::vector<std::string> &blocks)> damage;

    // Deflates every part, then derives the header from the results, so an undamaged map is
    // consistent whatever the fields hold. The sizes in the header come from the real data; a
    // false one has to be put in through damage.
    std::string bytes() const {
        std::vector<std::string> blocks = {deflate(strings), deflate(words(refs)), deflate(words(objects))};
        std::vector<uint32_t> layer_words = layers;
        std::vector<std::string> tiles;
        for (size_t i = 0; i < cells.size(); i++) {
            tiles.push_back(deflate(words(cells[i])));
            // Word 4 of the layer's record takes the deflated size. The bound lets a case supply
            // more tile blocks than layer records without writing past the table.
            if (i * 8 + 4 < layer_words.size())
                layer_words[i * 8 + 4] = static_cast<uint32_t>(tiles.back().size());
        }
        // The layer table is deflated after the loop because it carries the tile block sizes. In
        // the file it follows strings, references and objects, and the tile blocks come last in
        // layer order.
        blocks.push_back(deflate(words(layer_words)));
        blocks.insert(blocks.end(), tiles.begin(), tiles.end());
        // Twelve words, which the damage cases address by index: 2 and 3 are the plain and
        // deflated size of the strings, 6 the layer count, 8 the object count. Layers are block 3
        // but stand before objects, block 2, in the header.
        std::vector<uint32_t> head = {magic,
                                      version,
                                      static_cast<uint32_t>(strings.size()),
                                      static_cast<uint32_t>(blocks[0].size()),
                                      static_cast<uint32_t>(refs.size() * 4),
                                      static_cast<uint32_t>(blocks[1].size()),
                                      static_cast<uint32_t>(layers.size() / 8),
                                      static_cast<uint32_t>(blocks[3].size()),
                                      static_cast<uint32_t>(objects.size() / 4),
                                      static_cast<uint32_t>(blocks[2].size()),
                                      static_cast<uint32_t>(refs.size() / 2),
                                      main_ref};
        // The header is complete by now, so a block changed here keeps the size recorded for the
        // old one unless the callback also rewrites that word.
        if (damage)
            damage(head, blocks);
        std::string out = words(head);
        for (const std::string &b : blocks)
            out += b;
        return out;
    }
};

// Holds at most one parsed map with its cells. parse() replaces them, and TearDown releases
// whatever the last call left, so a test may stop at a failed assertion without leaking.
class Klmz : public testing::Test {
protected:
    KLMZ_LAYER_CELLS *cells = nullptr;
    KLMZ_MAP *map = nullptr;

    void SetUp() override { ASSERT_NE(kl_init_partial("klmz-test"), nullptr); }
    void TearDown() override { release(); }

    // The cells go first because freeing them needs the layer count from the map. With no map
    // there is nothing to free, which relies on mapParse leaving the cells null when it fails;
    // parse() checks that.
    void release() {
        if (map)
            cells = mapCellsFree(cells, map->layers);
        map = mapDestroy(map);
    }

    std::string put(const std::string &name, const std::string &bytes) {
        std::string path = tempDir() + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    // Releases the previous map first, so a test can call this repeatedly. A tile size of -1 or 0
    // keeps the size stored in the file. A file that does not open also gives null.
    KLMZ_MAP *parse(const std::string &path, int tile_w = -1, int tile_h = -1) {
        release();
        FILESYSTEM_FILE *fp = fsFileOpen(path.c_str(), "rb");
        if (!fp)
            return nullptr;
        map = mapParse(fp, tile_w, tile_h, &cells);
        fsFileClose(fp);
        if (!map) {
            EXPECT_EQ(cells, nullptr);
        }
        return map;
    }

    // Reuses one file name: each call overwrites the last map, which has been read and closed by
    // then.
    KLMZ_MAP *parseRaw(const RawMap &raw, int tile_w = -1, int tile_h = -1) {
        return parse(put("raw.klmz", raw.bytes()), tile_w, tile_h);
    }

    // Runs tmx2klmz; returns its exit status, what it printed in *err.
    int compile(const std::string &tmx, const std::string &out, std::string *err = nullptr) {
        testsupport::RunResult r = testsupport::run({buildDir() + "/tools/tmx2klmz", tmx, out}, true);
        if (err)
            *err = r.output;
        return r.status;
    }

    // Compiles a fixture and parses the result. The exit status is checked with EXPECT because a
    // fatal assertion needs a function returning void; callers assert on the returned map instead.
    KLMZ_MAP *compiled(const std::string &fixture, int tile_w = -1, int tile_h = -1) {
        std::string out = tempDir() + "/" + fixture + ".klmz";
        std::string err;
        EXPECT_EQ(compile(sourceDir() + "/fixtures/data/" + fixture, out, &err), 0) << err;
        return parse(out, tile_w, tile_h);
    }

    // Copies out w * h cells row by row, so a whole layer compares with a literal list. Valid only
    // while a map is loaded and i is below its layer count.
    std::vector<uint32_t> layerCells(unsigned int i) const {
        return std::vector<uint32_t>(cells[i].cells, cells[i].cells + cells[i].w * cells[i].h);
    }
};

TEST_F(Klmz, OrthogonalTiledMapReadsBack) {
    ASSERT_NE(compiled("ortho.tmx"), nullptr);
    EXPECT_EQ(map->isometric, 0u);
    EXPECT_EQ(map->cam_x, 0);
    ASSERT_EQ(map->layers, 3u);

    // Map properties, with the multi-line value, the flattened class member and the
    // tileset of the first tile layer added.
    EXPECT_STREQ(mapPropGet(map, "music"), "music.mod");
    EXPECT_STREQ(mapPropGet(map, "note"), "two\nlines & more");
    EXPECT_STREQ(mapPropGet(map, "spawn.x"), "3");
    EXPECT_STREQ(mapPropGet(map, "tileset"), "tiles.png");
    EXPECT_STREQ(mapPropGet(map, "animation"), "water.txt");
    EXPECT_STREQ(mapPropGet(map, "nothing"), "NO SUCH KEY");

    // Layer 0: CSV, the map's tileset, no offset.
    EXPECT_EQ(layerCells(0), (std::vector<uint32_t>{0, 1, 0, 3, 0, 0, 2, 0, 1, 1, 1, 1}));
    EXPECT_EQ(map->layer[0].tile_w, 16u);
    EXPECT_EQ(map->layer[0].tile_h, 16u);
    EXPECT_EQ(map->layer[0].offset_x, 0u);
    EXPECT_STREQ(mapLayerPropGet(map, 0, "solid"), "true");
    EXPECT_STREQ(mapLayerPropGet(map, 0, "name"), "ground");
    // The first tile layer's tileset went to the map's properties, so the layer itself has none.
    // Layers 1 and 2 use other images and therefore carry their own.
    EXPECT_STREQ(mapLayerPropGet(map, 0, "tileset"), "NO SUCH KEY");

    // Layer 1: base64 + zlib inside a group, the external tileset's own image and tile
    // size, group and layer offsets added and negated into camera offsets.
    EXPECT_EQ(layerCells(1), (std::vector<uint32_t>{0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_STREQ(mapLayerPropGet(map, 1, "tileset"), "other.png");
    EXPECT_EQ(map->layer[1].tile_w, 32u);
    EXPECT_EQ(map->layer[1].tile_h, 16u);
    // Offsets are stored in unsigned fields; the cast brings back the sign.
    EXPECT_EQ(static_cast<int>(map->layer[1].offset_x), -10);
    EXPECT_EQ(static_cast<int>(map->layer[1].offset_y), 4);

    // Layer 2: plain base64, its own tileset property kept.
    EXPECT_EQ(layerCells(2), (std::vector<uint32_t>{0x30, 0, 0, 0, 0, 0, 0x51, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(mapLayerPropGet(map, 2, "tileset"), "codes.png");
    EXPECT_EQ(map->layer[2].tile_w, 8u);

    ASSERT_EQ(map->objects, 3u);
    EXPECT_EQ(map->object[0].x, 8u);
    EXPECT_EQ(map->object[0].y, 25u);
    EXPECT_EQ(map->object[0].l, 0u);
    EXPECT_STREQ(mapPropSearch(map->object[0].ref, "facing"), "right");
    EXPECT_STREQ(mapPropSearch(map->object[0].ref, "name"), "start");
    EXPECT_STREQ(mapPropSearch(map->object[0].ref, "type"), "player");
    EXPECT_STREQ(mapPropSearch(map->object[0].ref, "height"), "32");
    EXPECT_STREQ(mapPropSearch(map->object[1].ref, "name"), "NO SUCH KEY") << "an object without properties";
    // A loaded property list ends with an entry whose key is null, so an empty list is that entry
    // alone and ref still points to something.
    EXPECT_EQ(map->object[1].ref->key, nullptr);
    EXPECT_EQ(static_cast<int>(map->object[2].x), -16);
    EXPECT_EQ(map->object[2].l, 2u);
    EXPECT_STREQ(mapPropSearch(map->object[2].ref, "type"), "tank");
}

TEST_F(Klmz, IsometricTiledMapAndRowHeightScaling) {
    ASSERT_NE(compiled("iso.tmx"), nullptr);
    EXPECT_EQ(map->isometric, 1u);
    ASSERT_EQ(map->layers, 1u);
    EXPECT_EQ(layerCells(0), (std::vector<uint32_t>{0, 1, 2, 3, 0, 1})) << "from <tile> elements";
    EXPECT_EQ(map->layer[0].tile_w, 64u);
    EXPECT_EQ(map->layer[0].tile_h, 64u);
    EXPECT_EQ(map->layer[0].offset_x, 32u) << "the row height: the map's tile height";
    EXPECT_EQ(cells[0].row_h, 32);
    EXPECT_EQ(static_cast<int>(map->layer[0].offset_y), -5);

    // Half the tile height gives half the row height; a width override alone keeps it.
    ASSERT_NE(compiled("iso.tmx", -1, 32), nullptr);
    EXPECT_EQ(map->layer[0].tile_h, 32u);
    EXPECT_EQ(map->layer[0].offset_x, 16u);
    EXPECT_EQ(cells[0].row_h, 16);
    // A height of 0 counts as no override, so the tile height stays 64 and the row height 32
    // although the width changes.
    ASSERT_NE(compiled("iso.tmx", 16, 0), nullptr);
    EXPECT_EQ(map->layer[0].tile_w, 16u);
    EXPECT_EQ(map->layer[0].tile_h, 64u);
    EXPECT_EQ(map->layer[0].offset_x, 32u);
}

TEST_F(Klmz, HandBuiltMapRules) {
    RawMap raw;
    ASSERT_NE(parseRaw(raw), nullptr);
    EXPECT_EQ(cells[0].cells[0], 0x123u) << "file bytes 00 00 01 23";
    EXPECT_EQ(cells[0].cells[1], 0xABCD0001u);
    EXPECT_STREQ(mapPropGet(map, "tileset"), "t.png");
    EXPECT_STREQ(mapLayerPropGet(map, 0, "name"), "sky");
    EXPECT_EQ(map->layer[0].offset_x, 10u);
    EXPECT_EQ(static_cast<int>(map->layer[0].offset_y), -3);
    EXPECT_STREQ(mapPropSearch(map->object[0].ref, "tileset"), "NO SUCH KEY") << "an empty list";
    EXPECT_EQ(map->object[0].x, 5u);

    // The map has one layer, so 1 is the first index out of range. The negative values, down to
    // the lowest int, must fail the same check instead of indexing before the array.
    for (int bad : {1, -1, 1000, static_cast<int>(0x80000000u)})
        EXPECT_STREQ(mapLayerPropGet(map, bad, "name"), "LAYER OUT OF BOUND") << bad;
    // The public functions take the same map behind another pointer type and give the same
    // answers.
    EXPECT_STREQ(kl_map_layer_prop(reinterpret_cast<KELVO_MAP *>(map), static_cast<int>(map->layers), "name"),
                 "LAYER OUT OF BOUND");
    EXPECT_STREQ(kl_map_prop(nullptr, "name"), "NO SUCH KEY");
    EXPECT_STREQ(mapPropSearch(map->prop, nullptr), "NO SUCH KEY");

    // Pair 1 is the END pair that closes the list at pair 0, so starting there finds nothing.
    raw.main_ref = 1;  // the map's own list is empty
    ASSERT_NE(parseRaw(raw), nullptr);
    EXPECT_STREQ(mapPropGet(map, "tileset"), "NO SUCH KEY");

    raw.layers[6] = 32;  // a width override leaves the height; zero keeps the file's
    ASSERT_NE(parseRaw(raw, 16, 0), nullptr);
    EXPECT_EQ(map->layer[0].tile_w, 16u);
    EXPECT_EQ(map->layer[0].tile_h, 8u);
}

TEST_F(Klmz, DamagedMapsFailToLoad) {
    // Each helper yields a whole map or a change to one. with() applies a change to a fresh
    // default map, so the cases do not affect each other.
    auto with = [](auto change) {
        RawMap m;
        change(m);
        return m;
    };
    // Overwrites one header word after the sizes were computed, which makes the header disagree
    // with data that is itself intact.
    auto head = [](int word, uint32_t value) {
        return [=](RawMap &m) {
            m.damage = [=](std::vector<uint32_t> &h, std::vector<std::string> &) { h[word] = value; };
        };
    };
    // Replaces one deflated block and leaves the header as it was.
    auto block = [](int index, std::string bytes) {
        return [=](RawMap &m) {
            m.damage = [=](std::vector<uint32_t> &, std::vector<std::string> &b) { b[index] = bytes; };
        };
    };
    // The wrong magic is the right one with its bytes reversed. Several values sit right at a
    // limit: offset 23 is the first past the 23 string bytes, and pair 5 the first past the five
    // pairs.
    struct Case {
        const char *what;
        RawMap m;
    } cases[] = {
        {"wrong magic", with([](RawMap &m) { m.magic = 0x0EE000FFu; })},
        {"unknown version", with([](RawMap &m) { m.version = 0x55555556u; })},
        {"string data that does not inflate", with(block(0, std::string(20, 'z')))},
        {"string data longer than stated", with(head(2, 22))},
        {"string data shorter than stated", with(head(2, 24))},
        {"string data size no block could inflate to", with(head(2, 0xfffffff0u))},
        {"compressed size beyond the file", with(head(3, 0x7ffffff0u))},
        {"key offset outside the strings", with([](RawMap &m) { m.refs[0] = 23; })},
        {"value offset negative", with([](RawMap &m) { m.refs[1] = static_cast<uint32_t>(-5); })},
        {"string without its terminator", with([](RawMap &m) { m.strings.pop_back(); })},
        {"property list without its end marker", with([](RawMap &m) {
             // The object's list starts at pair 4, now a real property and the last pair of the
             // table. A reader looking for the end marker has to stop at the table's end.
             m.refs = {0, 8, END, END, 14, 19, END, END, 14, 19};
             m.objects[3] = 4;
         })},
        {"map list past the references", with([](RawMap &m) { m.main_ref = 5; })},
        {"object list past the references", with([](RawMap &m) { m.objects[3] = 99; })},
        {"layer list past the references", with([](RawMap &m) { m.layers[5] = 0x80000000u; })},
        {"more objects than the table holds", with(head(8, 2))},
        {"more layers than the table holds", with(head(6, 2))},
        {"object count no block could hold", with(head(8, 0x0ffffff0u))},
        {"tile block shorter than the layer", with([](RawMap &m) { m.layers[0] = 3; })},
        {"tile block longer than the layer", with([](RawMap &m) {
             // A layer of 1 x 0 has no cells, while its block still inflates to two.
             m.layers[1] = 0;
             m.layers[0] = 1;
         })},
        {"layer of a billion cells", with([](RawMap &m) {
             // The product needs 64 bits: in 32 it wraps around to 1, and a layer of this size
             // would look like a single cell.
             m.layers[0] = 0x7fffffff;
             m.layers[1] = 0x7fffffff;
         })},
        {"missing tile block", with([](RawMap &m) { m.cells.clear(); })},
        {"tile width 0", with([](RawMap &m) { m.layers[6] = 0; })},
        {"tile width 4097", with([](RawMap &m) { m.layers[6] = 4097; })},
        {"tile height 4097", with([](RawMap &m) { m.layers[7] = 4097; })},
        {"horizontal offset past 2^28", with([](RawMap &m) { m.layers[2] = (1u << 28) + 1; })},
        {"vertical offset past -2^28", with([](RawMap &m) { m.layers[3] = static_cast<uint32_t>(-(1 << 28) - 1); })},
    };
    for (Case &c : cases)
        EXPECT_EQ(parseRaw(c.m), nullptr) << c.what;

    // Isometric maps: the row height must stay a positive number of pixels.
    RawMap iso;
    // In an isometric map the third layer word is the row height, so the default 10 with a tile
    // height of 8 is accepted.
    iso.version = 0x55555566u;
    EXPECT_NE(parseRaw(iso), nullptr);
    iso.layers[2] = 0;
    EXPECT_EQ(parseRaw(iso), nullptr) << "row height 0";
    // Scaling gives 10 * 1 / 64, which is 0 in whole pixels. The check therefore has to look at
    // the scaled value, not just the stored one.
    iso.layers[2] = 10;
    iso.layers[7] = 64;
    EXPECT_EQ(parseRaw(iso, -1, 1), nullptr) << "scaled down to 0";
    // Scaling divides by the stored tile height, so 0 must be refused before the division.
    iso.layers[7] = 0;
    EXPECT_EQ(parseRaw(iso, -1, 8), nullptr) << "scaling from a tile height of 0";
    // A tile stands at most 16 rows tall: the tilemap keeps quads for every row it reaches.
    iso.layers[2] = 1;
    // With a row height of 1 the tile height is also the number of rows a tile covers, so 16 and
    // 17 lie on either side of the limit.
    iso.layers[7] = 16;
    EXPECT_NE(parseRaw(iso), nullptr) << "16 rows tall";
    iso.layers[7] = 17;
    EXPECT_EQ(parseRaw(iso), nullptr) << "17 rows tall";
    iso.layers[2] = 4097;
    EXPECT_EQ(parseRaw(iso), nullptr) << "row height 4097";

    // Truncation anywhere fails cleanly.
    std::string good = RawMap().bytes();
    // Cuts at every seventh byte fall in the header and in the blocks after it. The shortest file
    // is empty.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_EQ(parse(put("cut.klmz", good.substr(0, cut))), nullptr) << cut;
    EXPECT_EQ(kl_map_load("no/such.klmz"), nullptr);
    EXPECT_EQ(kl_map_unload(nullptr), nullptr);
    kl_map_camera_move(nullptr, 1, 2);
}

std::string repeat(const std::string &s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++)
        out += s;
    return out;
}

// Encodes three bytes at a time as four characters of six bits. A last group of one byte ends in
// "==", one of two bytes in "=". The casts to uint8_t keep bytes above 0x7F from spreading their
// sign into the other bits.
std::string base64(const std::string &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Words no compressor can shrink, so a block of them stays as long as it is.
std::vector<uint32_t> noiseWords(size_t n) {
    // A linear congruential sequence, modulo 2^32 through unsigned overflow. The fixed start gives
    // the same words, and so the same block size, on each run.
    std::vector<uint32_t> out(n);
    uint32_t x = 0x9e3779b9u;
    for (uint32_t &w : out) {
        x = x * 1664525u + 1013904223u;
        w = x;
    }
    return out;
}

// Claims w x h cells but stores exactly the cells given. The two may differ, and the claim cases
// depend on that.
RawMap layerOf(uint32_t w, uint32_t h, std::vector<uint32_t> cells) {
    RawMap m;
    m.layers[0] = w;
    m.layers[1] = h;
    m.cells = {std::move(cells)};
    return m;
}

// `count` layers of one cell each.
RawMap layers(unsigned int count) {
    // The loop adds records after the default one, which is cut to a single cell afterwards. The
    // added layers share its property list at pair 2, and bytes() fills in their block sizes.
    RawMap m;
    for (unsigned int i = 1; i < count; i++) {
        m.layers.insert(m.layers.end(), {1, 1, 0, 0, 0, 2, 16, 8});
        m.cells.push_back({0});
    }
    m.layers[0] = 1;
    m.cells[0] = {0};
    return m;
}

// A layer at the caps loads; one past them is refused, and a claim of more than any map
// may hold is refused before anything of the claimed size is allocated: the largest
// allocation the load makes stays below it.
TEST_F(Klmz, ClaimsAreCappedBeforeAllocating) {
    // Two limits are at work: 65536 cells along a side, and 4096 * 4096 = 16777216 cells in the
    // whole map. 4097 x 4096 keeps within the first and passes the second.
    const uint32_t side = 65536, square = 4096;
    struct Case {
        const char *what;
        // A function rather than a finished map, so the large ones exist one at a time and not all
        // together in the table.
        std::function<RawMap()> make;
        bool loads;
        unsigned long long claimed;  // 0: the load itself is the test
    } cases[] = {
        {"4096 x 4096 cells, the most a map holds",
         [&] { return layerOf(square, square, std::vector<uint32_t>(square * square)); }, true, 0},
        {"65536 cells wide, the widest layer", [&] { return layerOf(side, 1, std::vector<uint32_t>(side)); }, true, 0},
        {"65537 cells wide", [&] { return layerOf(side + 1, 1, std::vector<uint32_t>(side + 1)); }, false, 0},
        {"65537 cells high", [&] { return layerOf(1, side + 1, std::vector<uint32_t>(side + 1)); }, false, 0},
        {"4097 x 4096 cells", [&] { return layerOf(square + 1, square, std::vector<uint32_t>((square + 1) * square)); },
         false, 0},
        {"4096 x 4096 cells and one more in a second layer",
         [&] {
             // The first layer uses up the whole allowance, so one more cell elsewhere must be
             // refused: the limit covers the sum over all layers.
             RawMap m = layerOf(square, square, std::vector<uint32_t>(square * square));
             m.layers.insert(m.layers.end(), {1, 1, 0, 0, 0, 2, 16, 8});
             m.cells.push_back({0});
             return m;
         },
         false, 0},
        {"64 layers", [] { return layers(64); }, true, 0},
        {"65 layers", [] { return layers(65); }, false, 0},
        // 2.1 MB of tile block may plausibly inflate to the 2 GiB this layer claims.
        {"536870911 x 1 cells", [] { return layerOf(536870911u, 1, noiseWords(530000)); }, false, 536870911ull * 4},
        {"string data of 1 GiB",
         [] {
             RawMap m;
             m.damage = [](std::vector<uint32_t> &head, std::vector<std::string> &blocks) {
                 // Deflate can expand about 1032 to 1. The 1100000 bytes of noise could thus stand
                 // for more than 1 GiB, and a test of that ratio alone would let the claim
                 // through. The header's deflated size is rewritten because the block was swapped
                 // after it was recorded.
                 blocks[0] = deflate(std::string(reinterpret_cast<const char *>(noiseWords(275000).data()), 1100000));
                 head[2] = 1u << 30;
                 head[3] = static_cast<uint32_t>(blocks[0].size());
             };
             return m;
         },
         false, 1ull << 30},
    };
    for (const Case &c : cases) {
        // The file is built and written before counting starts, so the large buffers made here do
        // not count as allocations of the load.
        std::string path = put("cap.klmz", c.make().bytes());
        testsupport::alloc_largest = 0;
        testsupport::alloc_counting = true;
        bool loaded = parse(path) != nullptr;
        testsupport::alloc_counting = false;
        EXPECT_EQ(loaded, c.loads) << c.what;
        if (c.claimed) {
            // A load that allocated the claimed size in one piece would reach this number even if
            // it failed afterwards.
            EXPECT_LT(testsupport::alloc_largest.load(), c.claimed) << c.what;
        }
        release();
    }
}

TEST_F(Klmz, CompilerRejectsMalformedMaps) {
    std::string tsx_ok =
        R"(<tileset firstgid="1" name="t" tilewidth="8" tileheight="8" tilecount="4"><image source="t.png"/></tileset>)";
    auto map = [&](const std::string &attrs, const std::string &body) {
        return "<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"8\" "
               "tileheight=\"8\" infinite=\"0\"" +
               attrs + ">\n " + tsx_ok + "\n" + body + "</map>\n";
    };
    auto layer = [](const std::string &data) {
        return " <layer name=\"l\" width=\"2\" height=\"1\">\n  " + data + "\n </layer>\n";
    };
    // The tileset has four tiles from number 1, so 5 is the first beyond it. 2147483649 is 2^31 +
    // 1: tile 1 with a flip flag in the top bit. The eight zero bytes in base64 have the size of
    // two cells but are no zlib stream.
    struct Case {
        std::string text;
        int line;
        const char *says;
    } cases[] = {
        {map("", layer("<data encoding=\"csv\">1,2,3</data>")), 5, "holds 3 cells, not 2 x 1"},
        {map("", layer("<data encoding=\"csv\">1,x</data>")), 5, "other than tile numbers"},
        {map("", layer("<data encoding=\"csv\">\n1,\n</data>")), 7, "ends with ','"},
        {map("", layer("<data encoding=\"base64\">!!!!</data>")), 5, "not valid base64"},
        {map("", layer("<data encoding=\"base64\" compression=\"zlib\">AAAAAAAAAAA=</data>")), 5, "does not inflate"},
        {map("", layer("<data encoding=\"base64\" compression=\"zstd\">AAAA</data>")), 5, "not supported"},
        {map("", layer("<data encoding=\"csv\">2147483649,0</data>")), 5, "flipped or rotated"},
        {map("", layer("<data encoding=\"csv\">5,0</data>")), 5, "beyond its tileset"},
        {map("", layer("<data encoding=\"csv\">1,0")), 6, "closes <data>"},
        {map("", layer("<data encoding=\"csv\">1,0</date>")), 5, "closes <data>"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" tilewidth=\"8\" tileheight=\"8\">\n<layer>\n", 3,
         "never closed"},
        {map("", layer("<data encoding=\"csv\">1,&bogus;</data>")), 5, "unknown entity"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"staggered\" tilewidth=\"8\" tileheight=\"8\"/>\n", 2,
         "not supported"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" tilewidth=\"8\" tileheight=\"8\" infinite=\"1\"/>\n",
         2, "infinite"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" tilewidth=\"0\" tileheight=\"8\"/>\n", 2,
         "tilewidth"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" tilewidth=\"8\" "
         "tileheight=\"8\">\n<properties>\n<property value=\"1\"/>\n</properties>\n<layer/></map>\n",
         4, "without a name"},
        {"<?xml version=\"1.0\"?>\n<map orientation=\"orthogonal\" tilewidth=\"8\" tileheight=\"8\" a='1' a='2'/>\n", 2,
         "given twice"},
        {"<?xml version=\"1.0\"?>\n\n<tileset/>\n", 3, "expected a <map>"},
        {map("", " <layer name=\"l\" width=\"2\" height=\"1\">\n  <data encoding=\"csv\">1,0</data>\n </layer>\n "
                 "<tileset firstgid=\"9\" source=\"missing.tsx\"/>\n"),
         7, "missing.tsx"},
        // Each nested element is a frame of the reader's stack: far more than any map needs.
        {map("", repeat("<group>", 200000) + repeat("</group>", 200000) + "\n"), 4, "nested more than 256 deep"},
        // A megabyte of zeros behind a few bytes of zlib: the layer holds two cells.
        {map("", layer("<data encoding=\"base64\" compression=\"zlib\">" + base64(deflate(std::string(1 << 20, '\0'))) +
                       "</data>")),
         5, "inflates to more than the layer's 2 cells"},
        {map("", " <layer name=\"l\" width=\"65537\" height=\"1\"/>\n"), 4, "too large"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "bad" + std::to_string(n++) + ".tmx";
        std::string path = put(name, c.text);
        std::string out = tempDir() + "/bad.klmz";
        // Removed before each run, so a file found afterwards can only come from this case.
        std::filesystem::remove(out);
        std::string err;
        EXPECT_EQ(compile(path, out, &err), 1) << c.text;
        // Including the colon and space after the number makes the whole line number match: 5
        // would not be satisfied by 50.
        EXPECT_NE(err.find(name + ":" + std::to_string(c.line) + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.text;
    }
}

}  // namespace

namespace {

// Maps of 1000 x 1000 one-pixel tiles: each layer's tilemap keeps a quad for every pixel of an
// 800 x 480 window (tens of MiB), so a few layers load and many are refused as they are built.
TEST_F(Klmz, LayersWhoseWindowQuadsPassTheBudgetAreRefused) {
    // Unlike parse(), mapLoad also builds the tilemaps, so this test needs a picture and the
    // tileset image named by the map's properties.
    testsupport::headlessPicture();
    ASSERT_TRUE(testsupport::writePng(std::string(kelvo->fs.write_dir) + "/t.png", 4, 4,
                                      std::vector<uint32_t>(16, testsupport::rgba(255, 255, 255, 255))));
    auto tinyTiles = [](unsigned int layers) {
        RawMap raw;
        raw.layers.clear();
        // Sixteen layers of 1000 x 1000 make 16000000 cells, just under the limit of 16777216. The
        // cell count therefore passes, and the refusal has to come from the quads.
        raw.cells.assign(layers, std::vector<uint32_t>(1000 * 1000, 1));
        for (unsigned int i = 0; i < layers; i++)
            raw.layers.insert(raw.layers.end(), {1000, 1000, 0, 0, 0, 2, 1, 1});
        return raw.bytes();
    };
    // Kept in a local variable and destroyed below, because the fixture releases just what parse()
    // stored.
    KLMZ_MAP *loaded = mapLoad(put("few.klmz", tinyTiles(2)).c_str());
    ASSERT_NE(loaded, nullptr) << "two layers stay well inside the budget";
    size_t bytes = renderTilemapCacheBytes(loaded->layer[0].tilemap->render);
    // Sixteen layers of more than 16 MiB each are what carries the larger map past 256 MiB, so the
    // last check rests on this one. With 800 * 480 = 384000 quads, 16 MiB is about 44 bytes per
    // quad.
    EXPECT_GT(bytes, 16u << 20) << "a layer of one-pixel tiles keeps quads for the whole window";
    mapDestroy(loaded);
    EXPECT_EQ(mapLoad(put("many.klmz", tinyTiles(16)).c_str()), nullptr) << "16 such layers pass 256 MiB";
}

}  // namespace
