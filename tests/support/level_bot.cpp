// level_bot: the rules of the scripted player, read from the play modules' records the way
// a player reads the screen.
#include "level_bot.h"

#include "bullet.h"
#include "enemy.h"
#include "input_support.h"
#include "map.h"
#include "play_driver.h"
#include "player.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <cstdlib>
#include <utility>

namespace testsupport {
namespace {

constexpr int VIEW_W = 800;

// Sends the changes from the last frame's keys to this frame's.
void send(const BotPress &was, const BotPress &now) {
    const std::pair<bool BotPress::*, unsigned> keys[] = {
        {&BotPress::right, HOV_KEY_RIGHT}, {&BotPress::left, HOV_KEY_LEFT}, {&BotPress::up, HOV_KEY_UP},
        {&BotPress::down, HOV_KEY_DOWN},   {&BotPress::fire, HOV_KEY_x},    {&BotPress::jump, HOV_KEY_z},
    };
    for (const auto &[field, code] : keys)
        if (was.*field != now.*field)
            setKey(code, now.*field);
}

// Whether terrain lies below the point (x, y) within the depth in pixels; by default
// down to the bottom of the screen.
bool groundBelow(int x, int y, int depth = 0) {
    int probe[4] = {0, 0, 0, depth > 0 ? depth : 480 - y};
    return map_collide(probe, 1, x, y) != 0;
}

// The enemy to shoot at: a walker coming near on the player's level first, since touching
// one kills; else the living enemy nearest ahead within the view. Null when none.
ENEMY *target(int px, int py) {
    ENEMY *best = nullptr, *walker = nullptr;
    const int view_right = camera_x / 1000 + VIEW_W;
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        int ex = e->x / 1000, ey = e->y / 1000;
        if (e->health <= 0 || ex <= px || ex >= view_right)
            continue;
        if (e->type == ENEMY_TYPE_NORMAL && ex - px < 300 && std::abs(ey - py) < 30 &&
            (!walker || ex < walker->x / 1000))
            walker = e;
        if (!best || ex < best->x / 1000)
            best = e;
    }
    return walker ? walker : best;
}

// A walker close enough ahead to touch the player soon.
bool walkerClose(int px, int py) {
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        int dx = e->x / 1000 - px, dy = e->y / 1000 - py;
        if (e->health > 0 && e->type == ENEMY_TYPE_NORMAL && dx > -20 && dx < 70 && std::abs(dy) < 30)
            return true;
    }
    return false;
}

// An enemy shot that will reach the player within a few frames at his height.
bool shotIncoming(int px, int py) {
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        if (e->health <= 0 || (e->type != ENEMY_TYPE_GUNMAN && e->type != ENEMY_TYPE_BOSS))
            continue;
        for (BULLET_LIST *b = e->weapon.bullet; b; b = b->next) {
            int bx = b->x / 1000, by = b->y / 1000;
            if (bx > px - 8 && bx < px + 90 && by > py - 30 && by < py + 24)
                return true;
        }
    }
    return false;
}

// Whether a pit (depth 0), or a drop deeper than the depth, opens between `from` and `to`
// pixels ahead of the player's origin.
bool pitAhead(int px, int py, int from, int to, int depth = 0) {
    for (int d = from; d <= to; d += 4)
        if (!groundBelow(px + d, py + 8, depth))
            return true;
    return false;
}

// Whether the ground ahead ends or falls away deeper than a slope: probed from above the
// feet, so that a slope rising ahead is ground too.
bool dropAhead(int px, int py) {
    for (int d = 0; d <= 16; d += 4)
        if (!groundBelow(px + d, py - 8, 56))
            return true;
    return false;
}

// Whether ground lies just under any part of the figure, which reaches 13 pixels to
// either side of its origin.
bool feetOnGround(int px, int py) {
    for (int d = -12; d <= 12; d += 4)
        if (groundBelow(px + d, py + 8, 40))
            return true;
    return false;
}

bool wallAhead(const PLAYER *p, int distance) {
    SHAPE_COPY *figure = shapesprite_get_current_shape(p->shape);
    return map_collide_dir(figure->coord, figure->lines, p->x / 1000 + distance, p->y / 1000, 1) == MAP_SLOPE_VERTICAL;
}

// A living soldier a little ahead, on the player's level or above it, where walking or
// jumping on would touch it: shot first.
bool soldierInTheWay(int px, int py) {
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        int dx = e->x / 1000 - px, dy = e->y / 1000 - py;
        if (e->health > 0 && e->type != ENEMY_TYPE_BOSS && dx > -10 && dx < 160 && dy > -140 && dy < 40)
            return true;
    }
    return false;
}

