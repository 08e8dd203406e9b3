// hov: the platform layer's contract. The library reaches the system (window, GL context,
// events, time, display modes, pointer, joysticks) only through these operations. The event
// ring and start-up are portable (event.cpp, startup.cpp); the rest has exactly one
// implementation, chosen by the build (sdl2/), whose private state stays behind its own files.
#pragma once

// The declarations stand in hand-aligned tables.
// clang-format off

#include "rididoda.h"

enum HOV_EVENT_TYPE {
    HOV_EVENT_TYPE_KEYDOWN = 0,
    HOV_EVENT_TYPE_KEYUP = 1,
    HOV_EVENT_TYPE_MOUSEMOVE = 2,
    HOV_EVENT_TYPE_MOUSEBTN_UP = 3,
    HOV_EVENT_TYPE_MOUSEBTN_DOWN = 4,
    HOV_EVENT_TYPE_JOYSTICK_MOVE = 5,
    HOV_EVENT_TYPE_ACTIVE = 6,
    HOV_EVENT_TYPE_QUIT = 7,
    HOV_EVENT_TYPE_PAD_AXIS = 8,     // a pad's left stick moved: joystick.axis, value, js_id the pad's slot
    HOV_EVENT_TYPE_PAD_ADDED = 9,    // joystick.js_id: the slot the new pad took
    HOV_EVENT_TYPE_PAD_REMOVED = 10, // joystick.js_id: the slot it left; its buttons were let go before
};

// Axes of a pad's HOV_EVENT_TYPE_PAD_AXIS events, -32768 (left, up) to 32767.
enum HOV_PAD_AXIS { HOV_PAD_AXIS_LEFTX = 0, HOV_PAD_AXIS_LEFTY = 1 };

constexpr int HOV_PADS_MAX = 8;  // pads open at once; more are ignored until one goes

enum HOV_MOUSE_BUTTON {
    HOV_MOUSE_BUTTON_LEFT = 1,
    HOV_MOUSE_BUTTON_MIDDLE = 2,
    HOV_MOUSE_BUTTON_RIGHT = 3,
    HOV_MOUSE_BUTTON_WHEEL_UP = 4,    // turned away from the user
    HOV_MOUSE_BUTTON_WHEEL_DOWN = 5,  // turned toward the user
};

enum HOV_INPUT_GRAB { HOV_INPUT_GRAB_GRAB = 0, HOV_INPUT_GRAB_RELEASE = 1 };
enum HOV_ENBOOL { HOV_ENBOOL_DISABLE = 0, HOV_ENBOOL_ENABLE = 1 };

// Modifier mask bits of hov_keys_modifiers.
enum HOV_MODIFIER {
    HOV_MOD_LSHIFT = 0x01, HOV_MOD_RSHIFT = 0x02, HOV_MOD_LCTRL = 0x04, HOV_MOD_RCTRL = 0x08,
    HOV_MOD_LALT = 0x10, HOV_MOD_RALT = 0x20, HOV_MOD_LMETA = 0x40, HOV_MOD_RMETA = 0x80,
};

// A key or pad button. keysym is its HOV_KEY_ code (0: none), scancode HOV_KEY_SCANCODE_BASE plus
// its position on the keyboard (0: not a keyboard key, or unknown). A pad button is reported
// down when the first pad presses it and up when the last one lets it go.
struct HOV_EVENT_KEY { unsigned int keysym, unicode, scancode; };
struct HOV_EVENT_MOUSE { int x, y; HOV_MOUSE_BUTTON button; };
struct HOV_EVENT_JOYSTICK { int axis, value, js_id, button; };
// An ACTIVE event: app_active names what changed (HOV_ACTIVE_ bits), gain whether the window
// now has it (1) or lost it (0).
struct HOV_EVENT_WIN_ACTIVE { int gain, app_active; };

enum HOV_ACTIVE_STATE {
    HOV_ACTIVE_SHOWN = 1,  // on screen: lost when minimised or hidden, gained when restored
    HOV_ACTIVE_FOCUS = 2,  // the keyboard focus
};

struct HOV_EVENT {
    HOV_EVENT_TYPE type;
    union {
        HOV_EVENT_KEY key;
        HOV_EVENT_MOUSE mouse;
        HOV_EVENT_JOYSTICK joystick;
        HOV_EVENT_WIN_ACTIVE active;
    };
};

// The event ring: event_read == event_write means empty, so event_max slots hold
// at most event_max - 1 events.
struct HOV_EVENT_S {
    HOV_EVENT *event;
    int event_max;
    int event_read;
    int event_write;
};

constexpr int HOV_KEY_TABLE_SIZE = 311;  // codes 0 to HOV_KEY_LMETA

struct HOV_COMMON {
    HOV_EVENT_S event;
    char sdl_keys[HOV_KEY_TABLE_SIZE];  // 1 while the key of that code is down
};

extern HOV_COMMON hov_common;

struct HOV_JOYSTICK;  // opaque, defined by the platform implementation

