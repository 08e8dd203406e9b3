// Vector shapes without a window: rotation, the closed-segment test and its parallel
// rules, models read from tables compiled by stzc (number forms, short and damaged
// entries, missing models), copies and their hit test, the game's own models, and the
// frame timing of shape sprites.
#include "headless_test.h"
#include "kelvo.h"
#include "model_support.h"
#include "process.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"
#include "test_support.h"
#include "transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Tests the shape code from the bottom up: rotation of a point, the segment test, models loaded by
// name, copies that rotate and collide, and sprites that choose a frame by elapsed time. Tests
// with models of their own build the source text with model() and pass it to openTable(), which
// compiles it and makes it the current table for shape_load(). The sprite tests set the elapsed
// time in the global kelvo through setFrameTime() before each new time step. The Shapes fixture
// closes the table after each test, while the SegmentTest cases work on plain arrays and need no
// fixture.
int camera_x = 0;  // the map module's camera; these tests draw nothing in level space

namespace {

using testsupport::buildDir;
using testsupport::releaseSprite;
using testsupport::tempDir;
using testsupport::writeFile;

// Compiles a model-table source with the project's compiler and opens it as the model table.
void openTable(const std::string &source) {
    // Both names are fixed, so a later call overwrites the source and table of an earlier one.
    const std::string src = tempDir() + "/models.txt", out = tempDir() + "/models.stz";
    writeFile(src, source);
    ASSERT_EQ(testsupport::run({buildDir() + "/tools/stzc", src, out}).status, 0) << src;
    // The previous table is closed before the new one is opened, so no model can still come from
    // the old one.
    shape_cleanup();
    ASSERT_EQ(shape_init(out.c_str()), 1);
}

// Builds one section of table source. All values are strings, so a test can pass hexadecimal, a
// word or too few numbers as they would stand in a file. A well-formed model of n lines has n + 1
// points, that is 2 * (n + 1) integers: LINES = 4 needs ten.
std::string model(const std::string &name, const std::string &lines, const std::string &coords,
                  const std::string &duration = "0") {
    return "[" + name + "]\nLINES = " + lines + "\nDURATION = " + duration + "\nCOORDINATES = " + coords + "\n";
}

// The elapsed time is the difference of the two stamps: 60 gives 1060 - 1000. The largest value
// used here, 2,000,000,000, gives 2,000,001,000, which still fits a 32-bit int.
void setFrameTime(int ms) {
    kelvo->fps.time_at_last_frame = 1000;
    kelvo->fps.time_at_flip = 1000 + ms;
}

class Shapes : public testsupport::HeadlessTest {
protected:
    // Runs even when an ASSERT ends the test early, so a table never outlives the test that opened
    // it.
    void TearDown() override { shape_cleanup(); }
};

// ---- rotation -------------------------------------------------------------------------

TEST_F(Shapes, RotationTurnsClockwiseOnScreenAndRoundsDown) {
    // Angles are in tenths of a degree and y grows downwards: at 900 the point (10, 0) goes to (0,
    // 10), which is below the origin on the screen.
    struct Case {
        int angle, x, y, want_x, want_y;
    } cases[] = {
        {900, 10, 0, 0, 10},
        {-900, 10, 0, 0, -10},
        {3600, 10, 0, 10, 0},
        {0, 7, -3, 7, -3},
        {1800, 10, 0, -10, 0},
        {900, 0, 10, -10, 0},
        {2700, 10, 0, 0, -10},
        // 45 degrees: 46341 / 65536 of 1 is below 1, and of -1 rounds down to -1.
        {450, 1, 0, 0, 0},
        {450, -1, 0, -1, -1},
    };
    for (const Case &c : cases) {
        // rotate_coord() works in place, so it gets copies and the case keeps its input for the
        // failure message.
        int x = c.x, y = c.y;
        rotate_coord(c.angle, &x, &y);
        EXPECT_EQ(x, c.want_x) << c.angle << ": (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(y, c.want_y) << c.angle << ": (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Shapes, RotationRowsAreTheSineProductsOfTheIncomingPoint) {
    // Both rows use the point as it came in, and the far corner of the model range does not
    // overflow: the sum of the two products passes 2^31 at 45 degrees.
    for (int angle : {-450, 200, 450, 1337, 3000}) {
        int x = 32767, y = -32767;
        rotate_coord(angle, &x, &y);
        // The cosine is the sine taken 90 degrees further on. The products are 64-bit: at 450, x
        // is 2 * 46341 * 32767 = 3,036,911,094, which shifted down by 16 gives 46339.
        const int64_t sn = kl_util_sin(angle), cs = kl_util_sin(angle + 900);
        EXPECT_EQ(x, static_cast<int>((cs * 32767 - sn * -32767) >> 16)) << angle;
        EXPECT_EQ(y, static_cast<int>((sn * 32767 + cs * -32767) >> 16)) << angle;
    }
}

// ---- the segment test ------------------------------------------------------------------

int segments(int ax0, int ay0, int ax1, int ay1, int bx0, int by0, int bx1, int by1) {
    // Each array is a polyline of two points, hence one segment, and both are placed at offset (0,
    // 0).
    const int a[4] = {ax0, ay0, ax1, ay1}, b[4] = {bx0, by0, bx1, by1};
    return collision_test(a, 1, 0, 0, b, 1, 0, 0);
}

TEST(SegmentTest, CrossingTouchingAndParallelCases) {
    // The eight numbers are segment a, then segment b, each as x0 y0 x1 y1. The diagonals of the
    // first case meet at (5, 5); in "would cross beyond a's end" the lines meet at the same point,
    // but a stops at (4, 4), so there is no hit.
    struct Case {
        const char *what;
        int s[8];
        int hit;
    } cases[] = {
        {"crossing diagonals", {0, 0, 10, 10, 0, 10, 10, 0}, 1},
        {"shared end point", {0, 0, 10, 0, 10, 0, 10, 10}, 1},
        {"end point on the other's middle", {0, 5, 5, 5, 5, 0, 5, 10}, 1},
        {"would cross beyond a's end", {0, 0, 4, 4, 0, 10, 10, 0}, 0},
        {"would cross beyond b's end", {0, 0, 10, 10, 0, 10, 4, 6}, 0},
        {"crossing, b drawn backwards", {0, 0, 10, 10, 10, 0, 0, 10}, 1},
        {"parallel on different lines", {0, 0, 10, 0, 0, 1, 10, 1}, 0},
        {"parallel diagonals", {0, 0, 10, 10, 1, 0, 11, 10}, 0},
        {"collinear, overlapping", {0, 0, 10, 0, 5, 0, 20, 0}, 1},
        {"collinear, one pixel apart", {0, 0, 10, 0, 11, 0, 20, 0}, 0},
        {"collinear, touching ends", {0, 0, 10, 0, 10, 0, 20, 0}, 1},
        // Only a's end points are tested against b's interval, from b0 to b1 as stored.
        {"collinear, b strictly inside a", {0, 0, 30, 0, 10, 0, 20, 0}, 0},
        {"collinear, b inside a, reversed", {0, 0, 30, 0, 20, 0, 10, 0}, 0},
        {"collinear, a inside b", {10, 0, 20, 0, 0, 0, 30, 0}, 1},
        {"collinear, a inside b reversed", {10, 0, 20, 0, 30, 0, 0, 0}, 0},
        {"collinear diagonals overlapping", {0, 0, 10, 10, 5, 5, 15, 15}, 1},
        {"vertical, b inside a", {5, 0, 5, 10, 5, 2, 5, 8}, 0},
        {"vertical, a inside b", {5, 2, 5, 8, 5, 0, 5, 10}, 1},
        {"vertical, a inside b reversed", {5, 2, 5, 8, 5, 10, 5, 0}, 0},
        {"vertical, different x", {5, 0, 5, 10, 6, 0, 6, 10}, 0},
        {"degenerate point on a line", {5, 0, 5, 0, 0, 0, 10, 0}, 1},
    };
    // For collinear segments the order of the arguments matters. With a from 10 to 20 and b from 0
    // to 30, a's end 10 lies in b's interval and it is a hit; swapped, 0 and 30 both lie outside
    // 10 to 20. An interval stored from 30 to 0 holds neither 10 nor 20, so reversing b loses the
    // hit too.
    for (const Case &c : cases) {
        const int *s = c.s;
        EXPECT_EQ(segments(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.hit) << c.what;
    }
}

TEST(SegmentTest, LongTerrainLinesFarIntoTheLevelStayExact) {
    // A segment lying on a 45-degree slope 16,000 pixels long, near its far end, and one a
    // pixel below it: the same-line test's products pass 32 bits.
    EXPECT_EQ(segments(15000, 1000, 15990, 10, 0, 16000, 16000, 0), 1);
    // Both ends have x + y = 16001 while the slope has x + y = 16000, so the lines are parallel
    // and one pixel decides the result.
    EXPECT_EQ(segments(15000, 1001, 15990, 11, 0, 16000, 16000, 0), 0);
    // A crossing far to the right of the level.
    EXPECT_EQ(segments(16000, 0, 16384, 384, 16000, 384, 16384, 0), 1);
}

TEST(SegmentTest, PolylinesArePlacedAndEverySegmentPairTried) {
    const int zigzag[] = {0, 0, 10, 10, 20, 0, 30, 10};  // three segments
    const int wall[] = {0, 0, 0, 20};
    // The wall stands at x 25 from y -5 to 15, and the segment from (20, 0) to (30, 10) passes it
    // at (25, 5).
    EXPECT_EQ(collision_test(zigzag, 3, 0, 0, wall, 1, 25, -5), 1) << "third segment";
    EXPECT_EQ(collision_test(zigzag, 3, 100, 0, wall, 1, 125, -5), 1) << "both moved";
    EXPECT_EQ(collision_test(zigzag, 3, 0, 0, wall, 1, 31, -5), 0) << "past the last point";
    // At x 15 the zigzag is at y 5, while the wall only starts at y 11.
    EXPECT_EQ(collision_test(zigzag, 3, 0, 0, wall, 1, 15, 11), 0) << "below the zigzag";
    // The count is in segments, not points: with 2 the polyline ends at (20, 0), short of the wall
    // at x 25.
    EXPECT_EQ(collision_test(zigzag, 2, 0, 0, wall, 1, 25, -5), 0) << "only two segments asked for";
}

// ---- models from the table ------------------------------------------------------------

TEST_F(Shapes, ModelEntriesAreRead) {
    openTable(model("square", "4", "-5 -5 5 -5 5 5 -5 5 -5 -5", "120") +
              model("forms", "2", "0x10 010 -0x2 -07 12 -3") + model("short", "3", "1 2 3 4") +
              model("long", "1", "1 2 3 4 5 6 7 8") + "[noduration]\nLINES = 1\nCOORDINATES = 1 1 2 2\n" +
              model("huge", "1", "40000 -40000 0x7fffffff 3"));
    SHAPE *s = shape_load("square");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lines, 4);
    EXPECT_EQ(s->duration, 120);
    // Four lines have five points, so ten integers are stored; the fifth point repeats the first
    // and closes the square.
    EXPECT_EQ(std::vector<int>(s->coordinate, s->coordinate + 10),
              (std::vector<int>{-5, -5, 5, -5, 5, 5, -5, 5, -5, -5}));
    // shape_free() returns null, so assigning its result leaves no dangling pointer behind.
    s = shape_free(s);
    EXPECT_EQ(s, nullptr);

    // The expected numbers cover all the points a model holds: "short" has three lines, so four
    // points, of which the table gives only two. The range is symmetric, so -40000 is held at
    // -32767 and not at -32768.
    struct Case {
        const char *name;
        std::vector<int> coords;
        int duration;
    } cases[] = {
        {"forms", {16, 8, -2, -7, 12, -3}, 0},   // hexadecimal and octal
        {"short", {1, 2, 3, 4, 0, 0, 0, 0}, 0},  // missing points stay at zero
        {"long", {1, 2, 3, 4}, 0},               // surplus integers ignored
        {"noduration", {1, 1, 2, 2}, 0},         // no DURATION entry reads as 0
        {"huge", {32767, -32767, 32767, 3}, 0},  // held within the model range
    };
    for (const Case &c : cases) {
        SHAPE *m = shape_load(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        // The length compared comes from the case, so it must not exceed 2 * (lines + 1), the
        // integers the model holds.
        EXPECT_EQ(std::vector<int>(m->coordinate, m->coordinate + c.coords.size()), c.coords) << c.name;
        EXPECT_EQ(m->duration, c.duration) << c.name;
        shape_free(m);
    }
}

TEST_F(Shapes, SectionsThatAreNoModelGiveNullAndAMessage) {
    openTable(model("zero", "0", "0 0") + model("negative", "-3", "0 0") + model("word", "many", "0 0") +
              "[nolines]\nCOORDINATES = 0 0 1 1\n" + model("toomany", "5000", "0 0") + model("ok", "1", "0 0 1 1"));
    // Zero, negative, non-numeric, absent and too large line counts, and a section that does not
    // exist, all end the same way: null and one message naming the model.
    for (const char *name : {"zero", "negative", "word", "nolines", "toomany", "absent"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(shape_load(name), nullptr) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Unable to load model ") + name + "\n");
    }
    // Each read unloads its section again: the next model's entries are its own.
    SHAPE *ok = shape_load("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->coordinate[2], 1);
    // The lookup gives back the key itself and not "1", the value in the section "ok", which shows
    // that the section is no longer loaded.
    EXPECT_STREQ(kl_stringtable_entry(shape_table, "LINES"), "LINES");
    shape_free(ok);
}

TEST_F(Shapes, NoTableMeansNoModelsAndNoCrash) {
    testing::internal::CaptureStderr();
    // A failed open returns 0 and leaves shape_table null, so the load that follows has to cope
    // without a table.
    EXPECT_EQ(shape_init((tempDir() + "/nothing.stz").c_str()), 0);
    EXPECT_EQ(shape_load("player"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open model table"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to load model player\n"), std::string::npos) << err;
    EXPECT_EQ(shape_table, nullptr);
    // A null model gives a null copy, so the result of a failed load can be passed straight on.
    EXPECT_EQ(shape_copy_copy(nullptr), nullptr);
}

// ---- copies ------------------------------------------------------------------------------

// The copy's line buffer read back, and the same for a buffer moved to the segments expected.
std::vector<int> lineBuffer(KELVO_LINE *line, int lines) {
    // The result is flat, four pixel values per line in the order x1, y1, x2, y2.
    std::vector<int> out;
    for (int i = 0; i < lines; i++) {
        int v[4];
        kl_render_line_get(line, i, &v[0], &v[1], &v[2], &v[3]);
        out.insert(out.end(), v, v + 4);
    }
    return out;
}

std::vector<int> lineBuffer(const SHAPE_COPY *c) {
    return lineBuffer(c->line, c->lines);
}

// Takes the expected segments through a real line buffer. The read-back truncates, so a stored 10
// can come back as 9; sending both sides through the same conversion lets them be compared
// exactly. The list must hold four numbers for each segment.
std::vector<int> expectedLines(const std::vector<int> &segments) {
    const int lines = static_cast<int>(segments.size() / 4);
    KELVO_LINE *ref = kl_render_line_new(lines, 1);
    for (int i = 0; i < lines; i++)
        kl_render_line_move(ref, i, segments[4 * i], segments[4 * i + 1], segments[4 * i + 2], segments[4 * i + 3]);
    std::vector<int> out = lineBuffer(ref, lines);
    kl_render_line_free(ref);
    return out;
}

TEST_F(Shapes, CopiesOwnTheirPointsAndRotateFromTheBase) {
    openTable(model("arm", "2", "0 0 10 0 10 5", "80") + model("tick", "1", "0 0 0 4"));
    SHAPE *m = shape_load("arm"), *tick_model = shape_load("tick");
    SHAPE_COPY *tick = shape_copy_copy(tick_model);
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(m, nullptr);
    SHAPE_COPY *c = shape_copy_copy(m);
    ASSERT_NE(c, nullptr);
    m = shape_free(m);  // the copy does not refer to the model
    EXPECT_EQ(c->lines, 2);
    EXPECT_EQ(c->duration, 80);
    EXPECT_EQ(std::vector<int>(c->rot, c->rot + 6), (std::vector<int>{0, 0, 10, 0, 10, 5}));
    // The buffer is filled by the copying itself, before any rotation. Three points give two
    // segments, so the middle point (10, 0) appears twice.
    EXPECT_EQ(lineBuffer(c), expectedLines({0, 0, 10, 0, 10, 0, 10, 5}));

    shape_copy_rotate(c, 900);
    shape_copy_rotate(c, 900);  // absolute: the second call gives the same points
    // A quarter turn takes (x, y) to (-y, x): (10, 0) becomes (0, 10) and (10, 5) becomes (-5,
    // 10).
    EXPECT_EQ(std::vector<int>(c->rot, c->rot + 6), (std::vector<int>{0, 0, 0, 10, -5, 10}));
    EXPECT_EQ(lineBuffer(c), expectedLines({0, 0, 0, 10, 0, 10, -5, 10}));
    // Guards the comparison itself: if the read-back did not tell the two positions apart, the
    // equality above would prove nothing.
    EXPECT_NE(lineBuffer(c), expectedLines({0, 0, 10, 0, 10, 0, 10, 5}));
    // coord keeps the unrotated points and rot the turned ones. Each rotation starts from coord,
    // so rounding does not build up from call to call.
    EXPECT_EQ(std::vector<int>(c->coord, c->coord + 6), (std::vector<int>{0, 0, 10, 0, 10, 5}));
    // Hits follow the rotated points: the tick at (-3, 8) crosses the turned arm only.
    EXPECT_EQ(shape_copy_collides(c, 0, 0, tick, -3000, 8000), 1);
    shape_copy_rotate(c, 0);
    EXPECT_EQ(std::vector<int>(c->rot, c->rot + 6), (std::vector<int>{0, 0, 10, 0, 10, 5}));
    EXPECT_EQ(shape_copy_collides(c, 0, 0, tick, -3000, 8000), 0);
    // Positions are in thousandths of a pixel, so the tick stands at x 7 from y -2 to 2 and
    // crosses the unturned first segment at (7, 0).
    EXPECT_EQ(shape_copy_collides(c, 0, 0, tick, 7000, -2000), 1);

    // Null copies are ignored by rotating, drawing and freeing.
    shape_copy_rotate(nullptr, 900);
    shape_copy_render(nullptr);
    EXPECT_EQ(shape_copy_free(nullptr), nullptr);
    EXPECT_EQ(shape_copy_free(c), nullptr);
    shape_copy_free(tick);
    shape_free(tick_model);
}

TEST_F(Shapes, ASmallModelInsideALargerOutlineCollidesThroughTheChords) {
    openTable(model("box", "4", "-50 -50 50 -50 50 50 -50 50 -50 -50") +
              model("dot", "4", "-2 -2 2 -2 2 2 -2 2 -2 -2"));
    SHAPE *box = shape_load("box"), *dot = shape_load("dot");
    SHAPE_COPY *b = shape_copy_copy(box), *d = shape_copy_copy(dot);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(d, nullptr);
    // Inside without any outline crossing: only the box's diagonal chord (point 0 to 2)
    // passes through the dot at the centre.
    EXPECT_EQ(collision_test(b->rot, 4, 0, 0, d->rot, 4, 0, 0), 0);
    EXPECT_EQ(shape_copy_collides(b, 100000, 100000, d, 100000, 100000), 1);
    EXPECT_EQ(shape_copy_collides(d, 100000, 100000, b, 100000, 100000), 1) << "either order";
    // Off the diagonal, inside the other half: the small model's own fan does not reach;
    // the box's single chord misses.
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, 30000, -30000), 0);
    // Crossing the outline, and well outside it.
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, 50000, 0), 1);
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, 60000, 0), 0);
    // Positions are truncated towards zero to pixels: 52.999 is 52, -52.999 is -52.
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, 52999, 0), 1);
    // Truncation puts the dot at -52, so its right edge at -50 just touches the box. Rounding down
    // would give -53 and a right edge at -51, a miss.
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, -52999, 0), 1);
    // At 53 the dot's left edge is at 51, one pixel past the box's edge at 50.
    EXPECT_EQ(shape_copy_collides(b, 0, 0, d, 53000, 0), 0);
    EXPECT_EQ(shape_copy_collides(nullptr, 0, 0, d, 0, 0), 0);
    shape_copy_free(b);
    shape_copy_free(d);
    shape_free(box);
    shape_free(dot);
}

