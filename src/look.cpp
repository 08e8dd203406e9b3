// look: the run's choice of look and the one table of colours by role. The classic column
// holds the colours the classic look always had: white, green grenades, a red and a green
// power-up; it never draws hits, sparks or hurt, so those roles are white there.
#include "look.h"

#include "rididoda.h"

bool look_classic = false;

namespace {

struct LOOK_ENTRY {
    LOOK_COLOUR vector, classic;
};

constexpr LOOK_COLOUR WHITE = {255, 255, 255};

// The vector look's lines: a core 2 picture pixels wide over a faint halo three times as wide.
constexpr float LINE_W = 2.0f, GLOW_W = 6.0f;
constexpr unsigned char GLOW_ALPHA = 48;

constexpr LOOK_ENTRY look_table[LOOK_ROLES] = {
    /* LOOK_TERRAIN */ {{40, 220, 255}, WHITE},
    /* LOOK_PLAYER */ {{255, 255, 255}, WHITE},
    /* LOOK_PLAYER_SHOT */ {{255, 250, 150}, WHITE},
    /* LOOK_GRENADE */ {{170, 255, 60}, {0, 255, 0}},
    /* LOOK_ENEMY */ {{255, 90, 40}, WHITE},
    /* LOOK_ENEMY_SHOT */ {{255, 60, 30}, WHITE},
    /* LOOK_ENEMY_GRENADE */ {{255, 60, 30}, {0, 255, 0}},
    /* LOOK_POWERUP_HP */ {{60, 255, 110}, {255, 0, 0}},
    /* LOOK_POWERUP_GRENADES */ {{60, 255, 110}, {0, 255, 0}},
    /* LOOK_HIT */ {{255, 240, 200}, WHITE},
    /* LOOK_SPARK */ {{255, 210, 90}, WHITE},
    /* LOOK_HURT */ {{255, 30, 30}, WHITE},
};

void glow_set(bool on) {
    if (on)
        kl_render_line_style_set(KELVO_LINE_STYLE_GLOW, LINE_W, GLOW_W, GLOW_ALPHA);
    else
        kl_render_line_style_set(KELVO_LINE_STYLE_PLAIN, 0.0f, 0.0f, 0);
}

}  // namespace

LOOK_COLOUR look_colour(LOOK_ROLE role) {
    if (role < 0 || role >= LOOK_ROLES)
        return WHITE;
    return look_classic ? look_table[role].classic : look_table[role].vector;
}

void look_tint(LOOK_ROLE role, unsigned char alpha) {
    LOOK_COLOUR c = look_colour(role);
    kl_render_tint(c.r, c.g, c.b, alpha);
}

void look_tint_reset() {
    kl_render_tint(255, 255, 255, 255);
}

void look_play_style_begin() {
    if (!look_classic)
        glow_set(true);
}

void look_play_style_end() {
    if (!look_classic)
        glow_set(false);
}

// With the glow set, the library warms plain and glowing lines and points alike; in either
// look, since the settings screen may change it before play.
void look_warm_up() {
    glow_set(true);
    kl_render_warm_up();
    glow_set(false);
}
