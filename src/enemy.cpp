// enemy: the behaviour and drawing of one enemy. Walkers patrol between turn markers,
// gunmen and grenadiers fire at random moments, the boss tank fires shots and now and then
// a four-second flame shower. Enemies more than 1000 pixels right of the view wait. One
// call of enemy_move is one step of play; the random draws come from the standard
// generator, in the order the rules make them. The list holds a game's enemies from the
// level's build until play ends; nothing inside a step ends play, so no record goes while
// the list is walked.
#include "enemy.h"

#include "effects.h"
#include "look.h"
#include "map.h"
#include "particle.h"
#include "quorvane.h"
#include "shapeloader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int boss_shooting;
PARTICLE *boss_emitter[2];

namespace {

ENEMY *enemies[MAP_ENEMIES];
unsigned int enemies_n;

constexpr int BOSS_HEALTH = 600;
constexpr unsigned TURN_MARKER = 0x40;
constexpr int WAKE_DISTANCE = 1000000;  // thousandths of a pixel right of the view's left edge
constexpr int SHOWER_TIME = 4000;       // milliseconds
constexpr int HIT_FLASH = 120;          // milliseconds

int R(int n) {
    return std::rand() % n;
}

void walker_move(ENEMY *e) {
    int &dir = e->weapon.normal.dir;
    if (map_get_tile(e->x / 1000 + 8 - 16 * dir, (e->y + 48) / 1000, 0) == TURN_MARKER) {
        dir = 1 - dir;
        e->x += 16000 - 32000 * dir;
    }
    e->x += 1000 - 2000 * dir;
}

void gunman_move(ENEMY *e) {
    if (R(100) == 0)
        e->weapon.bullet =
            bullet_add(e->weapon.bullet, e->x / 1000 - 8, e->y / 1000, R(200) + 1700, model.bullet, BULLET_OWNER_ENEMY);
}

void grenadier_move(ENEMY *e) {
    if (R(100) == 0) {
        int fuse = R(1500) + 500;
        int angle = R(300) + 1800;
        e->weapon.grenade = grenade_add(e->weapon.grenade, e->x / 1000 - 8, e->y / 1000, angle, fuse, model.grenade);
    }
}

// A shower left running by an earlier game stops, and its emitters are no longer the boss's:
// the new game frees them with the rest of the last game's.
void shower_reset() {
    if (boss_shooting) {
        for (PARTICLE *e : boss_emitter)
            if (e)
                particle_emitter_stop(e);
    }
    boss_emitter[0] = boss_emitter[1] = nullptr;
    boss_shooting = 0;
}

ENEMY *spawn_placed(const MAP_PLACEMENT &p) {
    if (p.type > ENEMY_TYPE_BOSS)
        return nullptr;
    auto type = static_cast<ENEMY_TYPE>(p.type);
    ENEMY *e = enemy_spawn(p.x, p.y, type, model.enemy[p.type]);
    if (!e)
        return nullptr;
    if (type == ENEMY_TYPE_NORMAL)
        e->weapon.normal.right = model.enemy_right ? shape_copy_copy(model.enemy_right) : nullptr;
    if (type == ENEMY_TYPE_BOSS)
        e->health = BOSS_HEALTH;
    return e;
}

void boss_move(ENEMY *e) {
    // The draw is made every frame, also while a shower runs.
    if (R(400) == 0 && boss_shooting == 0) {
        boss_shooting = static_cast<int>(kl_time_get()) + SHOWER_TIME;
        int mx = e->x / 1000 - 128, my = e->y / 1000 - 30;
        boss_emitter[0] =
            particle_emitter_new(700, 300, 1, 20000, 255, 0, 0, PARTICLE_TYPE_RADIAL_SHOWER, mx, my, 0, 1700, 1900);
        boss_emitter[1] =
            particle_emitter_new(700, 300, 1, 20000, 255, 255, 0, PARTICLE_TYPE_RADIAL_SHOWER, mx, my, 0, 1700, 1900);
    }
    if (R(50) == 0)
        e->weapon.bullet = bullet_add(e->weapon.bullet, e->x / 1000 - 128, e->y / 1000 - 10, R(200) + 1700,
                                      model.bullet, BULLET_OWNER_ENEMY);
}

}  // namespace

ENEMY *enemy_spawn(int x, int y, ENEMY_TYPE type, SHAPE *shape) {
    auto *e = static_cast<ENEMY *>(std::calloc(1, sizeof(ENEMY)));
    if (!e)
        return nullptr;
    e->shape = shape_copy_copy(shape);
    e->x = 1000 * x;
    e->y = 1000 * y;
    e->type = type;
    e->health = 100;
    return e;
}

int enemy_move(ENEMY *enemy) {
    if (enemy->health <= 0)
        return enemy->type == ENEMY_TYPE_BOSS ? 1 : 0;
    if (enemy->x > camera_x + WAKE_DISTANCE)
        return 0;
    switch (enemy->type) {
    case ENEMY_TYPE_NORMAL:
        walker_move(enemy);
        break;
    case ENEMY_TYPE_GUNMAN:
        gunman_move(enemy);
        break;
    case ENEMY_TYPE_GRENADIER:
        grenadier_move(enemy);
        break;
    case ENEMY_TYPE_BOSS:
        boss_move(enemy);
        break;
    }
    return 0;
}

