// model_support: the game's vector models in tests: giving back a shape sprite, which the game
// itself never releases, and one square that stands in for every model a level build asks
// for, so a level builds without the model table.
#pragma once

#include "enemy.h"
#include "map.h"
#include "quorvane.h"
#include "shapeloader.h"
#include "shapesprite.h"

#include <cstdlib>

namespace testsupport {

// Sprites live for the whole game and have no release operation; tests give theirs back.
inline void releaseSprite(SHAPE_SPRITE *sprite) {
    if (!sprite)
        return;
    for (int i = 0; i < sprite->frames; i++)
        shape_copy_free(sprite->frame[i]);
    std::free(sprite->frame);
    std::free(sprite);
}

// A square outline of side 8 with its origin at the top-left corner.
inline SHAPE *squareModel() {
    static int points[10] = {0, 0, 8, 0, 8, 8, 0, 8, 0, 0};
    static SHAPE square{4, points, 0, 0};
    return &square;
}

// The square as every enemy, power-up, gun and grenade; a level starts only with a player
// figure to spawn, so the player is a one-frame cycle of it. Only once the library has
// started: the figure's copy makes a line buffer.
inline void useSquareModels() {
    SHAPE *square = squareModel();
    for (int t = 0; t <= ENEMY_TYPE_BOSS; t++)
        model.enemy[t] = square;
    model.enemy_right = square;
    model.powerup[POWERUP_HP] = square;
    model.powerup[POWERUP_GRENADES] = square;
    model.gun = square;
    model.grenade = square;
    static SHAPE_COPY *frame = shape_copy_copy(square);
    static SHAPE_SPRITE figure{&frame, 1, 0, 0};
    model.player = &figure;
}

}  // namespace testsupport