// ---- the game's models ------------------------------------------------------------------

struct Bounds {
    int min_x, max_x, min_y, max_y;
};

// Starts from point 0 and runs up to and including index lines, because a model has one point more
// than it has lines.
Bounds bounds(const SHAPE *s) {
    Bounds b{s->coordinate[0], s->coordinate[0], s->coordinate[1], s->coordinate[1]};
    for (int i = 1; i <= s->lines; i++) {
        b.min_x = std::min(b.min_x, s->coordinate[2 * i]);
        b.max_x = std::max(b.max_x, s->coordinate[2 * i]);
        b.min_y = std::min(b.min_y, s->coordinate[2 * i + 1]);
        b.max_y = std::max(b.max_y, s->coordinate[2 * i + 1]);
    }
    return b;
}

TEST_F(Shapes, EveryGameModelLoadsAndKeepsItsPlacementConventions) {
    // Opens the table made by the build instead of compiling one, so the checks apply to the
    // game's own models.
    ASSERT_EQ(shape_init((buildDir() + "/data/models.stz").c_str()), 1);
    const char *names[] = {"player",     "walk",         "gun",          "bullet",          "grenade",
                           "enemy_left", "enemy_right",  "enemy_gunner", "enemy_grenadier", "tank",
                           "explosion",  "flamethrower", "powerup_hp",   "powerup_grenades"};
    for (const char *name : names) {
        SHAPE *s = shape_load(name);
        ASSERT_NE(s, nullptr) << name;
        const Bounds b = bounds(s);
        const std::string n = name;
        // rfind() with position 0 can only match at the start, so this is a prefix test that takes
        // in all the enemy models.
        if (n == "player" || n == "walk" || n.rfind("enemy_", 0) == 0 || n == "tank") {
            EXPECT_EQ(b.max_y, 24) << name << ": soldiers and the tank stand at y 24";
        }
        if (n == "player" || n == "walk") {
            EXPECT_GT(s->duration, 0) << name << ": walk frames change";
        }
        if (n == "tank") {
            EXPECT_EQ(b.min_x, -128) << "the muzzles end 128 pixels left of the origin";
            EXPECT_GE(b.max_x - b.min_x, 100);
            EXPECT_GE(b.max_y - b.min_y, 60);
        }
        if (n == "powerup_hp" || n == "powerup_grenades") {
            EXPECT_TRUE(b.min_x > -10 && b.max_x < 10 && b.min_y > -10 && b.max_y < 10) << name << ": within reach";
        }
        shape_free(s);
    }
    // The shapes of a walk cycle, a closed blast ring and the gun's muzzle.
    SHAPE_SPRITE *walk = shapesprite_new("player walk", 2);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->frames, 2);
    releaseSprite(walk);
    SHAPE *ring = shape_load("explosion");
    // Index 2 * lines is the x of the last point; when it and the y after it equal the first
    // point, the ring has no gap.
    EXPECT_EQ(ring->coordinate[0], ring->coordinate[2 * ring->lines]);
    EXPECT_EQ(ring->coordinate[1], ring->coordinate[2 * ring->lines + 1]);
    shape_free(ring);
    SHAPE *gun = shape_load("gun");
    EXPECT_EQ(bounds(gun).max_x, 24) << "the muzzle 28 pixels right of the figure's origin";
    shape_free(gun);
}

