// Sprites without a window: both file forms and their damage, frames and directions, the
// animation on the sprite's own clock, and the tilemap's sprite list.
#include "headless_test.h"
#include "image_fixture.h"
#include "kelvo.h"
#include "sprite.h"
#include "test_support.h"
#include "tilemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testsupport::rgba;
using testsupport::tempDir;
using testsupport::writeFile;
using testsupport::writeTilePng;

class Sprites : public testsupport::HeadlessTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(HeadlessTest::SetUpTestSuite());
        // An 8 x 1 sheet of 16 x 16 tiles, in the write dir: sprite files name sheets in at
        // most 31 characters, so by a relative name.
        ASSERT_TRUE(writeTilePng(std::string(kelvo->fs.write_dir) + "/" + sheet(), 128, 16, 16, 16,
                                 std::vector<uint32_t>(8, rgba(9, 9, 9, 255))));
    }
    static std::string sheet() { return "sprites.png"; }
    static SPRITE_ENTRY *loadText(const std::string &body, const std::string &header = "") {
        std::string file = tempDir() + "/sprite.txt";
        writeFile(file, (header.empty() ? sheet() + " 16 16" : header) + "\n" + body);
        return spriteLoad(file.c_str(), 0, 0);
    }
    // The sheet tile the sprite's quad shows.
    static unsigned int shownTile(const SPRITE_ENTRY *se) {
        return static_cast<unsigned int>(std::lround(se->cache.vertex[0].tex.u * 8.0f));
    }
};

TEST_F(Sprites, TextFormAndItsClock) {
    SPRITE_ENTRY *se = loadText("D\nT 100 4\nT 100 5\nE\n");
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->spr[0].tiles, 2u);
    EXPECT_EQ(se->spr[0].tile[0].time, 100u);
    EXPECT_EQ(se->spr[0].tile[1].tile, 5u);
    EXPECT_EQ(se->wsq, 16u);
    EXPECT_EQ(shownTile(se), 4u);
    EXPECT_EQ(se->ts->ref_count, 1u);
    spriteEnableAnimation(se);
    unsigned int start = se->time, now = start;
    unsigned int changed_to_5 = 0, back_to_4 = 0;
    for (int frame = 0; frame < 20; frame++) {
        now += 16;
        spriteAnimateAt(se, now);
        if (!changed_to_5 && shownTile(se) == 5)
            changed_to_5 = now - start;
        if (changed_to_5 && !back_to_4 && shownTile(se) == 4)
            back_to_4 = now - start;
    }
    EXPECT_EQ(changed_to_5, 112u) << "the first draw past 100 ms";
    EXPECT_EQ(back_to_4, 208u) << "the first draw past 200 ms";
    // Stopping on the last frame.
    spriteSetRepeat(se, 1);
    EXPECT_EQ(se->repeat, 0u);
    for (int frame = 0; frame < 40; frame++) {
        now += 16;
        spriteAnimateAt(se, now);
    }
    EXPECT_EQ(shownTile(se), 5u);
    EXPECT_EQ(se->frame, 1u);
    // A day without drawing passes at once.
    spriteSetRepeat(se, 0);
    spriteAnimateAt(se, now + 86400000u);
    EXPECT_LT(se->frame, 2u);
    EXPECT_GE(se->tleft, 0);
    EXPECT_EQ(spriteDelete(se), nullptr);
}

TEST_F(Sprites, TextFormLimitsAndOddLines) {
    std::string body = "garbage line\n\nD\n";
    for (int i = 0; i < 10; i++)
        body += "T 10 " + std::to_string(i % 8) + "\n";
    body += "E\nD\nT 20 1\nEE";  // an E straight after an E: an empty direction
    for (int d = 0; d < 40; d++)
        body += "\nD\nT 30 2\nE";
    SPRITE_ENTRY *se = loadText(body + "\n");
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->spr[0].tiles, 8u) << "frames past 8 are dropped";
    EXPECT_EQ(se->spr[1].tiles, 1u);
    EXPECT_EQ(se->spr[2].tiles, 0u);
    EXPECT_EQ(se->spr[31].tiles, 1u);
    EXPECT_EQ(se->spr[31].tile[0].time, 30u);
    spriteDelete(se);

    // Lines longer than a piece go on as the next command.
    se = loadText("D\n#" + std::string(511, 'x') + "T 40 3\nE\n");
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->spr[0].tiles, 1u);
    EXPECT_EQ(se->spr[0].tile[0].tile, 3u);
    spriteDelete(se);
}

