// particle: the module-wide list `p_list` owns every live emitter, newest first; each
// emitter owns its pool and point buffer. The play frame updates and draws them all and
// releases an emitter once it spawns no more and has nothing left alive.
#include "particle.h"

#include "quorvane.h"

#include <cstdlib>

namespace {

// A node in this list makes its emitter live: the update reaches emitters through nothing else, so
// one left out would neither draw nor be released.
PARTICLE_LIST *p_list = nullptr;
unsigned int own_state = 1;  // the effects' generator
// Where a free particle's point waits: outside any view, so not even a wide glowing point
// reaches the picture's corner.
constexpr int PARKED = -1000000;

// R(n): a non-negative draw modulo n, from the standard generator unless the emitter has its
// own draws; an empty range gives 0, after its draw all the same.
int random_below(const PARTICLE *e, int n) {
    int draw;
    if (e->own_draws) {
        // The unsigned state wraps on overflow by design. All emitters with own draws share it,
        // and dropping its lowest bit leaves 31 bits, so the draw is never negative.
        own_state = own_state * 1103515245u + 12345u;
        draw = static_cast<int>(own_state >> 1 & 0x7fffffff);
    } else {
        draw = std::rand();
    }
    return n > 0 ? draw % n : 0;
}

bool particle_list_add(PARTICLE *p) {
    auto *node = static_cast<PARTICLE_LIST *>(std::malloc(sizeof(PARTICLE_LIST)));
    if (!node)
        return false;
    node->p = p;
    node->next = p_list;
    p_list = node;
    return true;
}

void particle_list_remove(PARTICLE *p) {
    // The walk holds the address of the link rather than the node, so unlinking the head needs no
    // case of its own. An emitter that is not listed changes nothing.
    for (PARTICLE_LIST **link = &p_list; *link; link = &(*link)->next) {
        if ((*link)->p == p) {
            PARTICLE_LIST *node = *link;
            *link = node->next;
            std::free(node);
            return;
        }
    }
}

// Takes two draws, angle before speed, even when a range is empty; swapping them would change what
// later users of the same generator get. The upper bounds are excluded: 0 to 3600 gives 0 to 3599.
void particle_spawn(PARTICLE *e, int i) {
    const int angle = e->angle_min + random_below(e, e->angle_max - e->angle_min);
    const int speed = e->speed_min + random_below(e, e->speed_max - e->speed_min);
    PARTICLE_ONE &p = e->particle[i];
    // A full turn is 3600, so adding 900 turns the sine into a cosine. The product is widened
    // before the shift drops its 16 fraction bits, as it could overflow an int.
    p.vel_x = static_cast<int>((static_cast<long long>(kl_util_sin(angle + 900)) * speed) >> 16);
    p.vel_y = static_cast<int>((static_cast<long long>(kl_util_sin(angle)) * speed) >> 16);
    p.used = 1;
    p.life = 0;
    p.x = e->x;
    p.y = e->y;
    e->particles_in_use++;
}

void particle_move(PARTICLE *e, int i, int ft) {
    PARTICLE_ONE &p = e->particle[i];
    // The position takes the old velocity before gravity changes it. Both steps are per update,
    // while only the life counts milliseconds.
    p.x += p.vel_x;
    p.y += p.vel_y;
    p.vel_y += e->gravity;
    p.life += ft;
    // A particle whose life exactly reaches the emitter's is already dead; its point is parked and
    // its slot can spawn again from the next update.
    p.used = p.life < e->life;
    if (p.used) {
        kl_render_point_move(e->point, static_cast<unsigned int>(i), p.x / 1000, p.y / 1000);
    } else {
        kl_render_point_move(e->point, static_cast<unsigned int>(i), PARKED, PARKED);
        e->particles_in_use--;
    }
}

unsigned char fade_alpha(const PARTICLE *e) {
    if (!e->fade)
        return 255;
    const int left = e->life - e->age;
    // With a life of 400 and an age of 100, alpha is 255 * 300 / 400 = 191. Past the end it stays
    // 0, as a negative value would wrap in the cast.
    return static_cast<unsigned char>(left <= 0 ? 0 : 255LL * left / e->life);
}

int particle_emitter_loop_i(PARTICLE *e) {
    const int ft = kl_last_frame_time();
    const bool unlimited = e->max_spawnrate == -1;
    // A shower at 300 per second may start 6 particles in a 20 ms frame; a pulse may fill its
    // whole pool.
    const long long allowed = unlimited ? e->max_particles : static_cast<long long>(e->max_spawnrate) * ft / 1000;
    // Cleared only after the allowance is taken, so a pulse fires once and can then be released
    // when its last particle dies.
    if (unlimited)
        e->max_spawnrate = 0;
    long long started = 0;
    for (int i = 0; i < e->max_particles; i++) {
        if (!e->particle[i].used) {
            if (started < allowed) {
                // A new particle is not moved in this pass, so its point stays parked until the
                // next update.
                particle_spawn(e, i);
                started++;
            }
        } else {
            particle_move(e, i, ft);
        }
    }
    e->age += ft;
    kl_render_tint(e->r, e->g, e->b, fade_alpha(e));
    kl_render_point_draw(e->point, -1);
    kl_render_tint(255, 255, 255, 255);
    return e->particles_in_use;
}

}  // namespace

