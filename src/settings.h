// settings: the player's choices that outlive a run: the music and effects volumes, full
// screen, the window's scale, the classic look and the keys of every play action. They live in a small text
// file, "settings.txt" in the per-user settings directory ($XDG_CONFIG_HOME/quorvane), one
// "name = value" a line, read once at start-up and written whole (synced, then renamed)
// whenever one changes. A line that cannot be understood is skipped with one line on
// standard error and its setting keeps the default; a missing file gives the defaults.
#pragma once

#include <cstdio>
#include <string>

// The play actions, in the order the settings file and the settings screen list them.
enum PLAY_ACTION {
    PLAY_LEFT,
    PLAY_RIGHT,
    PLAY_AIM_UP,
    PLAY_AIM_DOWN,
    PLAY_JUMP,
    PLAY_FIRE,
    PLAY_GRENADE,
    PLAY_PAUSE,
    PLAY_LEAVE,
    PLAY_ACTIONS
};

constexpr int SETTINGS_KEYS = 4;  // keys one action may have; 0 marks an empty place
constexpr int SETTINGS_VOLUME_MAX = 128;
constexpr int SETTINGS_SCALE_MAX = 20;

struct SETTINGS {
    int music_volume;    // 0 to 128
    int effects_volume;  // 0 to 128
    int fullscreen;      // 1: start in full screen
    int scale;           // the window is scale times 800 x 480; 0 fits it to the desktop
    int classic;         // 1: the classic look (white hairlines, no hit effects)
    unsigned int keys[PLAY_ACTIONS][SETTINGS_KEYS];
};

extern SETTINGS settings;

SETTINGS settings_defaults();
// The file's name of an action's keys ("key_fire"), for the file and for messages.
const char *settings_action_name(PLAY_ACTION action);

// Reads a settings text over the defaults; every line skipped says why on `err`. Gives the
// number of lines skipped.
int settings_parse(const char *text, SETTINGS *out, FILE *err);
std::string settings_format(const SETTINGS &s);

// The music and effects volumes into the mixer.
void settings_volumes_apply();
// Play's keys onto the library's buttons, every place of every action (an empty one clears).
void settings_keys_bind();

// Start-up: the file's settings, or the defaults when there is none.
void settings_load();
// 0, or -1 when the file could not be written (the old one stays; one line says so).
int settings_save();
