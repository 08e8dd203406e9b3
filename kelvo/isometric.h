// isometric: the diamond grid's cell <-> world pixel conversions. W and R are the tile width
// and row height; their halves are taken by an arithmetic shift.
#pragma once

void isometricToScreen(int x, int y, int *s_x, int *s_y, int w, int r, int o_x, int o_y);
void isometricFromScreen(int s_x, int s_y, int *x, int *y, int w, int r, int o_x, int o_y);
