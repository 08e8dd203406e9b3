// effects: fragments, rings and the hurt flash in fixed pools, each burst and ring with a
// line buffer of its own made when first needed and kept for the run; when all are busy a new
// effect takes the slot of the one nearest its end. Sparks are bursts of the particle module.
#include "effects.h"

#include "look.h"
#include "particle.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int BURSTS = 24;
constexpr int FRAGMENTS_MAX = 256;  // segments of one burst; a larger model breaks into its first ones
constexpr int RINGS = 8;
constexpr int RING_LINES = 32;
constexpr int HURT_TIME = 400;  // ms
constexpr int HURT_LINES = 12;  // three frames of the screen's edge, inset a little each

struct FRAGMENT {
    float x, y;    // centre, level pixels
    float hx, hy;  // half the segment at angle 0
    float vx, vy;  // pixels per second
    float angle, spin;
};

struct BURST {
    KELVO_LINE *line;  // owned, FRAGMENTS_MAX lines
    FRAGMENT fragment[FRAGMENTS_MAX];
    int fragments;
    int age, life;  // ms; a burst with age >= life is free
};

struct RING {
    KELVO_LINE *line;  // owned circle
    int x, y;          // level pixels
    int radius;        // at the end of its life
    int age, life;
    LOOK_ROLE role;
};

BURST burst[BURSTS];
RING ring[RINGS];
KELVO_LINE *hurt_line;
int hurt_left;
unsigned int seed = 7;

// A float in [lo, hi), from the module's own generator.
float uniform(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
}

// A free slot, or the one nearest its end.
template <typename T>
T &slot(T *pool, int n) {
    T *best = pool;
    for (int i = 0; i < n; i++) {
        if (pool[i].age >= pool[i].life)
            return pool[i];
        if (pool[i].life - pool[i].age < best->life - best->age)
            best = &pool[i];
    }
    return *best;
}

unsigned char fading(int age, int life) {
    float left = 1.0f - static_cast<float>(age) / static_cast<float>(life);
    return static_cast<unsigned char>(255.0f * std::clamp(left * left, 0.0f, 1.0f));
}

void spark_burst(int x, int y, int count, int speed) {
    LOOK_COLOUR c = look_colour(LOOK_SPARK);
    particle_burst_new(count, 260, speed / 3, speed, c.r, c.g, c.b, x, y, 120);
}

void ring_start(int x, int y, int radius, int life, LOOK_ROLE role) {
    RING &r = slot(ring, RINGS);
    if (!r.line && !(r.line = kl_render_circle_new(RING_LINES, 1)))
        return;
    r = RING{r.line, x, y, radius, 0, life, role};
}

void fragment_start(FRAGMENT &f, const int *p, float ox, float oy, float cx, float cy, float speed) {
    f.x = ox + static_cast<float>(p[0] + p[2]) / 2.0f;
    f.y = oy + static_cast<float>(p[1] + p[3]) / 2.0f;
    f.hx = static_cast<float>(p[2] - p[0]) / 2.0f;
    f.hy = static_cast<float>(p[3] - p[1]) / 2.0f;
    float dx = f.x - cx, dy = f.y - cy;
    float d = std::max(1.0f, std::hypot(dx, dy));
    float s = speed * uniform(0.5f, 1.0f);
    f.vx = dx / d * s + uniform(-30.0f, 30.0f);
    f.vy = dy / d * s - uniform(40.0f, 120.0f);
    f.angle = 0.0f;
    f.spin = uniform(-9.0f, 9.0f);
}

void burst_render(BURST &b, int ms) {
    b.age += ms;
    if (b.age >= b.life)
        return;
    const float t = static_cast<float>(ms) / 1000.0f;
    for (int i = 0; i < b.fragments; i++) {
        FRAGMENT &f = b.fragment[i];
        f.vy += 300.0f * t;
        f.x += f.vx * t;
        f.y += f.vy * t;
        f.angle += f.spin * t;
        float c = std::cos(f.angle), s = std::sin(f.angle);
        float ex = f.hx * c - f.hy * s, ey = f.hx * s + f.hy * c;
        kl_render_line_move(b.line, static_cast<unsigned int>(i), std::lround(f.x - ex), std::lround(f.y - ey),
                            std::lround(f.x + ex), std::lround(f.y + ey));
    }
    look_tint(LOOK_ENEMY, fading(b.age, b.life));
    kl_render_line_draw(b.line, b.fragments);
}