TEST_F(Sprites, DamagedTextFilesGiveNull) {
    const std::string long_name(40, 'n');
    struct Case {
        const char *what;
        std::string header, body;
    };
    const Case cases[] = {
        {"negative time", "", "D\nT -5 1\nE\n"},
        {"negative tile", "", "D\nT 5 -1\nE\n"},
        {"missing number", "", "D\nT 5\nE\n"},
        {"tile past the sheet", "", "D\nT 5 8\nE\n"},
        {"name too long", long_name + " 16 16", "D\nT 5 1\nE\n"},
        {"no tile size", sheet(), "D\nT 5 1\nE\n"},
        {"zero tile size", sheet() + " 0 16", ""},
        {"huge tile size", sheet() + " 99999999 16", ""},
        {"no such sheet", "x.png 16 16", ""},
    };
    testing::internal::CaptureStderr();
    for (const Case &c : cases)
        EXPECT_EQ(loadText(c.body, c.header), nullptr) << c.what;
    EXPECT_EQ(spriteLoad((tempDir() + "/no_sprite.txt").c_str(), 0, 0), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open " + tempDir() + "/no_sprite.txt\n"), std::string::npos) << err;
    // Nothing stayed registered: the sheet's slot is free again.
    for (unsigned int i = 0; i < kelvo->tsr.cnt; i++)
        EXPECT_EQ(kelvo->tsr.tsr[i].fname, nullptr);
}

// A binary sprite record as the file holds it.
std::string binarySprite(const std::string &sheet_name, unsigned int tiles0, size_t cut = SPRITE_BINARY_SIZE) {
    std::string b(SPRITE_BINARY_SIZE, '\0');
    auto put = [&](size_t off, unsigned int v) {
        for (int i = 0; i < 4; i++)
            b[off + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, SPRITE_MAGIC);
    put(4, 7);    // dir, replaced by the requested one
    put(8, 1);    // frame
    put(12, 25);  // tleft
    put(20, 1);   // animate
    put(24, 1);   // used
    size_t d0 = 28;
    put(d0 + 0, 60), put(d0 + 4, 2);   // frame 0: 60 ms, tile 2
    put(d0 + 8, 70), put(d0 + 12, 3);  // frame 1: 70 ms, tile 3
    put(d0 + 64, tiles0);
    put(28 + 68 + 64, 1);  // direction 1: one frame
    std::memcpy(&b[2204], sheet_name.data(), sheet_name.size());
    put(2236, 16);
    put(2240, 16);
    float x = 0.5f;
    unsigned int xb;
    std::memcpy(&xb, &x, 4);
    put(2248, xb);
    put(2344, 77);  // y
    put(2348, 0);   // repeat, replaced by 1
    b.resize(cut);
    return b;
}

TEST_F(Sprites, BinaryForm) {
    std::string file = tempDir() + "/sprite.bin";
    writeFile(file, binarySprite(sheet(), 2));
    SPRITE_ENTRY *se = spriteLoad(file.c_str(), 1, 0);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->dir, 1u);
    EXPECT_EQ(se->frame, 1u);
    EXPECT_EQ(se->tleft, 25);
    EXPECT_EQ(se->animate, 1u) << "a stored running animation keeps running";
    EXPECT_EQ(se->repeat, 1u);
    EXPECT_EQ(se->y, 77);
    EXPECT_EQ(se->spr[0].tiles, 2u);
    EXPECT_EQ(se->spr[0].tile[1].time, 70u);
    EXPECT_FLOAT_EQ(se->cache.vertex[0].coord.x, 0.5f) << "stored positions stay until the first move";
    EXPECT_EQ(shownTile(se), 0u) << "direction 1's frame slot 1 is the never-filled tile 0";
    spriteChangeDirection(se, 0);
    EXPECT_EQ(shownTile(se), 3u);
    spriteDelete(se);

    testing::internal::CaptureStderr();
    const struct {
        const char *what;
        std::string bytes;
    } damaged[] = {
        {"nine frames", binarySprite(sheet(), 9)},
        {"name without its end", binarySprite(std::string(32, 'q'), 2)},
        {"cut before the tile size", binarySprite(sheet(), 2, 2238)},
        {"only the magic", binarySprite(sheet(), 2, 4)},
    };
    std::string frame_nine = binarySprite(sheet(), 2);
    frame_nine[8] = 9;
    for (const auto &d : damaged) {
        writeFile(file, d.bytes);
        EXPECT_EQ(spriteLoad(file.c_str(), 0, 0), nullptr) << d.what;
    }
    writeFile(file, frame_nine);
    EXPECT_EQ(spriteLoad(file.c_str(), 0, 0), nullptr) << "current frame past the 8 slots";
    // A file cut inside the quad loads with the rest as a new sprite has it.
    writeFile(file, binarySprite(sheet(), 2, 2260));
    se = spriteLoad(file.c_str(), 0, 0);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->y, 0);
    spriteDelete(se);
    // The other byte order is not the magic: the file is read as text and fails there.
    std::string swapped = binarySprite(sheet(), 2);
    std::swap(swapped[0], swapped[3]);
    std::swap(swapped[1], swapped[2]);
    writeFile(file, swapped);
    EXPECT_EQ(spriteLoad(file.c_str(), 0, 0), nullptr);
    testing::internal::GetCapturedStderr();
}

