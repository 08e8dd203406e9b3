// platform_main: the SDL2 half of the platform layer for the window and its GL context,
// time, display modes, the pointer and the icon. Video starts lazily so the library's
// first half runs on a machine without a display. The window is double-buffered and asks
// for a high-DPI drawable; it is fixed-size until made resizable, may cover its display
// without a mode change, and syncs to the display only when asked. A window, opened or
// resized, is held to its display's usable area and lies wholly inside it: one that would
// reach past an edge is centred there.
#include "platform_sdl2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

HOV_SDL hov_sdl;

static void hovVideomodesList() {
    int count = SDL_GetNumDisplayModes(0);
    if (count <= 0)
        return;
    auto **list = static_cast<HOV_RECT **>(std::calloc(static_cast<size_t>(count) + 1, sizeof(HOV_RECT *)));
    if (!list)
        return;
    int stored = 0;
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        auto *rect = static_cast<HOV_RECT *>(std::malloc(sizeof(HOV_RECT)));
        if (!rect)
            break;
        *rect = HOV_RECT{0, 0, static_cast<unsigned short>(mode.w), static_cast<unsigned short>(mode.h)};
        list[stored++] = rect;
    }
    hov_sdl.screen_res = list;
}

// SDL's drivers that show nothing on a screen: chosen only when named.
static bool hovVideoDriverHeadless(const char *driver) {
    return !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "evdev");
}

// Left to itself SDL falls back to its offscreen driver when no display can be reached, and
// a game would then run where nobody sees it. Unless a driver is named (SDL_VIDEODRIVER),
// only the drivers that show a window are tried, in SDL's order.
static bool hovVideoInit() {
    const char *named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (named && *named)
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char *driver = SDL_GetVideoDriver(i);
        if (hovVideoDriverHeadless(driver))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return true;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    return false;
}

int hovVideoStart() {
    if (hov_sdl.video_ready)
        return 1;
    if (!hovVideoInit())
        return 0;
    hov_sdl.video_ready = 1;
    if (!hov_sdl.unicode_key)
        SDL_StopTextInput();
    if (!hov_sdl.screen_res)
        hovVideomodesList();
    return 1;
}

// A start that failed (no window) may come again: its icon goes, and the display-mode list,
// which callers may still hold, carries over to the new start.
static void hovStartLeftoversRelease() {
    if (hov_sdl.icon)
        SDL_FreeSurface(hov_sdl.icon);
}

int hov_init_platform() {
    hovStartLeftoversRelease();
    HOV_RECT **screen_res = hov_sdl.screen_res;
    std::memset(&hov_sdl, 0, sizeof hov_sdl);
    hov_sdl.screen_res = screen_res;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
        return 1;  // ticks fall back to SDL's own start; nothing else depends on it
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    // Up from the start: only a running game-controller subsystem hears of pads plugged in.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Display modes need a display; without one the list stays empty until a window opens.
    hovVideoStart();
    return 1;
}

static void hovFullscreenEnter(unsigned int window_w, unsigned int window_h) {
    SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, static_cast<int>(window_w), static_cast<int>(window_h), 0, nullptr};
    SDL_DisplayMode got;
    bool exact = SDL_GetClosestDisplayMode(0, &want, &got) && got.w == want.w && got.h == want.h;
    if (exact && SDL_SetWindowDisplayMode(hov_sdl.window, &got) == 0 &&
        SDL_SetWindowFullscreen(hov_sdl.window, SDL_WINDOW_FULLSCREEN) == 0) {
        hov_sdl.fullscreen = 1;
        return;
    }
    hov_report("WARNING: Unable to enter fullscreen, will run in a window..\n");
    hov_sdl.fullscreen = 0;
}

// The usable area of a display, its whole bounds where the system names no usable part.
static bool hovUsableBounds(int display, SDL_Rect *area) {
    if (SDL_GetDisplayUsableBounds(display, area) == 0 && area->w > 0 && area->h > 0)
        return true;
    return SDL_GetDisplayBounds(display, area) == 0 && area->w > 0 && area->h > 0;
}

static int hovWindowDisplay() {
    int display = hov_sdl.window ? SDL_GetWindowDisplayIndex(hov_sdl.window) : 0;
    return display < 0 ? 0 : display;
}

// A size held to the usable area, and the place that keeps it wholly inside: where it is
// when it fits there, else centred. Nothing changes without a known area.
struct HOV_PLACE {
    int x, y, w, h;
};

static HOV_PLACE hovPlaceInside(HOV_PLACE want, const SDL_Rect &area) {
    HOV_PLACE p = want;
    p.w = p.w < area.w ? p.w : area.w;
    p.h = p.h < area.h ? p.h : area.h;
    const bool inside = p.x >= area.x && p.y >= area.y && p.x + p.w <= area.x + area.w && p.y + p.h <= area.y + area.h;
    if (!inside) {
        p.x = area.x + (area.w - p.w) / 2;
        p.y = area.y + (area.h - p.h) / 2;
    }
    return p;
}

