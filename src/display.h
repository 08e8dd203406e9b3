// display: the window the game is seen in. The world is always 800 x 480 logical pixels;
// the window opens at a whole multiple of that which fits the desktop, or as the command
// line or the settings say but never larger than the desktop, scales the picture to
// whatever size the player drags it to, and goes full screen and back on F11 or Alt+Return
// at any time. It stands after the state machine: only the program entry calls it, and the
// settings screen, which sizes the window for a scale chosen there as a start would
// (display_window_size).
#pragma once

#include <cstdio>

constexpr int DISPLAY_W = 800, DISPLAY_H = 480;

struct DISPLAY_OPTIONS {
    int window_w, window_h;  // --window WxH; 0 when not given
    int scale;               // --scale N; 0 when not given
    int fullscreen;          // --fullscreen
    int classic;             // --classic
};

enum DISPLAY_PARSE { DISPLAY_PARSE_RUN, DISPLAY_PARSE_DONE, DISPLAY_PARSE_BAD };

// Reads the command line. --help and --version print to `out` and give DONE; anything not
// understood prints one line and the usage to `err` and gives BAD.
DISPLAY_PARSE display_options_parse(int argc, char **argv, DISPLAY_OPTIONS *options, FILE *out, FILE *err);

// The largest whole multiple of 800 x 480 whose window fits the desktop's usable part; 1
// when none does, and the largest scale the command line takes when the desktop is unknown
// (0 x 0).
int display_scale_max(int desktop_w, int desktop_h);

// The window's first size on a desktop whose usable part is desktop_w x desktop_h: as told,
// held to that part (a scale to display_scale_max, a size shrunk keeping its shape); else the
// largest whole multiple of 800 x 480 inside 90% of it, and never smaller than 800 x 480. An
// unknown desktop (0 x 0) holds nothing back.
void display_window_size(const DISPLAY_OPTIONS &options, int desktop_w, int desktop_h, int *w, int *h);

// The desktop's usable size (kl_video_desktop_usable_get), 0 x 0 when unknown.
void display_desktop_get(int *w, int *h);

// Opens the window at its first size with the picture scaled into it, and with the display's
// sync where there is one. 0, or -1 with the library's line on standard error.
int display_open(const DISPLAY_OPTIONS &options);

// Once a frame, before any screen reads its keys: takes F11 and Alt+Return presses off the
// library's raw key stack, so no screen answers them, and toggles full screen for each.
// 1 when it toggled.
int display_keys_take();
