// Tilesheets without a window (GL calls are no-ops without a context): sheet geometry, the
// sharing of loaded sheets and their reference slots, the height detection, animation files
// (layout, damage, timing), image decoding and the 16-bit conversion.
#include "headless_test.h"
#include "image_fixture.h"
#include "imgload.h"
#include "kelvo.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testsupport::rgba;
using testsupport::tempDir;
using testsupport::writeFile;
using testsupport::writePng;
using testsupport::writeTilePng;

// CLEAR is the all-zero word, so its alpha is zero whatever the channel order.
constexpr uint32_t RED = rgba(255, 0, 0, 255), GREEN = rgba(0, 255, 0, 255), BLUE = rgba(0, 0, 255, 255);
constexpr uint32_t WHITE = rgba(255, 255, 255, 255), CLEAR = 0;

// The fixture keeps no sheet of its own, so every test that makes or loads one directly has to
// release it before it ends.
class Sheets : public testsupport::HeadlessTest {
protected:
    static std::string path(const std::string &name) { return tempDir() + "/" + name; }
    // A 64 x 32 image of two 32 x 32 tiles: red and green.
    static std::string twoTiles(const std::string &name) {
        std::string p = path(name);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns a string.
        EXPECT_TRUE(writeTilePng(p, 64, 32, 32, 32, {RED, GREEN}));
        return p;
    }
};

TEST_F(Sheets, AlphaSheetGeometry) {
    auto *ts = static_cast<TILESHEET *>(kl_render_tilesheet_new(10, 3, 24, 24, KELVO_PFORMAT_ALPHA));
    ASSERT_NE(ts, nullptr);
    // The tiles cover 10 * 24 = 240 by 3 * 24 = 72 pixels; the texture takes the next powers of
    // two, 256 by 128.
    EXPECT_EQ(ts->w, 256u);
    EXPECT_EQ(ts->h, 128u);
    EXPECT_EQ(ts->tiles, 30u);
    EXPECT_EQ(ts->format, unsigned(KELVO_PFORMAT_ALPHA));
    EXPECT_EQ(ts->ref, TILESHEET_NO_REF);
    // With 10 tiles per row, tile 12 is column 2 of row 1. Its left and top edges are at pixels 48
    // and 24, its right and bottom edges at 72 and 48, each divided by the texture size and not by
    // the 240 by 72 pixels in use.
    const TILESHEET_TILE &t = ts->tile[12];
    EXPECT_FLOAT_EQ(t.r, 2 * 24 / 256.0f);
    EXPECT_FLOAT_EQ(t.s, 1 * 24 / 128.0f);
    EXPECT_FLOAT_EQ(t.u, 3 * 24 / 256.0f);
    EXPECT_FLOAT_EQ(t.v, 2 * 24 / 128.0f);
    // The view is 800 pixels wide and spans 2 units from -1 to 1, so 24 pixels are 0.06 units.
    EXPECT_FLOAT_EQ(ts->sw, 24 * 2.0f / 800.0f);
    unsigned int w = 0, h = 0, tw = 0, th = 0;
    // Any out pointer may be null; the two calls together cover all four. The size reported is the
    // area the tiles use, not the padded texture.
    kl_render_tilesheet_geometrics(ts, &w, &h, &tw, nullptr);
    kl_render_tilesheet_geometrics(ts, nullptr, nullptr, nullptr, &th);
    EXPECT_EQ(w, 240u);
    EXPECT_EQ(h, 72u);
    EXPECT_EQ(tw, 24u);
    EXPECT_EQ(th, 24u);
    EXPECT_EQ(kl_render_tilesheet_free(ts), nullptr);
}