// The usable area less the window manager's frame around the open window, so the frame
// stays on the display too; the whole area where no frame is known.
static void hovAreaLessFrame(SDL_Rect *area) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(hov_sdl.window, &top, &left, &bottom, &right) != 0)
        return;
    const SDL_Rect inner{area->x + left, area->y + top, area->w - left - right, area->h - top - bottom};
    if (inner.w > 0 && inner.h > 0)
        *area = inner;
}

// Moves and sizes the open window so it lies inside its display's usable area.
static void hovWindowKeepInside() {
    SDL_Rect area;
    if (!hov_sdl.window || hov_sdl.fullscreen || hov_sdl.desktop_fullscreen ||
        !hovUsableBounds(hovWindowDisplay(), &area))
        return;
    hovAreaLessFrame(&area);
    HOV_PLACE now{};
    SDL_GetWindowPosition(hov_sdl.window, &now.x, &now.y);
    SDL_GetWindowSize(hov_sdl.window, &now.w, &now.h);
    const HOV_PLACE p = hovPlaceInside(now, area);
    hov_sdl.windowed_w = p.w;
    hov_sdl.windowed_h = p.h;
    if (p.w != now.w || p.h != now.h)
        SDL_SetWindowSize(hov_sdl.window, p.w, p.h);
    if (p.x != now.x || p.y != now.y)
        SDL_SetWindowPosition(hov_sdl.window, p.x, p.y);
}

// Where a new window of this size opens: centred in the first display's usable area, held
// to it. A full-screen window keeps its size for the display mode it asks for.
static HOV_PLACE hovWindowFirstPlace(unsigned int window_w, unsigned int window_h, unsigned int fullscreen) {
    HOV_PLACE p{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(window_w), static_cast<int>(window_h)};
    SDL_Rect area;
    if (fullscreen || !hovUsableBounds(0, &area))
        return p;
    p.x = area.x - 1;  // off the area: always placed anew
    return hovPlaceInside(p, area);
}

int hov_window_create(const char *title, unsigned int window_w, unsigned int window_h, unsigned int fullscreen,
                      const unsigned int bpp) {
    if (!hovVideoStart()) {
        hov_report("Unable to create a window (%s)\n", SDL_GetError());
        return 0;
    }
    int green = bpp <= 16 ? 6 : 8, other = bpp <= 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, other);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, other);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const HOV_PLACE place = hovWindowFirstPlace(window_w, window_h, fullscreen);
    hov_sdl.window = SDL_CreateWindow(title ? title : "", place.x, place.y, place.w, place.h,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!hov_sdl.window) {
        hov_report("Unable to create a window (%s)\n", SDL_GetError());
        hov_quit();
        return 0;
    }
    if (hov_sdl.icon)
        SDL_SetWindowIcon(hov_sdl.window, hov_sdl.icon);
    hov_sdl.gl = SDL_GL_CreateContext(hov_sdl.window);
    if (!hov_sdl.gl) {
        // The reason first: quitting SDL clears it.
        hov_report("Unable to create an OpenGL context (%s)\n", SDL_GetError());
        hov_quit();
        return 0;
    }
    if (SDL_GL_MakeCurrent(hov_sdl.window, hov_sdl.gl) != 0) {
        hov_report("Unable to activate the OpenGL context (%s)\n", SDL_GetError());
        hov_quit();
        return 0;
    }
    SDL_GL_SetSwapInterval(0);
    hov_sdl.windowed_w = place.w;
    hov_sdl.windowed_h = place.h;
    if (fullscreen)
        hovFullscreenEnter(window_w, window_h);
    SDL_ShowWindow(hov_sdl.window);
    SDL_RaiseWindow(hov_sdl.window);
    SDL_ShowCursor(hov_sdl.hide_cursor ? SDL_DISABLE : SDL_ENABLE);
    return 1;
}

void hov_render_buffer_swap() {
    if (hov_sdl.window)
        SDL_GL_SwapWindow(hov_sdl.window);
}

void hov_window_drawable_size(int *w, int *h) {
    *w = *h = 0;
    if (hov_sdl.window)
        SDL_GL_GetDrawableSize(hov_sdl.window, w, h);
}

void hov_window_size(int *w, int *h) {
    *w = *h = 0;
    if (hov_sdl.window)
        SDL_GetWindowSize(hov_sdl.window, w, h);
}