// The side (-1 left, 1 right) to run to from an enemy grenade that will burst near the
// player, judged by where its flight takes it before the fuse ends; 0 when none threatens.
int grenadeEscape(int px, int py) {
    for (unsigned int i = 0; i < enemy_count(); i++) {
        ENEMY *e = enemy_get(i);
        if (e->health <= 0 || e->type != ENEMY_TYPE_GRENADIER)
            continue;
        for (GRENADE_LIST *g = e->weapon.grenade; g; g = g->next) {
            if (g->life > 1200)
                continue;
            int burst_x = (g->x + g->vel_x * (g->life / 16)) / 1000;
            int dx = burst_x - px, dy = g->y / 1000 - py;
            if (std::abs(dx) < 150 && std::abs(dy) < 150)
                return dx > 0 ? -1 : 1;
        }
    }
    return 0;
}

// This frame's keys: the rules of a careful player who sees the screen. `jumped` is his
// memory of being in the air by a jump, not by a fall.
BotPress decide(int frame, bool &jumped) {
    BotPress k{};
    const PLAYER *p = player;
    const int px = p->x / 1000, py = p->y / 1000, cam = camera_x / 1000;
    // Standing: the jump works now (in the air the speed never passes exactly 0). On the
    // ground: standing, or a frame of gravity above it, as after a step down a slope.
    const bool standing = p->vel_y == 0;
    const bool grounded = standing || (p->vel_y == 16384 && feetOnGround(px, py));
    // An edge: the ground ends or drops away ahead, deeper than a slope falls. It is jumped
    // from, not walked off: below a ledge there may be a pit, and a wall down is slid down.
    const bool at_edge = grounded && dropAhead(px, py);
    if (grounded)
        jumped = false;
    const bool flame = boss_shooting != 0;

    // Run from a grenade about to burst; while the flame shower burns, stay in the part of
    // the view it does not reach; in the air, keep running only over a pit or a wall.
    // Otherwise walk up to shooting distance of the next enemy, or near the left of the
    // view, where enemies come into sight far ahead, and stop for a soldier in the way.
    const int keep = 200;
    const ENEMY *next = target(px, py);
    // Running towards an edge too fast to stop before it: the jump is the only way on.
    const int vx = p->vel_x / 1000;
    const bool committed = grounded && vx > 0 && pitAhead(px, py, 0, vx * vx / 600 + 24, 48);
    int escape = grounded ? grenadeEscape(px, py) : 0;  // in the air, the jump goes on
    if (committed) {
        k.right = true;
    } else if (escape && (escape < 0 ? pitAhead(px, py, -64, -8, 48) : pitAhead(px, py, 0, 64, 48)))
        k.jump = standing;  // no running into a pit: up over the blast instead
    else if (escape) {
        k.left = escape < 0;
        k.right = escape > 0;
    } else if (flame) {
        k.left = px - cam > keep + 20;
        k.right = px - cam < keep;
    } else if (at_edge) {
        k.right = standing;  // jumping now, or waiting a frame for the ground
    } else if (!grounded) {
        // On over a pit (not while coming down short of one onto ground), or up a wall: the
        // view's edge crushes a player it finds at a wall.
        const bool over_pit = pitAhead(px, py, 0, 32) && (p->vel_y < 0 || !groundBelow(px, py + 8));
        k.right = jumped && (over_pit || wallAhead(p, 12));
    } else if (!soldierInTheWay(px, py)) {
        k.right = px - cam < keep || (next && next->x / 1000 - px > 250);
    }

    k.fire = frame % 2 == 0;  // a press every other frame: as fast as the gun fires
    if (const ENEMY *e = next) {
        int dx = e->x / 1000 - px, dy = e->y / 1000 - py;
        if (dy < -dx / 6 - 12)
            k.up = true;
        else if (dy > dx / 6 + 12)
            k.down = true;
    }

    if (standing && ((at_edge && k.right) || wallAhead(p, 12) || walkerClose(px, py) || shotIncoming(px, py)))
        k.jump = true;
    jumped = jumped || k.jump;
    return k;
}

}  // namespace

void botFrame(LevelBot &bot) {
    BotPress now = bot.frame == 0 ? BotPress{} : decide(bot.frame, bot.jumped);
    send(bot.was, now);
    bot.was = now;
    playFrame();
    bot.frame++;
}

}  // namespace testsupport
