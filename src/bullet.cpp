// bullet: the shot and grenade lists. Shots fly straight through the terrain for two
// seconds at most; grenades fall, bounce off terrain lines and burst when their fuse runs
// out. Each list belongs to its shooter (player or enemy); every item owns its model copy.
// The updates run once per step of play, each timer counting the step's game time.
#include "bullet.h"

#include "effects.h"
#include "map.h"
#include "particle.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <cstdlib>

SHAPE_COPY *grenade_explosion;

namespace {

constexpr int BULLET_SPEED = 10000;  // thousandths of a pixel per step
constexpr int GRENADE_SPEED = 6000;
constexpr int GRENADE_GRAVITY = 256;  // added to vel_y every step
constexpr int BULLET_LIFE = 2000;     // milliseconds
constexpr int SHOT_DAMAGE = 20;       // an enemy's shot on the player
constexpr int BLAST_DAMAGE = 70;      // a blast on anyone
constexpr int PLAYER_SHOT_DAMAGE = 10;
constexpr int VIEW_W = 800000;  // the view's width, thousandths of a pixel

int velocity_x(int angle, int speed) {
    return (kl_util_sin(angle + 900) * speed) >> 16;
}

int velocity_y(int angle, int speed) {
    return (kl_util_sin(angle) * speed) >> 16;
}

void bullet_release(BULLET_LIST *b) {
    shape_copy_free(b->copy);
    std::free(b);
}

void grenade_release(GRENADE_LIST *g) {
    shape_copy_free(g->copy);
    std::free(g);
}

// Releases *link and everything after it; *link becomes null.
template <typename ITEM, typename RELEASE>
void list_cut(ITEM **link, RELEASE release) {
    ITEM *item = *link;
    *link = nullptr;
    while (item) {
        ITEM *next = item->next;
        release(item);
        item = next;
    }
}

// Whether a shape placed at (x, y) touches the player's figure.
bool touches_player(const SHOT_TARGETS &t, SHAPE_COPY *copy, int x, int y) {
    if (!t.player || !copy)
        return false;
    return shape_copy_collides(copy, x, y, t.player, t.player_x, t.player_y) != 0;
}

bool hits_enemy(const SHOT_TARGETS &t, SHAPE_COPY *copy, int x, int y, int damage) {
    return t.enemy_hit && copy && t.enemy_hit(copy, x, y, damage);
}

// Only the first enemy the blast reaches is hurt, and it scores for the player whoever threw.
void grenade_burst(const SHOT_TARGETS &t, GRENADE_LIST *g) {
    kl_sound_play(sound.explosion, 0, 127, 127, 0);
    PARTICLE *red =
        particle_emitter_new(200, 1000, 1, 3000, 255, 0, 0, PARTICLE_TYPE_PULSE, g->x / 1000, g->y / 1000, 50, 0, 3600);
    PARTICLE *yellow = particle_emitter_new(200, 1000, 1, 3000, 255, 255, 0, PARTICLE_TYPE_PULSE, g->x / 1000,
                                            g->y / 1000, 50, 0, 3600);
    // The vector look's blast fades as it ages, behind a ring of its own; the classic one's
    // points stay bright to their end.
    if (!look_classic) {
        particle_emitter_fade(red);
        particle_emitter_fade(yellow);
    }
    effects_blast(g->x, g->y);
    if (hits_enemy(t, grenade_explosion, g->x, g->y, BLAST_DAMAGE))
        score += 1000;
}

void grenade_bounce(GRENADE_LIST *g) {
    if (!g->copy)
        return;
    switch (map_collide_dir(g->copy->coord, g->copy->lines, g->x / 1000, g->y / 1000, -g->vel_x)) {
    case MAP_SLOPE_NONE:
        g->vel_y = -g->vel_y;
        break;
    case MAP_SLOPE_UP:
    case MAP_SLOPE_DOWN:
        g->vel_x = -g->vel_x;
        g->vel_y = -g->vel_y;
        break;
    case MAP_SLOPE_VERTICAL:
        g->vel_x = -g->vel_x;
        break;
    default:
        break;
    }
}

}  // namespace

BULLET_LIST *bullet_add(BULLET_LIST *list, int x, int y, int angle, SHAPE *bullet, BULLET_OWNER owner) {
    auto *b = static_cast<BULLET_LIST *>(std::malloc(sizeof(BULLET_LIST)));
    if (!b)
        return list;
    b->vel_x = velocity_x(angle, BULLET_SPEED);
    b->vel_y = velocity_y(angle, BULLET_SPEED);
    b->x = 1000 * x;
    b->y = 1000 * y;
    b->life = 0;
    b->copy = shape_copy_copy(bullet);
    b->owner = owner;
    b->next = list;
    return b;
}

