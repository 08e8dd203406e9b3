// player: the figure the keys move. One update per play frame after the camera and the
// enemies (walking, aiming, shooting, grenades, jumping, terrain, death, the boss's flame,
// power-ups, the score); drawing places the figure, the gun and a held grenade, and in play
// moves the player's own shots and grenades and draws the status bar.
#include "player.h"

#include "bullet.h"
#include "game.h"
#include "map.h"
#include "particle.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <cstdio>
#include <cstdlib>

PLAYER *player;

namespace {

constexpr int WALK_ACCEL = 300;          // pixels per second squared
constexpr int WALK_MAX = 200000;         // thousandths of a pixel per second
constexpr int JUMP_SPEED = 5000000;
constexpr int GRAVITY = 1024;            // pixels per second squared
constexpr int FALL_MAX = 500000;
constexpr int EDGE = 32000;              // the figure keeps 32 pixels from the left edges
constexpr int GRENADE_HOLD_MAX = 1000;   // milliseconds: the fuse starts at the press
constexpr int SCREEN_H = 480;

int grenade_time;  // tick of the grenade press with grenades in stock; 0: none held

int clamp_abs(int v, int limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

// Releases everything the player owns and the record; no change of game state.
void player_release() {
    PLAYER *p = player;
    player = nullptr;
    bullet_list_free(&p->bullet);
    grenade_list_free(&p->grenade);
    shape_copy_free(p->gun);
    shape_copy_free(p->grenade_shape);
    kl_render_rect_free(p->healthbar);
    kl_text_surface_free(p->scoretext);
    kl_text_surface_free(p->grenadestext);
    std::free(p);
}

void shoot(PLAYER *p) {
    int mx = p->x / 1000 + 28, my = p->y / 1000 + p->gun_angle / 20;
    p->bullet = bullet_add(p->bullet, mx, my, p->gun_angle, model.bullet, BULLET_OWNER_PLAYER);
    kl_sound_play(sound.shoot, 0, 127, 127, 0);
    particle_emitter_new(30, 100, 8000, 10000, 255, 0, 0, PARTICLE_TYPE_PULSE, mx, my, 0, p->gun_angle - 100, p->gun_angle + 100);
    particle_emitter_new(30, 100, 8000, 10000, 255, 255, 0, PARTICLE_TYPE_PULSE, mx, my, 0, p->gun_angle - 100, p->gun_angle + 100);
}

// The grenade button: a press with grenades in stock starts the fuse; letting go, or a
// full second held, throws with what is left of it.
void grenade_button(PLAYER *p, bool down, bool was_down) {
    if (down && !was_down && p->grenades > 0)
        grenade_time = static_cast<int>(kl_time_get());
    if (grenade_time == 0)
        return;
    unsigned held = kl_time_get() - static_cast<unsigned>(grenade_time);
    if ((was_down && !down) || held >= GRENADE_HOLD_MAX) {
        if (p->grenades > 0) {
            int fuse = GRENADE_HOLD_MAX - static_cast<int>(held);
            p->grenade = grenade_add(p->grenade, p->x / 1000 + 28, p->y / 1000 + p->gun_angle / 20, p->gun_angle, fuse, model.grenade);
            p->grenades -= 1;
        }
        grenade_time = 0;
    }
}

void walk(PLAYER *p, const KELVO_KEYS *keys, int ft) {
    int a = WALK_ACCEL * ft;
    if (keys->left)
        p->vel_x -= a;
    else if (keys->right)
        p->vel_x += a;
    else if (p->vel_x != 0) {
        if (std::abs(p->vel_x) < a)
            p->vel_x = 0;
        else
            p->vel_x += p->vel_x > 0 ? -a : a;
    }
    p->vel_x = clamp_abs(p->vel_x, WALK_MAX);
}

void jump_and_fall(PLAYER *p, const KELVO_KEYS *keys, int ft) {
    if (keys->l && p->vel_y == 0) {
        KELVO_KEYS mask{};
        mask.l = 1;
        kl_keys_set(mask);
        p->vel_y -= JUMP_SPEED;
    }
    p->vel_y += GRAVITY * ft;
    p->vel_y = clamp_abs(p->vel_y, FALL_MAX);
}

// Sideways movement against the terrain the figure touches in its direction.
void move_sideways(PLAYER *p, SHAPE_COPY *figure, int ft) {
    int r = figure ? map_collide_dir(figure->coord, figure->lines, p->x / 1000, p->y / 1000, p->vel_x) : -1;
    switch (r) {
    case MAP_SLOPE_UP:
        p->x += p->vel_x * ft / 1000;
        p->y -= std::abs(p->vel_x) * ft / 1000;
        break;
    case MAP_SLOPE_VERTICAL:
        p->x -= p->vel_x / 200;
        p->vel_x = -p->vel_x;
        p->y += 2000;
        break;
    case MAP_SLOPE_NONE:
    case MAP_SLOPE_DOWN:
        p->y -= 50;
        p->x += p->vel_x * ft / 1000;
        break;
    default:
        p->x += p->vel_x * ft / 1000;
        break;
    }
    if (p->x < EDGE)
        p->x = EDGE;
}

// Standing on a line stops the fall; moving upwards passes through lines.
void move_vertically(PLAYER *p, SHAPE_COPY *figure, int ft) {
    bool contact = figure && map_collide(figure->coord, figure->lines, p->x / 1000, p->y / 1000);
    if (contact && p->vel_y >= 0)
        p->vel_y = 0;
    else
        p->y += p->vel_y * ft / 1000;
}

// The boss's flame burns a player far enough into the view while more than a second of
// the shower remains. False when it killed the player.
bool boss_flame(PLAYER *p) {
    if (boss_shooting == 0 || p->x - camera_x <= 300000)
        return true;
    if (boss_shooting - static_cast<int>(kl_time_get()) <= 1000)
        return true;
    p->health -= 1;
    if (p->health < 0) {
        player_kill();
        return false;
    }
    return true;
}

}  // namespace

int player_spawn(int x, int y, SHAPE_SPRITE *shape, SHAPE *gun, SHAPE *grenade) {
    if (player)
        player_release();
    auto *p = static_cast<PLAYER *>(std::malloc(sizeof(PLAYER)));
    if (!p) {
        std::fprintf(stderr, "Unable to alloc memory for player\n");
        return 0;
    }
    p->shape = shape;
    p->gun = shape_copy_copy(gun);
    p->grenade_shape = shape_copy_copy(grenade);
    p->x = 1000 * x;
    p->y = 1000 * y;
    p->vel_x = p->vel_y = 0;
    p->health = 100;
    p->grenades = 3;
    p->gun_angle = 0;
    p->bullet = nullptr;
    p->grenade = nullptr;
    grenade_time = 0;
    p->healthbar = kl_render_rect_new(1);
    p->scoretext = kl_text_surface_new(font.vectroid, 32, 400, 400, 0);
    p->grenadestext = kl_text_surface_new(font.vectroid, 32, 400, 400, 32);
    player = p;
    return 1;
}

int player_loop(KELVO_KEYS *keys) {
    static bool shoot_key, grenade_key;  // buttons a and b at the previous update
    PLAYER *p = player;
    if (!p)
        return 0;
    int ft = game_frame_time();
    SHAPE_COPY *figure = p->shape ? shapesprite_get_current_shape(p->shape) : nullptr;

    p->gun_angle = keys->up ? -200 : keys->down ? 200 : 0;
    if (keys->a && !shoot_key)
        shoot(p);
    grenade_button(p, keys->b, grenade_key);
    shoot_key = keys->a;
    grenade_key = keys->b;

    walk(p, keys, ft);
    jump_and_fall(p, keys, ft);
    move_sideways(p, figure, ft);
    move_vertically(p, figure, ft);

    if (p->y / 1000 >= SCREEN_H || (figure && map_enemy_collide(figure, p->x, p->y))) {
        player_kill();
        return -1;
    }
    if (p->x < camera_x + EDGE)
        p->x = camera_x + EDGE;
    if (p->vel_x != 0 && p->shape)
        shapesprite_animate(p->shape);
    if (!boss_flame(p))
        return 1;
    map_check_powerup(p->x / 1000, p->y / 1000);
    score += 1;
    return 1;
}

void player_render() {
    PLAYER *p = player;
    if (!p)
        return;
    int sx = p->x / 1000, sy = p->y / 1000, cx = camera_x / 1000;
    if (p->shape)
        shapesprite_render(p->shape, sx - cx, sy);
    kl_render_offset(cx - sx - 4, 6 - sy);
    shape_copy_rotate(p->gun, p->gun_angle);
    shape_copy_render(p->gun);
    kl_render_offset(cx - sx - 16, -(sy + p->gun_angle / 20));
    if (grenade_time != 0) {
        kl_render_tint(0, 255, 0, 255);
        shape_copy_render(p->grenade_shape);
        kl_render_tint(255, 255, 255, 255);
    }
    kl_render_offset(0, 0);
    if (gamestate_current() != GAMESTATE_GAME)
        return;
    bullet_loop(&p->bullet);
    grenade_loop(&p->grenade);  // its blast may kill the player: p is not used after it
    if (player)
        player_draw_stat();
}

void player_draw_stat() {
    PLAYER *p = player;
    if (!p)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "Score: %.8i\n", score);
    kl_text_surface_reset(p->scoretext);
    kl_text_surface_string_append(p->scoretext, line);
    std::snprintf(line, sizeof line, "Grenades: %.2i", p->grenades);
    kl_text_surface_reset(p->grenadestext);
    kl_text_surface_string_append(p->grenadestext, line);

    kl_render_rect_move(p->healthbar, 0, 0, 0, 2 * p->health, 24);
    int q = 255 * p->health / 100;
    kl_render_tint(static_cast<unsigned char>(255 - q), static_cast<unsigned char>(q), 0, 255);
    kl_render_offset(0, 0);
    kl_render_rect_draw(p->healthbar, 1);
    kl_render_tint(255, 255, 255, 255);
    kl_text_surface_draw(p->scoretext);
    kl_text_surface_draw(p->grenadestext);
}

void player_hurt(int damage) {
    if (!player)
        return;
    player->health -= damage;
    if (player->health <= 0) {
        kl_menu_selection_wait(highscore.name);
        player_kill();
    }
}

void player_kill() {
    if (!player)
        return;
    player_release();
    gamestate(GAMESTATE_GAMEOVER);
}