void ring_render(RING &r, int ms) {
    r.age += ms;
    if (r.age >= r.life)
        return;
    float grown = std::sqrt(static_cast<float>(r.age) / static_cast<float>(r.life));
    kl_render_circle_move(r.line, r.x, r.y, std::max(1, static_cast<int>(grown * static_cast<float>(r.radius))));
    look_tint(r.role, fading(r.age, r.life));
    kl_render_circle_draw(r.line);
}

// Three frames of the screen's edge, fainter inwards.
void hurt_render(int ms) {
    hurt_left = std::max(0, hurt_left - ms);
    if (hurt_left == 0 || (!hurt_line && !(hurt_line = kl_render_line_new(HURT_LINES, 1))))
        return;
    for (int k = 0; k < 3; k++) {
        const int i = 2 + 4 * k, x2 = 800 - 1 - i, y2 = 480 - 1 - i;
        const auto l = static_cast<unsigned int>(4 * k);
        kl_render_line_move(hurt_line, l, i, i, x2, i);
        kl_render_line_move(hurt_line, l + 1, x2, i, x2, y2);
        kl_render_line_move(hurt_line, l + 2, x2, y2, i, y2);
        kl_render_line_move(hurt_line, l + 3, i, y2, i, i);
    }
    kl_render_offset(0, 0);
    look_tint(LOOK_HURT, fading(HURT_TIME - hurt_left, HURT_TIME));
    kl_render_line_draw(hurt_line, HURT_LINES);
}

}  // namespace

void effects_hit(int x, int y) {
    if (!look_classic)
        spark_burst(x / 1000, y / 1000, 14, 3500);
}

void effects_shatter(const SHAPE_COPY *shape, int x, int y, bool boss) {
    if (look_classic || !shape || shape->lines <= 0)
        return;
    BURST &b = slot(burst, BURSTS);
    if (!b.line && !(b.line = kl_render_line_new(FRAGMENTS_MAX, 1)))
        return;
    const float ox = static_cast<float>(x / 1000), oy = static_cast<float>(y / 1000);
    const float cx = ox + static_cast<float>(shape->box[0] + shape->box[2]) / 2.0f;
    const float cy = oy + static_cast<float>(shape->box[1] + shape->box[3]) / 2.0f;
    b.fragments = std::min(shape->lines, FRAGMENTS_MAX);
    for (int i = 0; i < b.fragments; i++)
        fragment_start(b.fragment[i], &shape->rot[2 * i], ox, oy, cx, cy, boss ? 260.0f : 140.0f);
    b.age = 0;
    b.life = boss ? 1600 : 800;
    const int sx = static_cast<int>(cx), sy = static_cast<int>(cy);
    spark_burst(sx, sy, boss ? 90 : 24, boss ? 7000 : 4000);
    if (boss) {
        ring_start(sx, sy, 220, 900, LOOK_SPARK);
        ring_start(sx, sy, 140, 600, LOOK_ENEMY);
    }
}

void effects_blast(int x, int y) {
    if (!look_classic)
        ring_start(x / 1000, y / 1000, 70, 350, LOOK_SPARK);
}

void effects_player_hurt() {
    if (!look_classic)
        hurt_left = HURT_TIME;
}

int effects_hurt_left() {
    return hurt_left;
}

void effects_render() {
    const int ms = kl_last_frame_time();
    kl_render_offset(camera_x / 1000, 0);
    for (BURST &b : burst)
        if (b.age < b.life)
            burst_render(b, ms);
    for (RING &r : ring)
        if (r.age < r.life)
            ring_render(r, ms);
    hurt_render(ms);
    look_tint_reset();
    kl_render_offset(0, 0);
}

int effects_count() {
    int n = 0;
    for (const BURST &b : burst)
        n += b.age < b.life;
    for (const RING &r : ring)
        n += r.age < r.life;
    return n;
}

void effects_clear() {
    for (BURST &b : burst)
        b.age = b.life;
    for (RING &r : ring)
        r.age = r.life;
    hurt_left = 0;
}