TEST_F(Sheets, SixteenBitRequestsGiveRgba8) {
    // Each of these requests must be stored as format 0, unlike KELVO_PFORMAT_ALPHA, which a new
    // sheet keeps. Code that needs the real pixel layout has to read ts->format and not rely on
    // what it asked for.
    for (unsigned int format : {0u, 1u, 2u, 7u}) {
        auto *ts = static_cast<TILESHEET *>(kl_render_tilesheet_new(1, 1, 1, 1, format));
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(ts->format, 0u) << format;
        kl_render_tilesheet_free(ts);
    }
}

TEST_F(Sheets, ImpossibleSizesAreRefused) {
    // A zero tile width comes first. The next two calls have products that do not fit 32 bits:
    // 0x10000 * 0x10000 wraps to 0, and ~0u * 2 wraps to 0xFFFFFFFE, so a size check done after a
    // 32-bit multiplication would see wrong numbers.
    EXPECT_EQ(kl_render_tilesheet_new(1, 1, 0, 8, 0), nullptr);
    EXPECT_EQ(kl_render_tilesheet_new(0x10000, 0x10000, 0x10000, 0x10000, 0), nullptr);
    EXPECT_EQ(kl_render_tilesheet_new(~0u, 2, 2, 2, 0), nullptr);
    // Null sheets are ignored.
    unsigned int w = 5;
    kl_render_tilesheet_geometrics(nullptr, &w, nullptr, nullptr, nullptr);
    // The 5 set beforehand must survive, which shows that a null sheet leaves the out parameters
    // unwritten.
    EXPECT_EQ(w, 5u);
    kl_render_tilesheet_update(nullptr, 0, 0, 1, 1, &w);
    kl_render_tilesheet_scale_algorithm(nullptr, 2);
    kl_render_tilesheet_animate(nullptr);
    EXPECT_EQ(kl_render_tilesheet_free(nullptr), nullptr);
    EXPECT_EQ(kl_render_tilesheet_animation_apply(nullptr, "x"), -1);
}