// ---- shape sprites ---------------------------------------------------------------------

TEST_F(Shapes, SpriteFramesAdvanceByTheirDurations) {
    openTable(model("a", "1", "0 0 1 1", "100") + model("b", "1", "0 0 2 2", "100") +
              model("c", "1", "0 0 3 3", "100"));
    SHAPE_SPRITE *s = shapesprite_new("a b", 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frame_n, 0);
    EXPECT_EQ(s->time, 0);
    // coord[2] is the x of the second point. It differs in each model of this table, so it tells
    // which one a frame holds: 1 for a, 2 for b and 3 for c.
    EXPECT_EQ(shapesprite_get_current_shape(s)->coord[2], 1);
    // The time carries over from step to step. The second 60 makes 120, so frame 0 is left with 20
    // over. The last step makes 80 + 250 = 330, and three changes of 100 lead from frame 1 through
    // 0 and 1 back to 0 with 30 left.
    const struct { int elapsed, frame, time; } steps[] = {{60, 0, 60}, {60, 1, 20}, {60, 1, 80}, {250, 0, 30}};
    for (const auto &step : steps) {
        setFrameTime(step.elapsed);
        shapesprite_animate(s);
        EXPECT_EQ(s->frame_n, step.frame) << "after " << step.elapsed;
        EXPECT_EQ(s->time, step.time) << "after " << step.elapsed;
    }
    EXPECT_EQ(shapesprite_get_current_shape(s), s->frame[0]);

    SHAPE_SPRITE *three = shapesprite_new("a b c", 3);
    ASSERT_NE(three, nullptr);
    setFrameTime(250);  // skips two frames, 50 ms into the third
    shapesprite_animate(three);
    EXPECT_EQ(three->frame_n, 2);
    EXPECT_EQ(three->time, 50);
    EXPECT_EQ(shapesprite_get_current_shape(three)->coord[2], 3);
    releaseSprite(three);
    releaseSprite(s);
}

