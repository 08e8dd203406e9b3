// game: loads every model and sound once (the models and the sprite live for the whole
// process), starts the music, and runs one play frame: the pause test, then as many steps
// of play as the frame's real time is worth (camera and enemies, the player, the enemies'
// shots and grenades, the player's, the end of the boss's flame shower); drawing only
// draws. The particles and the walk cycle keep real frame time. A step that sees play end
// marks it, and the frame's handler switches to game over when its frame is done.
#include "game.h"

#include "bullet.h"
#include "effects.h"
#include "enemy.h"
#include "look.h"
#include "map.h"
#include "particle.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <algorithm>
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

int carried;               // real ms not yet run as steps
bool level_frame_pending;  // the next play frame is the first of a new game
bool play_over;            // a step saw the player die or the boss destroyed

constexpr int START_X = 64, START_Y = 128;  // pixels

// A step ends play here and nowhere else.
bool end_play() {
    play_over = true;
    return false;
}

// The enemies' shots and grenades, enemy by enemy; each one's damage is applied before
// the next moves, and a death stops the rest.
bool enemy_shots_step() {
    SHOT_TARGETS targets = player_shot_targets();
    for (unsigned int i = 0; i < enemy_count(); i++)
        if (player_hurt(enemy_shots_loop(enemy_get(i), targets)))
            return false;
    return true;
}

// After the frame: the dead player goes, and play gives way to game over. A pause taken
// earlier in the frame gives way too.
void finish_play() {
    play_over = false;
    player_remove();
    GAMESTATE state = gamestate_current();
    if (state == GAMESTATE_GAME || state == GAMESTATE_PAUSE)
        gamestate(GAMESTATE_GAMEOVER);
}

void shower_expiry() {
    if (boss_shooting == 0 || kl_time_get() <= static_cast<unsigned>(boss_shooting))
        return;
    boss_shooting = 0;
    for (PARTICLE *emitter : boss_emitter)
        if (emitter)
            particle_emitter_stop(emitter);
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
    if (!kl_window_focused()) {
        // The player has gone to another window: nothing may move while he is away, and he
        // comes back to the pause screen, which waits for him to resume.
        gamestate(GAMESTATE_PAUSE);
        return;
    }
    if (keys->start || keys->select)
        gamestate(GAMESTATE_PAUSE);  // the rest of this frame's update still runs
    for (int steps = game_clock_advance(kl_last_frame_time()); steps > 0 && game_step(keys); steps--) {
    }
    if (play_over)
        finish_play();
    else
        player_animate();
}

bool game_step(KELVO_KEYS *keys) {
    map_loop();
    if (player)
        map_camera_follow(player->x);
    if (enemy_list_move())
        return end_play();
    if (player_loop(keys) < 0)
        return end_play();
    if (!enemy_shots_step())
        return end_play();
    if (player_hurt(player_shots_loop()))
        return end_play();
    shower_expiry();
    return true;
}

int game_begin() {
    play_over = false;
    if (!map_load(0)) {
        enemy_list_cleanup();  // what a game abandoned from the pause screen left
        return 0;
    }
    enemy_list_spawn();
    // Nothing of the last game's sparks, blasts or showers, nor a pulse made in its last
    // frame, which would fire here and take its draws from this game's generator.
    particle_emitter_free_all();
    if (!player_spawn(START_X, START_Y, model.player, model.gun, model.grenade)) {
        game_end();  // player_spawn has said why
        return 0;
    }
    game_clock_reset();
    effects_clear();
    score = 0;
    return 1;
}

void game_end() {
    map_cleanup();
    enemy_list_cleanup();
}

void game_clock_reset() {
    carried = 0;
    level_frame_pending = true;
}

int game_clock_advance(int frame_ms) {
    if (level_frame_pending) {
        level_frame_pending = false;
        carried = 0;
        return 1;
    }
    carried = std::min(carried + std::clamp(frame_ms, 0, GAME_CATCH_UP_MAX), GAME_CATCH_UP_MAX);
    int steps = carried / GAME_STEP;
    carried %= GAME_STEP;
    return steps;
}

// Also the pause screen's scene, without what moves in play.
void game_render() {
    bool in_play = gamestate_current() == GAMESTATE_GAME;
    look_play_style_begin();
    map_render_terrain();
    enemy_list_render(in_play);
    map_render_powerups();
    player_render(in_play);
    if (in_play) {
        // The lines of the effects join the scene's, and the status bar comes last, so the
        // frame keeps to a few draws.
        effects_render();
        particle_emitter_loop();
        player_draw_stat();
    }
    look_play_style_end();
}