PARTICLE *particle_emitter_new(int max_particles, int life, int speed_min, int speed_max, unsigned char r,
                               unsigned char g, unsigned char b, PARTICLE_TYPE type, int x, int y, int gravity,
                               int angle_min, int angle_max) {
    // A positive life also keeps the divisions by it, here and in the fade, from dividing by zero.
    if (max_particles <= 0 || life <= 0)
        return nullptr;
    auto *e = static_cast<PARTICLE *>(std::malloc(sizeof(PARTICLE)));
    auto *pool = static_cast<PARTICLE_ONE *>(std::calloc(static_cast<size_t>(max_particles), sizeof(PARTICLE_ONE)));
    KELVO_POINT *point = e && pool ? kl_render_point_new(static_cast<unsigned int>(max_particles), 1) : nullptr;
    if (!point) {
        std::free(pool);
        std::free(e);
        return nullptr;
    }
    e->type = type;
    // The shower's rate renews the pool once per life: 30 particles living 100 ms give 300 per
    // second.
    e->max_spawnrate =
        type == PARTICLE_TYPE_PULSE ? -1 : static_cast<int>(static_cast<long long>(max_particles) * 1000 / life);
    e->speed_min = speed_min;
    e->speed_max = speed_max;
    e->life = life;
    e->max_particles = max_particles;
    e->angle_min = angle_min;
    e->angle_max = angle_max;
    e->gravity = gravity;
    e->r = r;
    e->g = g;
    e->b = b;
    e->own_draws = false;
    e->fade = false;
    e->age = 0;
    e->particles_in_use = 0;
    e->particle = pool;
    e->point = point;
    for (int i = 0; i < max_particles; i++)
        kl_render_point_move(point, static_cast<unsigned int>(i), PARKED, PARKED);
    e->x = 1000 * x;
    e->y = 1000 * y;
    // Freeing works on an unlisted emitter too, and its null result becomes this function's.
    if (!particle_list_add(e))
        return particle_emitter_free(e);
    return e;
}

PARTICLE *particle_burst_new(int count, int life, int speed_min, int speed_max, unsigned char r, unsigned char g,
                             unsigned char b, int x, int y, int gravity) {
    PARTICLE *e =
        particle_emitter_new(count, life, speed_min, speed_max, r, g, b, PARTICLE_TYPE_PULSE, x, y, gravity, 0, 3600);
    if (e) {
        // Setting this after construction is early enough: nothing is drawn at random before the
        // first update.
        e->own_draws = true;
        e->fade = true;
    }
    return e;
}

void particle_emitter_fade(PARTICLE *particle) {
    if (particle)
        particle->fade = true;
}

void particle_emitter_stop(PARTICLE *particle) {
    // Living particles finish their course, but a pulse not yet fired never will. The update then
    // frees the emitter once it is empty, so a kept pointer goes stale.
    if (particle)
        particle->max_spawnrate = 0;
}

PARTICLE *particle_emitter_free(PARTICLE *particle) {
    if (particle) {
        particle_list_remove(particle);  // never leave the list pointing at a freed emitter
        kl_render_point_free(particle->point);
        std::free(particle->particle);
        std::free(particle);
    }
    return nullptr;
}

void particle_emitter_free_all() {
    // Each call unlinks the head, which is what ends the loop.
    while (p_list)
        particle_emitter_free(p_list->p);
}

void particle_emitter_loop() {
    kl_render_offset(camera_x / 1000, 0);
    for (PARTICLE_LIST *node = p_list; node;) {
        PARTICLE *e = node->p;
        // The next node is read first because this one may be freed below.
        node = node->next;
        // Both conditions matter: a shower with nothing alive at the moment still has a spawn rate
        // and stays.
        if (particle_emitter_loop_i(e) == 0 && e->max_spawnrate == 0) {
            particle_list_remove(e);
            particle_emitter_free(e);
        }
    }
    kl_render_offset(0, 0);
}

int particle_emitter_count() {
    int count = 0;
    for (const PARTICLE_LIST *node = p_list; node; node = node->next)
        count++;
    return count;
}
