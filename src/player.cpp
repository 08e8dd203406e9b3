// player: the figure the keys move. One update per step of play after the camera and the
// enemies (walking, aiming, shooting, grenades, jumping, terrain, the view's edges, death,
// the boss's flame, power-ups, the score), and one step of his own shots and grenades after
// the enemies' ones; drawing places the figure, the gun, a held grenade, his shots in
// flight and the status bar. Deaths and hurts come back as results; the game ends play.
#include "player.h"

#include "bullet.h"
#include "effects.h"
#include "enemy.h"
#include "look.h"
#include "map.h"
#include "particle.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"
#include "strokefont.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

PLAYER *player;

namespace {

constexpr int WALK_ACCEL = 300;   // pixels per second squared
constexpr int WALK_MAX = 200000;  // thousandths of a pixel per second
constexpr int JUMP_SPEED = 5000000;
constexpr int GRAVITY = 1024;  // pixels per second squared
constexpr int FALL_MAX = 500000;
constexpr int EDGE = 32000;             // the figure keeps 32 pixels from the view's edges
constexpr int GRENADE_HOLD_MAX = 1000;  // milliseconds: the fuse starts at the press
constexpr int SCREEN_H = 480;
constexpr int HEALTH_BAR_W = 200, HEALTH_BAR_H = 24;  // pixels, at full health
// The two status lines: TrueType lines 32 pixels apart from (400, 0); the stroke font's
// capitals sit inside those lines.
constexpr int HUD_X = 400, HUD_LINE = 32, HUD_STROKE_Y = 6, HUD_STROKE_HEIGHT = 20;
constexpr unsigned int HUD_CHARS = 24;

int grenade_held = -1;  // game ms the grenade button has been held with one in hand; -1: none

int clamp_abs(int v, int limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

// Releases everything the player owns and the record.
void player_release() {
    PLAYER *p = player;
    player = nullptr;
    bullet_list_free(&p->bullet);
    grenade_list_free(&p->grenade);
    shape_copy_free(p->gun);
    shape_copy_free(p->grenade_shape);
    kl_render_rect_free(p->healthbar);
    kl_render_line_free(p->healthframe);
    kl_text_surface_free(p->scoretext);
    kl_text_surface_free(p->grenadestext);
    stroke_text_free(p->scorestroke);
    stroke_text_free(p->grenadesstroke);
    std::free(p);
}

void shoot(PLAYER *p) {
    int mx = p->x / 1000 + 28, my = p->y / 1000 + p->gun_angle / 20;
    p->bullet = bullet_add(p->bullet, mx, my, p->gun_angle, model.bullet, BULLET_OWNER_PLAYER);
    kl_sound_play(sound.shoot, 0, 127, 127, 0);
    particle_emitter_new(30, 100, 8000, 10000, 255, 0, 0, PARTICLE_TYPE_PULSE, mx, my, 0, p->gun_angle - 100,
                         p->gun_angle + 100);
    particle_emitter_new(30, 100, 8000, 10000, 255, 255, 0, PARTICLE_TYPE_PULSE, mx, my, 0, p->gun_angle - 100,
                         p->gun_angle + 100);
}

// The grenade button: a press with grenades in stock starts the fuse; letting go, or a
// full second held, throws with what is left of it. The hold counts game time.
void grenade_button(PLAYER *p, bool down, bool was_down) {
    if (grenade_held >= 0)
        grenade_held += GAME_STEP;
    else if (down && !was_down && p->grenades > 0)
        grenade_held = 0;
    if (grenade_held < 0 || !((was_down && !down) || grenade_held >= GRENADE_HOLD_MAX))
        return;
    if (p->grenades > 0) {
        int fuse = GRENADE_HOLD_MAX - grenade_held;
        p->grenade = grenade_add(p->grenade, p->x / 1000 + 28, p->y / 1000 + p->gun_angle / 20, p->gun_angle, fuse,
                                 model.grenade);
        p->grenades -= 1;
    }
    grenade_held = -1;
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

// The jump button is masked once used: it jumps again only after being let go, also in
// the later steps of this frame, which read the same copy of the buttons.
void jump_and_fall(PLAYER *p, KELVO_KEYS *keys, int ft) {
    if (keys->l && p->vel_y == 0) {
        KELVO_KEYS mask{};
        mask.l = 1;
        kl_keys_set(mask);
        keys->l = 0;
        p->vel_y -= JUMP_SPEED;
        kl_sound_play(sound.jump, 0, 127, 127, 0);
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
        p->x = EDGE;  // the level's left end
}

// The view's left edge carries the player along the terrain as walking would: up a slope,
// along the ground. Walls are jumped, never climbed, so a wall ahead that he would be
// carried into crushes him. False when it did.
bool edge_push(PLAYER *p, SHAPE_COPY *figure) {
    int push = camera_x + EDGE - p->x;
    if (push <= 0)
        return true;
    int py = p->y / 1000;
    if (figure && map_wall_ahead(figure->coord, figure->lines, (p->x + push) / 1000, py))
        return false;
    // Level ground and slopes down need nothing more: the figure's own step has already
    // lifted it off a line it stands on, and gravity brings it down a falling one.
    if (figure && map_collide_dir(figure->coord, figure->lines, p->x / 1000, py, push) == MAP_SLOPE_UP)
        p->y -= push;
    p->x += push;
    return true;
}

// Where the view stops at the level's end, its right edge holds the player back.
void right_edge(PLAYER *p) {
    int limit = camera_x + MAP_VIEW_W - EDGE;
    if (p->x <= limit)
        return;
    p->x = limit;
    if (p->vel_x > 0)
        p->vel_x = 0;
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
// the shower remains. False when it killed the player: the flame kills only below 0.
bool boss_flame(PLAYER *p) {
    if (boss_shooting == 0 || p->x - camera_x <= 300000)
        return true;
    if (boss_shooting - static_cast<int>(kl_time_get()) <= 1000)
        return true;
    p->health -= 1;
    return p->health >= 0;
}

}  // namespace

int player_spawn(int x, int y, SHAPE_SPRITE *shape, SHAPE *gun, SHAPE *grenade) {
    if (player)
        player_release();
    if (!shapesprite_get_current_shape(shape)) {
        std::fprintf(stderr, "No player figure (models \"player\" and \"walk\") to play with\n");
        return 0;
    }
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
    grenade_held = -1;
    p->healthbar = kl_render_rect_new(1);
    p->healthframe = kl_render_line_new(4, 1);
    kl_render_line_move(p->healthframe, 0, 0, 0, HEALTH_BAR_W, 0);
    kl_render_line_move(p->healthframe, 1, HEALTH_BAR_W, 0, HEALTH_BAR_W, HEALTH_BAR_H);
    kl_render_line_move(p->healthframe, 2, HEALTH_BAR_W, HEALTH_BAR_H, 0, HEALTH_BAR_H);
    kl_render_line_move(p->healthframe, 3, 0, HEALTH_BAR_H, 0, 0);
    p->scoretext = kl_text_surface_new(font.vectroid, 32, 400, 400, 0);
    p->grenadestext = kl_text_surface_new(font.vectroid, 32, 400, 400, 32);
    p->scorestroke = stroke_text_new(HUD_CHARS);
    p->grenadesstroke = stroke_text_new(HUD_CHARS);
    p->score_shown = p->grenades_shown = -1;
    player = p;
    return 1;
}

int player_loop(KELVO_KEYS *keys) {
    static bool shoot_key, grenade_key;  // buttons a and b at the previous step
    PLAYER *p = player;
    if (!p)
        return 0;
    const int ft = GAME_STEP;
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

    if (p->y / 1000 >= SCREEN_H || (figure && enemy_collide(figure, p->x, p->y)))
        return -1;
    if (!edge_push(p, figure))
        return -1;
    right_edge(p);
    if (!boss_flame(p))
        return -1;
    player_pick_up(map_check_powerup(p->x / 1000, p->y / 1000));
    score += 1;
    return 1;
}

SHOT_TARGETS player_shot_targets() {
    SHOT_TARGETS t{nullptr, 0, 0, enemy_strike};
    if (player && player->shape) {
        t.player = shapesprite_get_current_shape(player->shape);
        t.player_x = player->x;
        t.player_y = player->y;
    }
    return t;
}

int player_shots_loop() {
    if (!player)
        return 0;
    SHOT_TARGETS targets = player_shot_targets();
    int damage = bullet_loop(&player->bullet, targets);  // his own shots never hurt him
    return damage + grenade_loop(&player->grenade, targets);
}

void player_pick_up(MAP_PICKUP taken) {
    if (!player)
        return;
    for (int i = 0; i < taken.hp; i++)
        player->health = std::min(player->health + 50, 100);
    player->grenades += 2 * taken.grenades;
}

void player_animate() {
    if (player && player->vel_x != 0 && player->shape)
        shapesprite_animate(player->shape);
}

void player_render(bool in_play) {
    PLAYER *p = player;
    if (!p)
        return;
    int sx = p->x / 1000, sy = p->y / 1000, cx = camera_x / 1000;
    look_tint(effects_hurt_left() > 0 ? LOOK_HURT : LOOK_PLAYER);
    if (p->shape)
        shapesprite_render(p->shape, sx - cx, sy);
    kl_render_offset(cx - sx - 4, 6 - sy);
    shape_copy_rotate(p->gun, p->gun_angle);
    shape_copy_render(p->gun);
    kl_render_offset(cx - sx - 16, -(sy + p->gun_angle / 20));
    if (grenade_held >= 0) {
        look_tint(LOOK_GRENADE);
        shape_copy_render(p->grenade_shape);
    }
    look_tint_reset();
    kl_render_offset(0, 0);
    if (!in_play)
        return;
    bullet_render(p->bullet);
    grenade_render(p->grenade, LOOK_GRENADE);
}

void player_draw_stat() {
    PLAYER *p = player;
    if (!p)
        return;
    // The texts are laid out again only when what they say changes.
    char line[64];
    if (score != p->score_shown) {
        std::snprintf(line, sizeof line, "Score: %.8i\n", score);
        kl_text_surface_reset(p->scoretext);
        kl_text_surface_string_append(p->scoretext, line);
        stroke_text_set(p->scorestroke, line, HUD_X, HUD_STROKE_Y, HUD_STROKE_HEIGHT);
        p->score_shown = score;
    }
    if (p->grenades != p->grenades_shown) {
        std::snprintf(line, sizeof line, "Grenades: %.2i", p->grenades);
        kl_text_surface_reset(p->grenadestext);
        kl_text_surface_string_append(p->grenadestext, line);
        stroke_text_set(p->grenadesstroke, line, HUD_X, HUD_STROKE_Y + HUD_LINE, HUD_STROKE_HEIGHT);
        p->grenades_shown = p->grenades;
    }

    kl_render_rect_move(p->healthbar, 0, 0, 0, 2 * p->health, HEALTH_BAR_H);
    int q = 255 * p->health / 100;
    const auto red = static_cast<unsigned char>(255 - q), green = static_cast<unsigned char>(q);
    kl_render_offset(0, 0);
    if (look_classic) {
        kl_render_tint(red, green, 0, 255);
        kl_render_rect_draw(p->healthbar, 1);
    } else {
        // An outline of the whole bar in the lines' style, the health inside it filled a little
        // darker than the outline.
        kl_render_tint(red, green, 0, 208);
        kl_render_rect_draw(p->healthbar, 1);
        kl_render_tint(red, green, 0, 255);
        kl_render_line_draw(p->healthframe, -1);
    }
    kl_render_tint(255, 255, 255, 255);
    // The stroke font when the look has it and it was loaded; TrueType otherwise.
    if (!look_classic && stroke_font_glyph('0')) {
        stroke_text_draw(p->scorestroke);
        stroke_text_draw(p->grenadesstroke);
    } else {
        kl_text_surface_draw(p->scoretext);
        kl_text_surface_draw(p->grenadestext);
    }
}

int player_hurt(int damage) {
    if (!player || damage <= 0)
        return 0;
    player->health -= damage;
    effects_player_hurt();
    return player->health <= 0 ? 1 : 0;
}

void player_remove() {
    if (player)
        player_release();
}