TEST_F(Shapes, ZeroOrDamagedDurationsHoldAFrameAndLongTimesEndQuickly) {
    openTable(model("a", "1", "0 0 1 1", "100") + model("still", "1", "0 0 2 2", "0") +
              model("back", "1", "0 0 2 2", "-5") + model("tick", "1", "0 0 3 3", "1"));
    SHAPE_SPRITE *s = shapesprite_new("a still", 2);
    ASSERT_NE(s, nullptr);
    setFrameTime(150);
    // The first call leaves "a" after 100 ms and puts the remaining 50 on "still"; the second adds
    // its 150 to that, which gives the 200 below.
    shapesprite_animate(s);
    shapesprite_animate(s);
    EXPECT_EQ(s->frame_n, 1);
    EXPECT_EQ(s->time, 200) << "a frame of duration 0 is never left; its time keeps growing";

    SHAPE_SPRITE *neg = shapesprite_new("back a", 2);
    ASSERT_NE(neg, nullptr);
    setFrameTime(50);
    shapesprite_animate(neg);
    EXPECT_EQ(neg->frame_n, 0) << "a negative duration holds its frame like 0";

    SHAPE_SPRITE *fast = shapesprite_new("tick a", 2);  // a cycle of 101 ms
    ASSERT_NE(fast, nullptr);
    // Going through this time frame by frame would take about 39.6 million changes, two for each
    // cycle.
    setFrameTime(2000000000);
    shapesprite_animate(fast);
    // 2,000,000,000 = 19,801,980 cycles of 101 + 20: one tick, then 19 ms into "a".
    EXPECT_EQ(fast->frame_n, 1);
    EXPECT_EQ(fast->time, 19);
    releaseSprite(fast);
    releaseSprite(neg);
    releaseSprite(s);
}

