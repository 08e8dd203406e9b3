// gl_support: what the GL tests share: opening the library's window once per process and
// reading pixels of the back buffer in window coordinates (origin top left).
#pragma once

#include "render_gl.h"

#include <array>
#include <vector>

namespace testsupport {

// After a start without a window: the render state of an 800 x 480 picture, so drawing modules
// fill their vertex arrays while GL calls go nowhere.
void headlessPicture();

// Opens the 800 x 480 window (once); false when no window could be opened.
bool openWindow(const char *title = "rididoda test");

// RGB of the back buffer's pixel at window (x, y), after kl_render_flush and glFinish.
std::array<int, 3> pixel(int x, int y);

// The whole 800 x 480 back buffer as RGBA bytes, top row first, after kl_render_flush and
// glFinish.
std::vector<unsigned char> picture();

// The picture cleared to black, as the game's loop leaves it before each frame.
void clearPicture();

// Fills the window-pixel rectangle through the current model-view transform, texture off.
void fillRect(int x, int y, int w, int h);

}  // namespace testsupport