// Returned by hov_videomodes_list when any window size is possible.
inline HOV_RECT **const HOV_VIDEOMODES_ANY = reinterpret_cast<HOV_RECT **>(~static_cast<unsigned long>(0));

// Portable half.
int hov_init();
int hov_event_init(int queue_size);
void hov_event_push(HOV_EVENT event);
int hov_event_pop(HOV_EVENT *event);
char *hov_keystate();

// System half.
int hov_init_platform();
void hov_event_loop();
int hov_window_create(const char *title, unsigned int window_w, unsigned int window_h,
                      unsigned int fullscreen, const unsigned int bpp);
void hov_render_buffer_swap();
// The window after it opened. Sizes are 0 without a window. The drawable is what GL draws
// into, in pixels; the window's size is in screen points, which the pointer reports.
void hov_window_drawable_size(int *w, int *h);
void hov_window_size(int *w, int *h);
int hov_window_size_set(unsigned int w, unsigned int h);     // 1, or 0: no window
int hov_window_resizable_set(int on);                        // 1, or 0: no window
int hov_window_fullscreen_desktop(int on);                   // 1, or 0: not changed
int hov_window_fullscreen_get();                             // 1 while the window covers its display
int hov_desktop_size(int *w, int *h);                        // 1, or 0: no display
// The part of the window's display (the first display before a window opens) that windows
// may cover: the desktop without its panels and docks, in screen points.
int hov_desktop_usable(int *x, int *y, int *w, int *h);      // 1, or 0: no display
int hov_display_refresh();                                   // the window's display in Hz, 0 unknown
int hov_swap_interval_set(int on);                           // 2 adaptive, 1 normal sync, 0 none
unsigned int hov_ticks();
void hov_sleep(unsigned int msec);
void hov_input_grab(HOV_INPUT_GRAB grab);
void hov_input_unicode(int enable);
unsigned int hov_keys_modifiers();
const char *hov_key_name_get(int sym);
HOV_RECT **hov_videomodes_list();
void hov_cursor_show(unsigned int show);
int hov_icon_set(void *pixdata_rgba32, int w, int h);
int hov_joystick_num();
HOV_JOYSTICK *hov_joystick_open(int js_id);
const char *hov_joystick_name(int i);
void hov_joystick_enable(HOV_ENBOOL enable);
// Opens every pad after adding the mapping lines (SDL's gamecontrollerdb format) in the
// mappings' len bytes; null adds none. The pads open now.
int hov_pads_open(const char *mappings, size_t len);
int hov_pad_count();                                         // pads open now
void hov_quit();

// Translates the system's key code to a HOV_KEY_ code, 0 when the key has none.
unsigned int hov_keysym_translate(int system_keycode);

// ---- failures -----------------------------------------------------------------------------
// A failure line: printed on standard error and kept as the calling thread's last one,
// without its newline ("" when there is none, up to 511 bytes).
void hov_report(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *hov_report_last();
void hov_report_clear();

// ---- sound output and locks ------------------------------------------------------------
// A pull-model output device: one at a time, paused until PLAY, then it calls the fetch
// function on a thread of its own whenever it needs the next buffer, until it is closed.
// Where no device opens, a silent one stands in and pulls at the same pace. The mutex is
// recursive.

enum HOV_SAMPLE_FORMAT {
    HOV_SAMPLE_FORMAT_S16LE = 0,  // signed 16-bit little-endian
    HOV_SAMPLE_FORMAT_S8 = 1,     // signed 8-bit
};

enum HOV_SOUND_COMMAND {
    HOV_SOUND_COMMAND_PLAY = 0,
    HOV_SOUND_COMMAND_PAUSE = 1,
};

typedef void (*HOV_SOUND_CALLBACK)(void *userdata, void *buffer, int bytes);

struct HOV_SOUND_SETTINGS {
    unsigned int sample_rate;    // frames per second
    HOV_SAMPLE_FORMAT format;
    unsigned int channels;       // interleaved
    unsigned int samples;        // one buffer in single samples (not times channels)
    HOV_SOUND_CALLBACK callback; // must fill all bytes of the buffer
    void *userdata;
};

struct HOV_MUTEX;  // opaque, defined by the platform implementation

int hov_sound_open(HOV_SOUND_SETTINGS settings);   // 0, paused (silent, with one line, when no device opens); -1: bad settings
int hov_sound_audible();                           // 1 while a real device is open, 0 when silent or closed
void hov_sound_control(HOV_SOUND_COMMAND command); // PLAY starts or resumes, PAUSE pauses
void hov_sound_close();                            // stops and closes; no callback runs after it
HOV_MUTEX *hov_mutex_create();                     // unlocked mutex, or null
void hov_mutex_lock(HOV_MUTEX *mutex);             // blocks; the owner may lock again
void hov_mutex_unlock(HOV_MUTEX *mutex);           // releases one level
void hov_mutex_destroy(HOV_MUTEX *mutex);          // null is ignored
// clang-format on