TEST_F(Shapes, SpriteOfMissingModelsKeepsTheFramesThatLoad) {
    openTable(model("a", "1", "0 0 1 1", "100") + model("b", "1", "0 0 2 2", "100"));
    testing::internal::CaptureStderr();
    SHAPE_SPRITE *s = shapesprite_new("a gone b", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load model gone\n");
    ASSERT_NE(s, nullptr);
    // frames counts the models that loaded, not the three asked for, and the loaded ones close up:
    // "b" moves from the third place to index 1.
    EXPECT_EQ(s->frames, 2);
    EXPECT_EQ(s->frame[1]->coord[2], 2);

    testing::internal::CaptureStderr();
    SHAPE_SPRITE *fewer = shapesprite_new("a", 2);  // the second name is empty
    // Ends the capture and drops the text; what is printed for the empty name is not checked here.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(fewer, nullptr);
    EXPECT_EQ(fewer->frames, 1);

    testing::internal::CaptureStderr();
    // With no frame loaded there is no sprite at all, so a sprite that was returned has at least
    // one frame to show.
    EXPECT_EQ(shapesprite_new("gone lost", 2), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load model gone\nUnable to load model lost\n");
    // Asking for zero frames gives null too, even though the named model exists.
    EXPECT_EQ(shapesprite_new("a", 0), nullptr);
    EXPECT_EQ(shapesprite_get_current_shape(nullptr), nullptr);
    shapesprite_animate(nullptr);
    shapesprite_render(nullptr, 0, 0);
    releaseSprite(fewer);
    releaseSprite(s);
}

}  // namespace
