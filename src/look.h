// look: what the game's drawing looks like this run. The classic look draws every model,
// shot and line of terrain as a white hairline and shows no hit effects; the vector look is
// the default: colour by role, glowing lines and the effects of hits (effects). The command
// line's --classic or the setting chooses it at start-up, and the setting changes it at once
// from the settings screen. Either look draws the same play: only colours and effects differ.
#pragma once

extern bool look_classic;

// What a drawn thing is, for its colour.
enum LOOK_ROLE {
    LOOK_TERRAIN,
    LOOK_PLAYER,
    LOOK_PLAYER_SHOT,
    LOOK_GRENADE,  // the player's grenades, in hand and thrown
    LOOK_ENEMY,
    LOOK_ENEMY_SHOT,
    LOOK_ENEMY_GRENADE,
    LOOK_POWERUP_HP,
    LOOK_POWERUP_GRENADES,
    LOOK_HIT,    // an enemy's flash when hit
    LOOK_SPARK,  // sparks where a shot lands
    LOOK_HURT,   // the screen's edge when the player is hurt
    LOOK_ROLES,
};

struct LOOK_COLOUR {
    unsigned char r, g, b;
};

// The role's colour in this run's look.
LOOK_COLOUR look_colour(LOOK_ROLE role);
// Sets the library's tint to the role's colour at the given opacity.
void look_tint(LOOK_ROLE role, unsigned char alpha = 255);
// Back to the untinted white the rest of the drawing expects.
void look_tint_reset();

// The line style of play's drawing: glowing lines in the vector look, the library's plain
// hairlines in the classic one. End goes back to plain for the screens' text and boxes.
void look_play_style_begin();
void look_play_style_end();
// The library's drawing warm-up, plain and glowing whatever the look, so the first play frame
// does not pay for it even after the look was changed.
void look_warm_up();