int hov_window_size_set(unsigned int w, unsigned int h) {
    if (!hov_sdl.window)
        return 0;
    hov_sdl.windowed_w = static_cast<int>(w);
    hov_sdl.windowed_h = static_cast<int>(h);
    // Full screen keeps its size; the new one applies when it ends.
    if (!hov_sdl.desktop_fullscreen && !hov_sdl.fullscreen) {
        SDL_SetWindowSize(hov_sdl.window, hov_sdl.windowed_w, hov_sdl.windowed_h);
        hovWindowKeepInside();
    }
    return 1;
}

int hov_window_resizable_set(int on) {
    if (!hov_sdl.window)
        return 0;
    SDL_SetWindowResizable(hov_sdl.window, on ? SDL_TRUE : SDL_FALSE);
    return 1;
}

int hov_window_fullscreen_desktop(int on) {
    if (!hov_sdl.window || hov_sdl.fullscreen)
        return 0;  // a switched display mode stays until the window closes
    if ((on != 0) == (hov_sdl.desktop_fullscreen != 0))
        return 1;
    if (on)
        SDL_GetWindowSize(hov_sdl.window, &hov_sdl.windowed_w, &hov_sdl.windowed_h);
    if (SDL_SetWindowFullscreen(hov_sdl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return 0;
    hov_sdl.desktop_fullscreen = on != 0;
    // Without a window manager nothing restores the old size; asking for it is harmless
    // where one does.
    if (!on) {
        SDL_SetWindowSize(hov_sdl.window, hov_sdl.windowed_w, hov_sdl.windowed_h);
        hovWindowKeepInside();
    }
    return 1;
}

int hov_window_fullscreen_get() {
    return hov_sdl.desktop_fullscreen || hov_sdl.fullscreen;
}

int hov_desktop_size(int *w, int *h) {
    *w = *h = 0;
    SDL_DisplayMode mode;
    if (!hovVideoStart() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    *w = mode.w;
    *h = mode.h;
    return 1;
}

int hov_desktop_usable(int *x, int *y, int *w, int *h) {
    *x = *y = *w = *h = 0;
    SDL_Rect area;
    if (!hovVideoStart() || !hovUsableBounds(hovWindowDisplay(), &area))
        return 0;
    *x = area.x;
    *y = area.y;
    *w = area.w;
    *h = area.h;
    return 1;
}

int hov_display_refresh() {
    SDL_DisplayMode mode;
    if (!hov_sdl.window || SDL_GetWindowDisplayMode(hov_sdl.window, &mode) != 0)
        return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// Adaptive sync (late frames tear rather than wait a whole refresh) where the driver has it,
// else plain sync, else none.
int hov_swap_interval_set(int on) {
    if (!hov_sdl.gl)
        return 0;
    if (!on) {
        SDL_GL_SetSwapInterval(0);
        return 0;
    }
    if (SDL_GL_SetSwapInterval(-1) == 0)
        return 2;
    if (SDL_GL_SetSwapInterval(1) == 0)
        return 1;
    SDL_GL_SetSwapInterval(0);
    return 0;
}

unsigned int hov_ticks() {
    return SDL_GetTicks();
}

void hov_sleep(unsigned int msec) {
    SDL_Delay(msec);
}

HOV_RECT **hov_videomodes_list() {
    return hov_sdl.screen_res;
}

void hov_cursor_show(unsigned int show) {
    hov_sdl.hide_cursor = show == 0;
    if (hov_sdl.video_ready)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

int hov_icon_set(void *pixdata_rgba32, int w, int h) {
    if (!pixdata_rgba32 || w <= 0 || h <= 0)
        return 0;
    SDL_Surface *from = SDL_CreateRGBSurfaceWithFormatFrom(pixdata_rgba32, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!from)
        return 0;
    // A copy, so the caller may free its pixels at once.
    SDL_Surface *copy = SDL_ConvertSurfaceFormat(from, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(from);
    if (!copy)
        return 0;
    if (hov_sdl.icon)
        SDL_FreeSurface(hov_sdl.icon);
    hov_sdl.icon = copy;
    if (hov_sdl.window)
        SDL_SetWindowIcon(hov_sdl.window, copy);
    return 1;
}

void hov_quit() {
    if (hov_sdl.window && (hov_sdl.fullscreen || hov_sdl.desktop_fullscreen))
        SDL_SetWindowFullscreen(hov_sdl.window, 0);
    hov_sdl.fullscreen = 0;
    hov_sdl.desktop_fullscreen = 0;
    if (hov_sdl.video_ready)
        SDL_ShowCursor(SDL_ENABLE);
    if (hov_sdl.gl) {
        SDL_GL_MakeCurrent(hov_sdl.window, nullptr);
        SDL_GL_DeleteContext(hov_sdl.gl);
        hov_sdl.gl = nullptr;
    }
    if (hov_sdl.window) {
        SDL_DestroyWindow(hov_sdl.window);
        hov_sdl.window = nullptr;
    }
}