GRENADE_LIST *grenade_add(GRENADE_LIST *list, int x, int y, int angle, int time, SHAPE *grenade) {
    auto *g = static_cast<GRENADE_LIST *>(std::malloc(sizeof(GRENADE_LIST)));
    if (!g)
        return list;
    g->vel_x = velocity_x(angle, GRENADE_SPEED);
    g->vel_y = velocity_y(angle, GRENADE_SPEED);
    g->x = 1000 * x;
    g->y = 1000 * y;
    g->life = time;
    g->copy = shape_copy_copy(grenade);
    g->next = list;
    return g;
}

void bullet_remove(BULLET_LIST **list, BULLET_LIST *remove) {
    for (BULLET_LIST **link = list; *link; link = &(*link)->next) {
        if (*link == remove) {
            *link = remove->next;
            bullet_release(remove);
            return;
        }
    }
}

void grenade_remove(GRENADE_LIST **list, GRENADE_LIST *remove) {
    for (GRENADE_LIST **link = list; *link; link = &(*link)->next) {
        if (*link == remove) {
            *link = remove->next;
            grenade_release(remove);
            return;
        }
    }
}

void bullet_list_free(BULLET_LIST **list) {
    list_cut(list, bullet_release);
}

void grenade_list_free(GRENADE_LIST **list) {
    list_cut(list, grenade_release);
}

int bullet_loop(BULLET_LIST **list_p, const SHOT_TARGETS &targets) {
    BULLET_LIST **link = list_p;
    while (BULLET_LIST *b = *link) {
        b->x += b->vel_x;
        b->y += b->vel_y;
        b->life += GAME_STEP;
        if (b->life >= BULLET_LIFE || b->x < 3000 || b->x > camera_x + VIEW_W) {
            *link = b->next;
            bullet_release(b);
            continue;
        }
        // Only the player's shots hit enemies; only the enemies' shots hit the player.
        if (b->owner == BULLET_OWNER_PLAYER) {
            if (hits_enemy(targets, b->copy, b->x, b->y, PLAYER_SHOT_DAMAGE)) {
                score += 100;
                *link = b->next;
                bullet_release(b);
                continue;
            }
        } else if (touches_player(targets, b->copy, b->x, b->y)) {
            // The shot and every later one of its list go, and the list rests until the
            // next step: a volley that reaches the player hurts him once.
            list_cut(link, bullet_release);
            return SHOT_DAMAGE;
        }
        link = &b->next;
    }
    return 0;
}

void bullet_render(const BULLET_LIST *list) {
    for (const BULLET_LIST *b = list; b; b = b->next) {
        look_tint(b->owner == BULLET_OWNER_PLAYER ? LOOK_PLAYER_SHOT : LOOK_ENEMY_SHOT);
        kl_render_offset(camera_x / 1000 - b->x / 1000, -(b->y / 1000));
        shape_copy_render(b->copy);
    }
    kl_render_offset(0, 0);
    look_tint_reset();
}

int grenade_loop(GRENADE_LIST **list_p, const SHOT_TARGETS &targets) {
    GRENADE_LIST **link = list_p;
    while (GRENADE_LIST *g = *link) {
        g->x += g->vel_x;
        g->y += g->vel_y;
        g->vel_y += GRENADE_GRAVITY;
        g->life -= GAME_STEP;
        if (g->x < 6000) {
            *link = g->next;
            grenade_release(g);
            continue;
        }
        if (g->life > 0) {
            grenade_bounce(g);
            link = &g->next;
            continue;
        }
        grenade_burst(targets, g);
        if (touches_player(targets, grenade_explosion, g->x, g->y)) {
            // As with shots: the grenade and every later one go, and the list rests.
            list_cut(link, grenade_release);
            return BLAST_DAMAGE;
        }
        *link = g->next;
        grenade_release(g);
    }
    return 0;
}

void grenade_render(const GRENADE_LIST *list, LOOK_ROLE role) {
    look_tint(role);
    for (const GRENADE_LIST *g = list; g; g = g->next) {
        kl_render_offset(camera_x / 1000 - g->x / 1000, -(g->y / 1000));
        shape_copy_render(g->copy);
    }
    kl_render_offset(0, 0);
    look_tint_reset();
}