TEST_F(Sheets, LoadedSheetsAreSharedAndSlotsReused) {
    std::string a = twoTiles("share_a.png"), b = twoTiles("share_b.png");
    auto *first = static_cast<TILESHEET *>(kl_render_tilesheet_load(a.c_str(), 32, 32, 0));
    ASSERT_NE(first, nullptr);
    // The second load asks for other tiles and another format, yet gets the first sheet with its
    // 32 x 32 geometry and one more reference.
    auto *again = static_cast<TILESHEET *>(kl_render_tilesheet_load(a.c_str(), 16, 8, 3));
    EXPECT_EQ(again, first) << "the name decides, whatever the size or format asked";
    EXPECT_EQ(first->ref_count, 2u);
    // Copied out now because the sheet is gone after its last free, while the slot number is still
    // needed to look into the table.
    unsigned int slot = first->ref;
    ASSERT_LT(slot, kelvo->tsr.cnt);
    EXPECT_STREQ(kelvo->tsr.tsr[slot].fname, a.c_str());
    // Freeing returns the sheet while references remain and null once the last one is dropped, so
    // a caller can assign the result back to its pointer.
    EXPECT_EQ(kl_render_tilesheet_free(first), first);
    EXPECT_EQ(first->ref_count, 1u);
    EXPECT_EQ(kl_render_tilesheet_free(first), nullptr);
    EXPECT_EQ(kelvo->tsr.tsr[slot].fname, nullptr) << "the slot is free";
    // Read after the slot was emptied, so an unchanged count further down means the second image
    // filled the hole instead of being appended.
    unsigned int slots = kelvo->tsr.cnt;
    auto *other = static_cast<TILESHEET *>(kl_render_tilesheet_load(b.c_str(), 32, 32, 0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->ref, slot) << "the freed slot is taken again";
    EXPECT_EQ(kelvo->tsr.cnt, slots) << "the table did not grow";
    EXPECT_EQ(other->tiles, 2u);
    kl_render_tilesheet_free(other);
}

TEST_F(Sheets, NamesWhoseByteSumIsZeroCanBeShared) {
    // 'a' (97) and 0x9F (-97 as a signed char) add up to 0, the old mark of a free slot.
    ASSERT_EQ(renderTSRefSum("a\x9f"), 0u);
    // A sheet made this way starts without a table entry, so the test registers it by hand: add
    // the name, check that the slot is not negative, then store it in ts->ref.
    auto *ts = renderNewTilesheet(1, 1, 8, 8, 0);
    ASSERT_NE(ts, nullptr);
    int slot = renderAddTSRef("a\x9f", ts);
    ASSERT_GE(slot, 0);
    ts->ref = static_cast<unsigned int>(slot);
    // A successful lookup takes a reference of its own, hence the count of 2 and the two frees
    // that follow.
    EXPECT_EQ(renderGetTilesheetFromRef("a\x9f"), ts);
    EXPECT_EQ(ts->ref_count, 2u);
    EXPECT_EQ(renderTilesheetFree(ts), ts);
    EXPECT_EQ(renderTilesheetFree(ts), nullptr);
    // The name must stop matching once the sheet is gone, or the lookup would hand out a dangling
    // pointer.
    EXPECT_EQ(renderGetTilesheetFromRef("a\x9f"), nullptr);
}

TEST_F(Sheets, HeightDetection) {
    // Tile 0: top 8 rows transparent. Tile 1: fully transparent. Tile 2: one opaque pixel in
    // its last row. Tile 3: opaque at its top only.
    std::vector<uint32_t> px(128 * 32, CLEAR);
    for (int y = 8; y < 32; y++)
        for (int x = 0; x < 32; x++)
            px[y * 128 + x] = rgba(10, 20, 30, 255);
    // Row 31, column 69 is column 5 of tile 2. Its alpha is only 1, so any non-zero alpha counts
    // as visible.
    px[31 * 128 + 64 + 5] = rgba(1, 1, 1, 1);
    // Row 0, column 127 is the last column of tile 3, so the scan has to reach the right edge of a
    // row before calling it empty.
    px[0 * 128 + 96 + 31] = rgba(1, 1, 1, 200);
    std::string p = path("heights.png");
    ASSERT_TRUE(writePng(p, 128, 32, px));
    auto *ts = static_cast<TILESHEET *>(kl_render_tilesheet_isom_load(p.c_str(), 32, 32, 0));
    ASSERT_NE(ts, nullptr);
    // Visible rows are counted from the first row with a non-transparent pixel down to the tile's
    // bottom, gaps included: tile 3 has one pixel in its top row and still counts 32.
    const unsigned int visible[4] = {24, 0, 1, 32};
    for (int k = 0; k < 4; k++) {
        const TILESHEET_TILE &t = ts->tile[k];
        // For tile 0, 24 visible rows of a 480-pixel view give a height of 0.1, and the top
        // texture edge moves down to (32 - 24) / 32 = 0.25. The bottom and left edges stay where
        // the grid puts them.
        EXPECT_FLOAT_EQ(t.h_p, visible[k] * 2.0f / 480.0f) << k;
        EXPECT_FLOAT_EQ(t.s, (32.0f - visible[k]) / 32.0f) << k;
        EXPECT_FLOAT_EQ(t.v, 1.0f) << k;
        EXPECT_FLOAT_EQ(t.r, k * 0.25f) << k;
    }
    EXPECT_EQ(ts->tile[1].s, ts->tile[1].v) << "a fully transparent tile has an empty rectangle";
    kl_render_tilesheet_free(ts);
}

TEST_F(Sheets, PartialTilesAreDroppedAndDetectionUsesWholeTiles) {
    // 70 x 40 pixels of 32 x 32 tiles: two whole tiles; the opaque pixel rows begin at row 4
    // of tile 1, so a detection stepping by the image width would find another height.
    std::vector<uint32_t> px(70 * 40, CLEAR);
    for (int y = 4; y < 40; y++)
        for (int x = 32; x < 70; x++)
            px[y * 70 + x] = WHITE;
    std::string p = path("partial.png");
    ASSERT_TRUE(writePng(p, 70, 40, px));
    auto *ts = static_cast<TILESHEET *>(kl_render_tilesheet_load(p.c_str(), 32, 32, 0));
    ASSERT_NE(ts, nullptr);
    // 70 / 32 gives 2 columns and 40 / 32 gives 1 row; the 6 columns and 8 rows left over belong
    // to no tile.
    EXPECT_EQ(ts->tiles, 2u);
    EXPECT_EQ(ts->w, 64u);
    EXPECT_EQ(ts->h, 32u);
    EXPECT_FLOAT_EQ(ts->tile[0].h_p, 0.0f);
    // The first opaque row is 4, which leaves 32 - 4 = 28 visible rows. Tile 0 has no opaque pixel
    // and gets height 0.
    EXPECT_FLOAT_EQ(ts->tile[1].h_p, 28 * 2.0f / 480.0f);
    kl_render_tilesheet_free(ts);
}

TEST_F(Sheets, MissingAndUndecodableImages) {
    testing::internal::CaptureStderr();
    KELVO_IMGLOAD_DATA none = kl_img_load_raw(path("nowhere.png").c_str());
    KELVO_IMGLOAD_DATA unnamed = kl_img_load_raw(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(none.img_data, nullptr);
    EXPECT_EQ(unnamed.img_data, nullptr);
    EXPECT_EQ(none.w + none.h, 0);
    EXPECT_NE(err.find("Unable to load image " + path("nowhere.png") + "\n"), std::string::npos) << err;
    // A null name is reported as the text "(null)" and handled like a file that cannot be opened.
    EXPECT_NE(err.find("Unable to load image (null)\n"), std::string::npos) << err;

    // The data starts with the eight-byte PNG signature, so it passes for a PNG and fails only in
    // decoding.
    writeFile(path("garbage.png"), "\x89PNG\r\n\x1a\n this is not really an image");
    testing::internal::CaptureStderr();
    // Both the raw loader and the sheet loader run inside one capture, so the empty text checked
    // below covers the two of them.
    KELVO_IMGLOAD_DATA bad = kl_img_load_raw(path("garbage.png").c_str());
    EXPECT_EQ(kl_render_tilesheet_load(path("garbage.png").c_str(), 32, 32, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "undecodable data says nothing";
    EXPECT_EQ(bad.img_data, nullptr);
}

TEST_F(Sheets, ImagesDecodeIntoRgbaWords) {
    std::string p = path("pixels.png");
    ASSERT_TRUE(writePng(p, 3, 2, {RED, GREEN, BLUE, WHITE, CLEAR, rgba(1, 2, 3, 4)}));
    KELVO_IMGLOAD_DATA img = kl_img_load_raw(p.c_str());
    ASSERT_NE(img.img_data, nullptr);
    EXPECT_EQ(img.w, 3);
    EXPECT_EQ(img.h, 2);
    // Pixels come row by row from the top: index 3 is the first pixel of the second row.
    const uint32_t expected[6] = {RED, GREEN, BLUE, WHITE, CLEAR, rgba(1, 2, 3, 4)};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(img.img_data[i], expected[i]) << i;
    // The caller owns the decoded pixels and releases them with free.
    std::free(img.img_data);
}

TEST_F(Sheets, SixteenBitConversion) {
    struct Case {
        unsigned int format;
        uint32_t in, out;
    };
    // RGBA4 keeps the top four bits of each channel, red highest: F0 80 10 FF becomes F81F. RGB5A1
    // keeps five bits per colour and the top alpha bit: green FC gives 31 << 6 = 0x7C0, blue 08
    // gives 1 << 1 = 2, alpha 7F gives 0, together 0x07C2. The other two formats leave the pixel
    // as it is.
    const Case cases[] = {
        {KELVO_PFORMAT_RGBA4, rgba(0xF0, 0x80, 0x10, 0xFF), 0xF81F},
        {KELVO_PFORMAT_RGBA4, rgba(0x0F, 0x0F, 0x0F, 0x0F), 0x0000},
        {KELVO_PFORMAT_RGB5A1, rgba(0xF8, 0x00, 0x00, 0x80), 0xF801},
        {KELVO_PFORMAT_RGB5A1, rgba(0x00, 0xFC, 0x08, 0x7F), 0x07C2},
        {KELVO_PFORMAT_RGBA8, rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
        {KELVO_PFORMAT_ALPHA, rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
    };
    for (const Case &c : cases) {
        uint32_t px = c.in;
        // The conversion works in place on this local word, so img must not be freed. The
        // comparison takes all 32 bits, so the upper half has to be zero after a 16-bit
        // conversion.
        KELVO_IMGLOAD_DATA img{1, 1, &px};
        imgloadDownsample(&img, c.format);
        EXPECT_EQ(px, c.out) << std::hex << c.in << " format " << c.format;
    }
}

// ---- animation files -----------------------------------------------------------------------

class Animation : public Sheets {
protected:
    void SetUp() override {
        // The sheet: 4 x 2 tiles of 16 x 16, all white. The animation image: 3 x 2 blocks.
        sheet_name = path("anim_sheet.png");
        ASSERT_TRUE(writeTilePng(sheet_name, 64, 32, 16, 16, std::vector<uint32_t>(8, WHITE)));
        anim_image = path("anim_frames.png");
        ASSERT_TRUE(writeTilePng(anim_image, 48, 32, 16, 16,
                                 {RED, GREEN, BLUE, rgba(1, 1, 1, 255), rgba(2, 2, 2, 255), rgba(3, 3, 3, 255)}));
        ts = static_cast<TILESHEET *>(kl_render_tilesheet_load(sheet_name.c_str(), 16, 16, 0));
        // A fatal failure here skips the test body, but TearDown still runs and copes with a null
        // ts.
        ASSERT_NE(ts, nullptr);
    }
    void TearDown() override {
        // Drops every reference, however many a test took, until the free returns null.
        while (ts)
            ts = renderTilesheetFree(ts);
    }
    // Writes an animation file whose first line names the anim_frames image and whose rest is
    // body, then applies it to ts. Each call overwrites the same file; the result is 0 on success
    // and -1 on refusal.
    int apply(const std::string &body) {
        std::string file = path("anim.txt");
        writeFile(file, anim_image + "\n" + body);
        return kl_render_tilesheet_animation_apply(ts, file.c_str());
    }
    std::string sheet_name, anim_image;
    TILESHEET *ts = nullptr;
};

TEST_F(Animation, FramesLieInFileOrder) {
    // The numbers after F are source block, destination tile and time. Blank lines, # lines and
    // text behind a T are skipped over.
    ASSERT_EQ(apply("T\nF 0 1 100\nF 1 1 100\nF 2 1 100\nE\n\n# a comment\nT tile two\nF 3 6 50\nF 0x5 06 50\nE\n"), 0);
    const TS_ANIMATION &a = ts->animation;
    ASSERT_EQ(a.tiles, 2);
    EXPECT_EQ(a.animation_tiles, 6u);
    // A block is 16 * 16 = 256 pixels, so block k starts at data[k * 256].
    EXPECT_EQ(a.tile_skip, 256u);
    // Tiles own no frames: each points into the one frame_data array, and the second starts at
    // index 3 because the first has three frames.
    EXPECT_EQ(a.tile[0].frame, a.frame_data);
    EXPECT_EQ(a.tile[0].frames, 3u);
    EXPECT_EQ(a.tile[1].frame, a.frame_data + 3);
    EXPECT_EQ(a.tile[1].frames, 2u);
    EXPECT_EQ(a.frame_data[4].tile_src, 5u) << "hexadecimal";
    EXPECT_EQ(a.frame_data[4].tile_dst, 6u) << "octal";
    EXPECT_EQ(a.frame_data[3].time, 50u);
    // Blocks of the re-laid image: block k is tile k of the 3 x 2 grid, rows one after another.
    EXPECT_EQ(a.data[0], RED);
    EXPECT_EQ(a.data[1 * 256 + 255], GREEN);
    EXPECT_EQ(a.data[3 * 256], rgba(1, 1, 1, 255));
    EXPECT_EQ(a.data[5 * 256 + 17], rgba(3, 3, 3, 255));
    EXPECT_EQ(kl_render_tilesheet_animation_apply(ts, path("anim.txt").c_str()), -1) << "once per sheet";
}

TEST_F(Animation, StrayLinesAreIgnored) {
    // F outside a block, E without a T, a T that is never closed.
    ASSERT_EQ(apply("F 0 0 10\nE\nT\nF 1 2 10\nE\nT\nF 2 2 10\n"), 0);
    // Only the closed block survives; its single frame is recognised by source 1, as the stray
    // lines use 0 and 2.
    ASSERT_EQ(ts->animation.tiles, 1);
    EXPECT_EQ(ts->animation.tile[0].frames, 1u);
    EXPECT_EQ(ts->animation.tile[0].frame[0].tile_src, 1u);
}

TEST_F(Animation, DamagedFilesLeaveTheSheetAlone) {
    // The image has blocks 0 to 5 and the sheet tiles 0 to 7, so 6 and 8 are the first indexes out
    // of range.
    const char *bodies[] = {
        "T\nF 6 0 100\nE\n",          // block past the animation image
        "T\nF 0 8 100\nE\n",          // tile past the texture
        "T\nF -1 0 100\nE\n",         // negative
        "T\nF 0 0 -5\nE\n",           // negative time
        "T\nF 0 0\nE\n",              // a number missing
        "T\nF 0 0 99999999999\nE\n",  // out of range
        "T\nF zero one two\nE\n",     // not numbers
    };
    // The same sheet is used throughout. A refused file must leave no animation behind, because a
    // sheet that has one turns down the next file.
    for (const char *body : bodies) {
        EXPECT_EQ(apply(body), -1) << body;
        EXPECT_EQ(ts->animation.tiles, 0) << body;
    }
    std::string file = path("anim_missing_image.txt");
    writeFile(file, path("no_such_image.png") + "\nT\nF 0 0 10\nE\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(kl_render_tilesheet_animation_apply(ts, file.c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kl_render_tilesheet_animation_apply(ts, path("no_such_file.txt").c_str()), -1);
    writeFile(path("empty.txt"), "");
    EXPECT_EQ(kl_render_tilesheet_animation_apply(ts, path("empty.txt").c_str()), -1);
    EXPECT_EQ(ts->animation.tiles, 0);
    // After all that the sheet still takes a good file.
    EXPECT_EQ(apply("T\nF 0 0 10\nE\n"), 0);
    EXPECT_EQ(ts->animation.tiles, 1);
}

TEST_F(Animation, LongLinesGoOnAsCommands) {
    // After the command character, 511 characters are one piece; the rest of the line is read
    // as the next command, here an F.
    std::string filler(511, 'x');
    // The # is the command character and the filler uses up the piece, so F is read as a new
    // command while the T block is still open.
    ASSERT_EQ(apply("T\n#" + filler + "F 1 3 10\nE\n"), 0);
    ASSERT_EQ(ts->animation.tiles, 1);
    ASSERT_EQ(ts->animation.tile[0].frames, 1u);
    EXPECT_EQ(ts->animation.tile[0].frame[0].tile_dst, 3u);
}

TEST_F(Animation, HundredMsFrameChangesOnTheSeventhSixteenMsStep) {
    ASSERT_EQ(apply("T\nF 0 0 100\nF 1 0 100\nE\n"), 0);
    TS_TILE &t = ts->animation.tile[0];
    // Six steps make 96 ms, short of 100. The seventh makes 112, which moves to frame 1 and
    // carries 12 ms over.
    for (int step = 1; step <= 6; step++) {
        renderTilesheetAnimateBy(ts, 16);
        EXPECT_EQ(t.frame_at, 0u) << step;
    }
    renderTilesheetAnimateBy(ts, 16);
    EXPECT_EQ(t.frame_at, 1u);
    EXPECT_EQ(t.time_rest, 12u);
    // A long pause wraps whole cycles at once and keeps the phase.
    renderTilesheetAnimateBy(ts, 200 * 1000 + 88);
    EXPECT_EQ(t.frame_at, 0u);
    EXPECT_EQ(t.time_rest, 0u);
}

TEST_F(Animation, TilesWithoutTimeStandStill) {
    ASSERT_EQ(apply("T\nF 0 0 0\nF 1 0 0\nE\nT\nE\nT\nF 2 1 0\nF 3 1 5\nE\n"), 0);
    // A block without any F still counts as a tile.
    ASSERT_EQ(ts->animation.tiles, 3);
    // The first tile's cycle lasts 0 ms, so taking frame times off the elapsed time would never
    // use it up.
    renderTilesheetAnimateBy(ts, 1000);  // must return
    EXPECT_EQ(ts->animation.tile[0].frame_at, 0u);
    EXPECT_EQ(ts->animation.tile[1].frames, 0u);
    // A zero-time frame is passed over at once.
    renderTilesheetAnimateBy(ts, 7);
    // The 1000 ms before were 200 whole cycles of 5 ms; 7 more leave 2 ms, which fall into the
    // second frame.
    EXPECT_EQ(ts->animation.tile[2].frame_at, 1u);
    EXPECT_EQ(ts->animation.tile[2].time_rest, 2u);
}

TEST_F(Animation, AnimationOfOneColumnImageNeedsNoRelayout) {
    std::string column = path("anim_column.png");
    ASSERT_TRUE(writeTilePng(column, 16, 48, 16, 16, {RED, GREEN, BLUE}));
    // Written directly, since apply would put the other image's name on the first line.
    writeFile(path("anim_col.txt"), column + "\nT\nF 2 0 10\nE\n");
    ASSERT_EQ(kl_render_tilesheet_animation_apply(ts, path("anim_col.txt").c_str()), 0);
    EXPECT_EQ(ts->animation.animation_tiles, 3u);
    // With a single column the pixels of each block already follow one another, so block 2 starts
    // at 512 as loaded.
    EXPECT_EQ(ts->animation.data[2 * 256 + 100], BLUE);
}

TEST(AnimationText, CountsAndFillFromMemory) {
    const char text[] = "T\nF 1 2 3\nF 4 5 6\nE\nT\nF 7 8 9\nE\nF 1 1 1\n";
    unsigned int frames = 0, tiles = 0;
    // The length leaves out the terminating zero. The frame count includes the last F, which
    // stands outside any block, so it is an upper bound for the array and not the number of frames
    // used.
    renderTilesheetAnimationCount(text, sizeof text - 1, &frames, &tiles);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(tiles, 2u);
    TS_FRAME frame_data[4];
    TS_TILE tile[2];
    TS_ANIMATION anim{tile, 0, nullptr, 16, 1, frame_data};
    // Returns the number of tiles filled. The arrays are the caller's and must hold at least the
    // counted frames and tiles.
    EXPECT_EQ(renderTilesheetAnimationFill(text, sizeof text - 1, &anim, frames, tiles, 16), 2);
    EXPECT_EQ(tile[1].frame, frame_data + 2);
    EXPECT_EQ(frame_data[2].time, 9u);
}

}  // namespace
