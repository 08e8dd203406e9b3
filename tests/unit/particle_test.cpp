// Particle emitters without a window: pulses fire once, showers at their rate and only
// into free slots, spent emitters leave the list, expiring particles are moved once more
// and parked off screen, gravity, and the random draws in their order (seeded).
#include "headless_test.h"
#include "kelvo.h"
#include "particle.h"
#include "render_buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>

int camera_x = 0;  // the map module's camera

namespace {

class Particles : public testsupport::HeadlessTest {
protected:
    void SetUp() override { setFrameTime(16); }
    static void setFrameTime(int ms) {
        kelvo->fps.time_at_last_frame = 5000;
        kelvo->fps.time_at_flip = 5000 + ms;
    }
    static void updates(int n) {
        for (int i = 0; i < n; i++)
            particle_emitter_loop();
    }
};

// Where point i of an emitter's buffer sits, compared with a point moved to (x, y).
// Where a point placed at (x, y) lands in the buffer's units.
COORDINATE placed(int x, int y) {
    KELVO_POINT *ref = kl_render_point_new(1, 1);
    kl_render_point_move(ref, 0, x, y);
    const COORDINATE at = static_cast<KELVO_RENDER_POINT_BUFFER *>(ref)->pc[0].coord;
    kl_render_point_free(ref);
    return at;
}

bool pointAt(const PARTICLE *e, int i, int x, int y) {
    const COORDINATE want = placed(x, y);
    const COORDINATE got = static_cast<const KELVO_RENDER_POINT_BUFFER *>(e->point)->pc[i].coord;
    return want.x == got.x && want.y == got.y;
}

// A free particle's point waits above and left of (-100000, -100000), outside any view, where
// not even a wide glowing point reaches the picture's corner.
bool parked(const PARTICLE *e, int i) {
    const COORDINATE far = placed(-100000, -100000);
    const COORDINATE got = static_cast<const KELVO_RENDER_POINT_BUFFER *>(e->point)->pc[i].coord;
    return got.x <= far.x && got.y >= far.y;  // the picture's y runs down, the buffer's up
}

TEST_F(Particles, NewEmitterStartsEmptyInLevelUnits) {
    PARTICLE *pulse = particle_emitter_new(30, 100, 8000, 10000, 255, 0, 0, PARTICLE_TYPE_PULSE, 12, 34, 0, -100, 100);
    PARTICLE *shower =
        particle_emitter_new(700, 300, 1, 20000, 255, 255, 0, PARTICLE_TYPE_RADIAL_SHOWER, 5, 6, 0, 1700, 1900);
    ASSERT_NE(pulse, nullptr);
    ASSERT_NE(shower, nullptr);
    EXPECT_EQ(particle_emitter_count(), 2);
    EXPECT_EQ(pulse->max_spawnrate, -1);
    EXPECT_EQ(shower->max_spawnrate, 2333);
    EXPECT_EQ(pulse->x, 12000);
    EXPECT_EQ(pulse->y, 34000);
    EXPECT_EQ(pulse->particles_in_use, 0);
    for (int i : {0, 15, 29}) {
        EXPECT_EQ(pulse->particle[i].used, 0);
        EXPECT_TRUE(parked(pulse, i)) << i;
    }
    EXPECT_EQ(particle_emitter_new(0, 100, 1, 2, 0, 0, 0, PARTICLE_TYPE_PULSE, 0, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(particle_emitter_new(10, 0, 1, 2, 0, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 0, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(particle_emitter_count(), 2);
}

TEST_F(Particles, PulseFiresItsWholePoolOnceAndGoesWhenTheLastExpires) {
    PARTICLE *e = particle_emitter_new(30, 100, 8000, 10000, 255, 0, 0, PARTICLE_TYPE_PULSE, 100, 100, 0, -100, 100);
    ASSERT_NE(e, nullptr);
    updates(1);
    EXPECT_EQ(e->particles_in_use, 30);
    EXPECT_EQ(e->max_spawnrate, 0) << "a pulse fires only in its first update";
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(e->particle[i].life, 0) << "started particles do not move in their first update";
    updates(6);  // lives 16 .. 96
    EXPECT_EQ(particle_emitter_count(), 1);
    EXPECT_EQ(e->particles_in_use, 30);
    EXPECT_EQ(e->particle[0].life, 96);
    updates(1);  // 112: every particle has expired, and the emitter with them
    EXPECT_EQ(particle_emitter_count(), 0);
}

TEST_F(Particles, ShowerStartsItsRateIntoFreeSlotsOnly) {
    PARTICLE *e =
        particle_emitter_new(700, 300, 1, 20000, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 600, 200, 0, 1700, 1900);
    ASSERT_NE(e, nullptr);
    updates(1);
    EXPECT_EQ(e->particles_in_use, 37) << "2333 a second for 16 ms";
    updates(1);
    EXPECT_EQ(e->particles_in_use, 74);
    EXPECT_EQ(e->particle[0].life, 16);
    EXPECT_EQ(e->particle[40].life, 0);
    setFrameTime(1000);  // room for 2333, but only 700 slots
    updates(1);
    EXPECT_EQ(e->particles_in_use, 700 - 74) << "the 74 living ones expired, the free ones started";
    EXPECT_EQ(e->max_spawnrate, 2333);
}

TEST_F(Particles, ShowerStaysUntilStoppedAndItsLastParticleExpires) {
    PARTICLE *e = particle_emitter_new(10, 100, 1, 5, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 0, 0, 0, 0, 3600);
    ASSERT_NE(e, nullptr);
    setFrameTime(5);  // 100 a second for 5 ms: nothing may start
    updates(3);
    EXPECT_EQ(e->particles_in_use, 0);
    EXPECT_EQ(particle_emitter_count(), 1) << "empty, but not stopped";
    setFrameTime(16);
    updates(1);
    EXPECT_EQ(e->particles_in_use, 1);
    particle_emitter_stop(e);
    EXPECT_EQ(e->max_spawnrate, 0);
    updates(6);  // life 96
    EXPECT_EQ(particle_emitter_count(), 1);
    updates(1);
    EXPECT_EQ(particle_emitter_count(), 0);
    particle_emitter_stop(nullptr);
}

TEST_F(Particles, ExpiringParticleMovesOnceMoreAndIsParkedOffScreen) {
    // 3125 a second: 50 start in each 16 ms update; the first 50 expire in the third.
    PARTICLE *e = particle_emitter_new(100, 32, 2000, 2001, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 10, 20, 100, 0, 1);
    ASSERT_NE(e, nullptr);
    updates(2);
    EXPECT_EQ(e->particle[0].x, 12000);
    EXPECT_EQ(e->particle[0].y, 20000);
    EXPECT_TRUE(pointAt(e, 0, 12, 20));
    EXPECT_TRUE(parked(e, 50)) << "started this update: not yet drawn anywhere";
    updates(1);
    EXPECT_EQ(e->particle[0].used, 0);
    EXPECT_EQ(e->particle[0].x, 14000) << "moved one last time";
    EXPECT_EQ(e->particle[0].y, 20100) << "by its speed bent by gravity";
    EXPECT_TRUE(parked(e, 0)) << "but parked off screen";
    EXPECT_TRUE(pointAt(e, 50, 12, 20));
    EXPECT_EQ(e->particles_in_use, 50);
}

TEST_F(Particles, BlastParticlesFall) {
    PARTICLE *e = particle_emitter_new(1, 1000, 3000, 3001, 255, 0, 0, PARTICLE_TYPE_PULSE, 50, 300, 50, 2700, 2701);
    ASSERT_NE(e, nullptr);
    updates(1);
    EXPECT_EQ(e->particle[0].vel_x, 0);
    EXPECT_EQ(e->particle[0].vel_y, -3000) << "straight up";
    updates(20);
    EXPECT_EQ(e->particle[0].vel_y, -2000);
    // Twenty steps of -3000, -2950, ... -2050: 20 * (-3000 - 2050) / 2 = -50500 in all.
    EXPECT_EQ(e->particle[0].y, 249500);
}

TEST_F(Particles, SpawnDrawsTheAngleThenTheSpeed) {
    // The values below follow from glibc's generator, which seeded with 1234 draws
    // these two first: the angle is 1700 + 479142414 % 200 = 1714 (171.4 degrees), the speed
    // 1 + 465566339 % 19999 = 9619. The table holds 65536 * cos 171.4 = -64799.1 and
    // 65536 * sin 171.4 = 9799.9, cut towards zero, and the velocity is the product shifted
    // down 16 bits: -64799 * 9619 / 65536 = -9510.8 gives -9511, 9799 * 9619 / 65536 = 1438.2
    // gives 1438. Speed drawn first would give other values.
    std::srand(1234);
    ASSERT_EQ(std::rand(), 479142414);
    ASSERT_EQ(std::rand(), 465566339);
    std::srand(1234);
    PARTICLE *e = particle_emitter_new(1, 300, 1, 20000, 255, 0, 0, PARTICLE_TYPE_PULSE, 0, 0, 0, 1700, 1900);
    ASSERT_NE(e, nullptr);
    updates(1);
    EXPECT_EQ(e->particle[0].vel_x, -9511);
    EXPECT_EQ(e->particle[0].vel_y, 1438);
    // An empty range draws nothing out of range: the angle and speed are the minimum.
    PARTICLE *flat = particle_emitter_new(1, 300, 500, 500, 255, 0, 0, PARTICLE_TYPE_PULSE, 0, 0, 0, 0, 0);
    ASSERT_NE(flat, nullptr);
    updates(1);
    EXPECT_EQ(flat->particle[0].vel_x, 500);
    EXPECT_EQ(flat->particle[0].vel_y, 0);
}

TEST_F(Particles, FreeingAnEmitterTakesItOutOfTheList) {
    PARTICLE *e = particle_emitter_new(5, 100, 1, 2, 0, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, 0, 0, 0, 0, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(particle_emitter_free(e), nullptr);
    EXPECT_EQ(particle_emitter_count(), 0);
    updates(1);  // nothing left to touch
    EXPECT_EQ(particle_emitter_free(nullptr), nullptr);
}

}  // namespace