TEST_F(Sprites, FrameEntriesDirectionsAndStillSprites) {
    SPRITE_ENTRY *se = spriteNew();
    ASSERT_NE(se, nullptr);
    spriteSetFrameEntry(se, 2, 3, 17, 40);
    EXPECT_EQ(se->spr[2].tiles, 4u);
    EXPECT_EQ(se->spr[2].tile[3].tile, 17u);
    EXPECT_EQ(se->spr[2].tile[3].time, 40u);
    SPRITE_ENTRY before = *se;
    spriteSetFrameEntry(se, 2, 3, 18, 0);
    spriteSetFrameEntry(se, 8, 0, 18, 10);
    spriteSetFrameEntry(se, 0, 8, 18, 10);
    EXPECT_EQ(std::memcmp(&before, se, sizeof before), 0);
    // Directions 8 to 31 start like the first eight.
    EXPECT_EQ(se->spr[20].tiles, 0u);
    EXPECT_EQ(se->spr[20].tile[7].time, 50u);
    // A direction of no frames, or of frames of 0 ms, stands still instead of spinning.
    se->animate = 1;
    se->dir = 5;
    spriteAnimateAt(se, se->time + 1000);
    EXPECT_EQ(se->frame, 0u);
    se->spr[5] = SPRITE_DIRECTION{{{0, 1}, {0, 2}}, 2};
    spriteAnimateAt(se, se->time + 1000);
    EXPECT_EQ(se->frame, 0u);
    // Null sprites are ignored.
    spriteDraw(nullptr);
    spriteTeleport(nullptr, 1, 2);
    spriteActivate(nullptr, 0);
    EXPECT_EQ(spriteDelete(nullptr), nullptr);
    spriteDelete(se);
}

TEST_F(Sprites, TilemapListSortsByY) {
    TILESHEET *ts = renderNewTilesheet(4, 4, 32, 32, 0);
    TILEMAP_ENTRY *map = tilemapNew(0, ts, 4095, 8, 8, 0);
    ASSERT_NE(map, nullptr);
    RENDER_TILEMAP *r = map->render;
    SPRITE_ENTRY *s[40];
    for (int i = 0; i < 3; i++) {
        s[i] = spriteNew();
        spriteTeleport(s[i], 10, 30 - 10 * i);
        EXPECT_EQ(renderTilemapSpriteAdd(r, s[i]), i);
    }
    EXPECT_EQ(s[1]->y, 20);
    renderTilemapSortSprites(r);
    EXPECT_EQ(r->sprite[0], s[2]);
    EXPECT_EQ(r->sprite[1], s[1]);
    EXPECT_EQ(r->sprite[2], s[0]);
    EXPECT_EQ(renderTilemapSpriteDelete(r, s[2]), 0);
    EXPECT_EQ(r->sprite[0], s[0]) << "the former last sprite takes the freed slot";
    EXPECT_EQ(renderTilemapSpriteIndex(r, s[2]), -1);
    EXPECT_EQ(renderTilemapSpriteDelete(r, s[2]), -1);
    EXPECT_EQ(renderTilemapSpriteAdd(r, nullptr), -1);
    // The list grows past its first 32 slots.
    for (int i = 3; i < 40; i++) {
        s[i] = spriteNew();
        EXPECT_GE(renderTilemapSpriteAdd(r, s[i]), 0);
    }
    EXPECT_EQ(r->sprites_used, 39u);
    EXPECT_GE(r->sprites, 39u);
    for (int i = 0; i < 40; i++)
        spriteDelete(s[i]);
    tilemapFree(map);
    renderTilesheetFree(ts);
}

TEST_F(Sprites, IsometricSpriteRows) {
    TILESHEET *ts = renderNewTilesheet(4, 4, 64, 64, 0);
    TILEMAP_ENTRY *map = tilemapNew(0, ts, 4095, 8, 8, 32);
    ASSERT_NE(map, nullptr);
    RENDER_TILEMAP *r = map->render;
    SPRITE_ENTRY *a = spriteNew(), *b = spriteNew(), *far = spriteNew();
    a->y = -100;  // above everything: the first row takes it
    b->y = 40;
    far->y = 100000;  // below every row: not drawn
    renderTilemapSpriteAdd(r, far);
    renderTilemapSpriteAdd(r, b);
    renderTilemapSpriteAdd(r, a);
    renderTilemapSortSprites(r);
    renderTilemapFixSprites(r);
    unsigned int taken = 0;
    for (int i = 0; i < r->h; i++)
        taken += r->sprite_row[i];
    EXPECT_EQ(r->sprite_row[0], 1u);
    EXPECT_EQ(taken, 2u);
    spriteDelete(a);
    spriteDelete(b);
    spriteDelete(far);
    tilemapFree(map);
    renderTilesheetFree(ts);
}

}  // namespace
