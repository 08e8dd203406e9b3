// game: loads every model and sound once (the models and the sprite live for the whole
// process), starts the music, and runs one play frame: pause test, camera and enemies, the
// player, the end of the boss's flame shower; then drawing, during which the enemies'
// shots and grenades move first, then the player's, then the particles.
#include "game.h"

#include "enemy.h"
#include "map.h"
#include "particle.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <cstdio>

GAME_MODEL model;
GAME_SOUND sound;
int score;
SHAPE_COPY *flamethrower;

namespace {

// A model the game needs but the table lacks is named on standard error; its field stays
// null and whatever uses it draws and collides as nothing.
SHAPE *load_model(const char *name) {
    SHAPE *shape = shape_load(name);
    if (!shape)
        std::fprintf(stderr, "Model %s missing from the model table\n", name);
    return shape;
}

void *load_effect(const char *name) {
    return kl_sound_streamed_load(name, 0, 2);
}

}  // namespace

void game_init() {
    if (!shape_init("models.stz"))
        std::fprintf(stderr, "Unable to open the model table models.stz\n");
    model.player = shapesprite_new("player walk", 2);
    model.gun = load_model("gun");
    model.bullet = load_model("bullet");
    model.grenade = load_model("grenade");
    model.enemy[ENEMY_TYPE_NORMAL] = load_model("enemy_left");
    model.enemy[ENEMY_TYPE_GUNMAN] = load_model("enemy_gunner");
    model.enemy[ENEMY_TYPE_GRENADIER] = load_model("enemy_grenadier");
    model.enemy[ENEMY_TYPE_BOSS] = load_model("tank");
    model.enemy_right = load_model("enemy_right");
    model.explosion = load_model("explosion");
    model.flamethrower = load_model("flamethrower");
    model.powerup[POWERUP_HP] = load_model("powerup_hp");
    model.powerup[POWERUP_GRENADES] = load_model("powerup_grenades");

    sound.explosion = load_effect("explosion.ogg");
    sound.jump = load_effect("jump.ogg");
    sound.shoot = load_effect("shoot.ogg");
    sound.enemy_kill = load_effect("enemy_kill.ogg");
    sound.powerup = load_effect("powerup.ogg");
    sound.powerup_small = load_effect("powerup_small.ogg");
    sound.music = kl_sound_tracked_load("music.mod", 1, 1);
    if (sound.music)
        kl_sound_play(sound.music, 0, 96, 96, 0);

    grenade_explosion = shape_copy_copy(model.explosion);
    flamethrower = shape_copy_copy(model.flamethrower);
}

void game_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->start || keys->select)
        gamestate(GAMESTATE_PAUSE);  // the rest of this frame's update still runs
    map_loop();
    player_loop(keys);
    if (boss_shooting != 0 && kl_time_get() > static_cast<unsigned>(boss_shooting)) {
        boss_shooting = 0;
        for (PARTICLE *emitter : boss_emitter)
            if (emitter)
                particle_emitter_stop(emitter);
    }
}

void game_render() {
    map_render();
    player_render();
    if (gamestate_current() == GAMESTATE_GAME)
        particle_emitter_loop();
}

int game_frame_time() {
    int ft = kl_last_frame_time();
    return ft > GAME_FRAME_TIME_MAX ? GAME_FRAME_TIME_MAX : ft;
}
