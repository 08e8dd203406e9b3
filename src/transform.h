// transform: the geometry of vector models: turning a point about the origin, and the
// closed-segment test that every hit test of the game (models and terrain) comes down to.
#pragma once

struct POINT {
    int x, y;
};

// Turns (x, y) about the origin by `angle` tenths of a degree; a positive angle turns +x
// towards +y, clockwise on the screen.
void rotate_coord(int angle, int *x, int *y);

// 1 when a segment of polyline obj1 (lines_1 + 1 points, x, y pairs) placed at (x1, y1)
// meets a segment of polyline obj2 placed at (x2, y2); positions in pixels.
int collision_test(const int *obj1, int lines_1, int x1, int y1, const int *obj2, int lines_2, int x2, int y2);