// A dead enemy's shots in flight neither move nor hit any more.
int enemy_shots_loop(ENEMY *enemy, const SHOT_TARGETS &targets) {
    if (enemy->health <= 0)
        return 0;
    if (enemy->type == ENEMY_TYPE_GUNMAN || enemy->type == ENEMY_TYPE_BOSS)
        return bullet_loop(&enemy->weapon.bullet, targets);
    if (enemy->type == ENEMY_TYPE_GRENADIER)
        return grenade_loop(&enemy->weapon.grenade, targets);
    return 0;
}

namespace {

// The model it is drawn with: a walker going right has a copy facing that way.
SHAPE_COPY *enemy_drawn(const ENEMY *enemy) {
    if (enemy->type == ENEMY_TYPE_NORMAL && enemy->weapon.normal.dir == 0)
        return enemy->weapon.normal.right;
    return enemy->shape;
}

}  // namespace

void enemy_hurt(ENEMY *enemy, int damage) {
    bool was_alive = enemy->health > 0;
    enemy->health -= damage;
    if (was_alive && enemy->health <= 0) {
        kl_sound_play(sound.enemy_kill, 0, 127, 127, 0);
        effects_shatter(enemy_drawn(enemy), enemy->x, enemy->y, enemy->type == ENEMY_TYPE_BOSS);
    } else if (was_alive) {
        enemy->flash = HIT_FLASH;
    }
}

void enemy_render(ENEMY *enemy, bool in_play) {
    if (enemy->health <= 0)
        return;
    SHAPE_COPY *drawn = enemy_drawn(enemy);
    // Shots in flight are shown only in play; the pause screen shows the scene without them.
    if (in_play) {
        if (enemy->type == ENEMY_TYPE_GUNMAN || enemy->type == ENEMY_TYPE_BOSS)
            bullet_render(enemy->weapon.bullet);
        else if (enemy->type == ENEMY_TYPE_GRENADIER)
            grenade_render(enemy->weapon.grenade, LOOK_ENEMY_GRENADE);
    }
    if (in_play)
        enemy->flash = std::max(0, enemy->flash - kl_last_frame_time());
    look_tint(enemy->flash > 0 ? LOOK_HIT : LOOK_ENEMY);
    kl_render_offset(camera_x / 1000 - enemy->x / 1000, -(enemy->y / 1000));
    shape_copy_render(drawn);
    kl_render_offset(camera_x / 1000, 0);
    look_tint_reset();
}

ENEMY *enemy_free(ENEMY *enemy) {
    if (!enemy)
        return nullptr;
    switch (enemy->type) {
    case ENEMY_TYPE_NORMAL:
        shape_copy_free(enemy->weapon.normal.right);
        break;
    case ENEMY_TYPE_GUNMAN:
    case ENEMY_TYPE_BOSS:
        bullet_list_free(&enemy->weapon.bullet);
        break;
    case ENEMY_TYPE_GRENADIER:
        grenade_list_free(&enemy->weapon.grenade);
        break;
    }
    shape_copy_free(enemy->shape);
    std::free(enemy);
    return nullptr;
}

void enemy_list_spawn() {
    enemy_list_cleanup();
    shower_reset();
    unsigned int failed = 0;
    for (unsigned int i = 0; i < map_placement_count() && enemies_n < MAP_ENEMIES; i++) {
        if (ENEMY *e = spawn_placed(*map_placement(i)))
            enemies[enemies_n++] = e;
        else
            failed++;
    }
    if (failed)
        std::fprintf(stderr, "%u enemies could not be made\n", failed);
}

void enemy_list_cleanup() {
    for (unsigned int i = 0; i < enemies_n; i++)
        enemies[i] = enemy_free(enemies[i]);
    enemies_n = 0;
}

unsigned int enemy_count() {
    return enemies_n;
}

ENEMY *enemy_get(unsigned int i) {
    return i < enemies_n ? enemies[i] : nullptr;
}

bool enemy_list_move() {
    for (unsigned int i = 0; i < enemies_n; i++)
        if (enemy_move(enemies[i]))
            return true;
    return false;
}

void enemy_list_render(bool in_play) {
    for (unsigned int i = 0; i < enemies_n; i++)
        enemy_render(enemies[i], in_play);
}

ENEMY *enemy_collide(SHAPE_COPY *shape, int x, int y) {
    for (unsigned int i = 0; i < enemies_n; i++) {
        ENEMY *e = enemies[i];
        if (e->health > 0 && shape_copy_collides(e->shape, e->x, e->y, shape, x, y))
            return e;
    }
    return nullptr;
}

bool enemy_strike(SHAPE_COPY *shape, int x, int y, int damage) {
    ENEMY *hit = enemy_collide(shape, x, y);
    if (!hit)
        return false;
    effects_hit(x, y);
    enemy_hurt(hit, damage);
    return true;
}
