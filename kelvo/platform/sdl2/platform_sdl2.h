// platform_sdl2: the private state of the SDL2 platform layer, shared by its files only.
#pragma once

#include "hov.h"

#include <SDL.h>

struct HOV_SDL {
    SDL_Window *window;
    SDL_GLContext gl;
    int video_ready;             // SDL's video subsystem is up
    int fullscreen;              // 1 while the display mode is switched for fullscreen
    int desktop_fullscreen;      // 1 while the window covers its display without a mode change
    int windowed_w, windowed_h;  // the size to go back to when full screen ends
    unsigned int unicode_key;
    unsigned int modifiers;
    unsigned int hide_cursor;
    HOV_RECT **screen_res;
    unsigned int key_down[SDL_NUM_SCANCODES];  // the code a held key reported, 0 while up
    SDL_Surface *icon;
};

extern HOV_SDL hov_sdl;

int hovVideoStart();
