/* rididoda: a small 2D game library over OpenGL 1.x, SDL2 and the stb decoders. This is its
 * one public header: the exported kl_ interface (C linkage), the KELVO_ records, the HOV_KEY_
 * key codes and the platform bits; docs/reference.md is made from it.
 *
 * Handles are untyped pointers owned by the caller. Each is given back through its release
 * call (..._free, ..._close, ..._unload), which returns NULL so a program can write
 * `h = kl_x_free(h);`, and every call accepts a NULL handle unless its entry says otherwise.
 * Coordinates are picture pixels with (0, 0) at the top left (window pixels unless a logical
 * size is set, see kl_video_logical_size_set), times are milliseconds, angles tenths of a
 * degree, and strings UTF-8.
 *
 * Threads: call the library from the thread that called kl_init (the main thread). Only
 * kl_time_get, kl_version_get, kl_str_null, kl_error_get and kl_error_clear (whose line is
 * the calling thread's own), the kl_util_ calls (after start-up), kl_stringtable_entry on a
 * table no other thread changes, and the file calls on a thread's own handles (while the main
 * thread neither mounts nor unmounts) may be called from other threads. The library's sound
 * thread runs only the mixer; no program code ever runs on it. The guide's "Threads" and
 * "Lifetimes" sections say more. */
#ifndef RIDIDODA_H
#define RIDIDODA_H

#include <stddef.h>

/* The declarations stand one to a line, each with its failure result in a trailing comment,
 * grouped by family under headings of the form  ---- family ---- .
 *
 * Every function has a doc comment right above it, which is where its reference entry comes
 * from (tools/refgen makes docs/reference.md; run  cmake --build build --target reference
 * after changing any comment here, a test fails until the two agree):
 *
 *     / ** What the call does, in a first paragraph of its own.
 *      *
 *      * Further paragraphs: details, limits, checks.
 *      * @param name  what the argument means: its unit, range, who owns it, what NULL means
 *      * @return      what the result means beyond the trailing comment (optional)
 *      * /
 *
 * (without the spaces inside the comment marks). Every parameter needs its @param line. A
 * plain comment right under a family heading, set off by a blank line, is that family's
 * introduction; one right above a type is that type's description. */
/* clang-format off */

/* The version of this header; kl_version_get gives the library's at run time. A program
 * compares against RIDIDODA_VERSION_NUMBER(0, 2, 0). The build reads these three lines: they
 * are the version's one source. */
#define RIDIDODA_VERSION_MAJOR 0
#define RIDIDODA_VERSION_MINOR 2
#define RIDIDODA_VERSION_PATCH 0
#define RIDIDODA_VERSION_NUMBER(major, minor, patch) ((major) * 1000000 + (minor) * 1000 + (patch))
#define RIDIDODA_VERSION \
    RIDIDODA_VERSION_NUMBER(RIDIDODA_VERSION_MAJOR, RIDIDODA_VERSION_MINOR, RIDIDODA_VERSION_PATCH)

/* Names the library had before it gave every public name its prefix, kept for one release:
 * using them warns. Define RIDIDODA_NO_DEPRECATED to leave them out. */
#if defined(__GNUC__) || defined(__clang__)
#define RIDIDODA_DEPRECATED(instead) __attribute__((deprecated("use " instead)))
#else
#define RIDIDODA_DEPRECATED(instead)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library is compiled with every name hidden; what this block declares is its exported
 * interface, and the only thing the shared library exports. */
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility push(default)
#endif

/* ---- platform description ---------------------------------------------------------- */

typedef enum KELVO_PLATFORMS {
    KELVO_PLATFORM_SYSTEM     = 0x00000001, /* the system bit: Linux */
    KELVO_PLATFORM_WIN32      = 0x00000002,
    KELVO_PLATFORM_NUBS       = 0x00000004,
    KELVO_PLATFORM_ANALOG     = 0x00000008,
    KELVO_PLATFORM_DESKTOP    = 0x00100000,
    KELVO_PLATFORM_HANDHELD   = 0x00200000,
    KELVO_PLATFORM_BIG_ENDIAN = (int)0x80000000u
} KELVO_PLATFORMS;

typedef struct KELVO_PLATFORM {
    unsigned int platform;   /* KELVO_PLATFORMS bits */
    unsigned int screen_w;
    unsigned int screen_h;
    unsigned int fullscreen;
} KELVO_PLATFORM;

typedef struct HOV_RECT {
    short x, y;
    unsigned short w, h;
} HOV_RECT;

/* ---- key codes ----------------------------------------------------------------------- */

/* Codes below 128 are ASCII; a key with no code of its own that types a character is
 * reported as 512 plus its scancode. Pad buttons (of any pad) have codes from 0x1000 in
 * SDL's game-controller order; a key's position on the keyboard, whatever the layout
 * prints on it, is 0x2000 plus its USB HID usage (the scancode, below 512). The raw key
 * stack also reports pads coming and going, with action 1. */
enum HOV_KEY {
    HOV_KEY_BACKSPACE = 8, HOV_KEY_TAB = 9, HOV_KEY_CLEAR = 12, HOV_KEY_RETURN = 13,
    HOV_KEY_PAUSE = 19, HOV_KEY_ESCAPE = 27, HOV_KEY_SPACE = 32, HOV_KEY_EXCLAIM = 33,
    HOV_KEY_QUOTEDBL = 34, HOV_KEY_HASH = 35, HOV_KEY_DOLLAR = 36, HOV_KEY_AMPERSAND = 38,
    HOV_KEY_QUOTE = 39, HOV_KEY_LEFTPAREN = 40, HOV_KEY_RIGHTPAREN = 41,
    HOV_KEY_ASTERISK = 42, HOV_KEY_PLUS = 43, HOV_KEY_COMMA = 44, HOV_KEY_MINUS = 45,
    HOV_KEY_PERIOD = 46, HOV_KEY_SLASH = 47,
    HOV_KEY_0 = 48, HOV_KEY_1, HOV_KEY_2, HOV_KEY_3, HOV_KEY_4,
    HOV_KEY_5, HOV_KEY_6, HOV_KEY_7, HOV_KEY_8, HOV_KEY_9,
    HOV_KEY_COLON = 58, HOV_KEY_SEMICOLON = 59, HOV_KEY_LESS = 60, HOV_KEY_EQUALS = 61,
    HOV_KEY_GREATER = 62, HOV_KEY_QUESTION = 63, HOV_KEY_AT = 64,
    HOV_KEY_LEFTBRACKET = 91, HOV_KEY_BACKSLASH = 92, HOV_KEY_RIGHTBRACKET = 93,
    HOV_KEY_CARET = 94, HOV_KEY_UNDERSCORE = 95, HOV_KEY_BACKQUOTE = 96,
    HOV_KEY_a = 97, HOV_KEY_b, HOV_KEY_c, HOV_KEY_d, HOV_KEY_e, HOV_KEY_f, HOV_KEY_g,
    HOV_KEY_h, HOV_KEY_i, HOV_KEY_j, HOV_KEY_k, HOV_KEY_l, HOV_KEY_m, HOV_KEY_n,
    HOV_KEY_o, HOV_KEY_p, HOV_KEY_q, HOV_KEY_r, HOV_KEY_s, HOV_KEY_t, HOV_KEY_u,
    HOV_KEY_v, HOV_KEY_w, HOV_KEY_x, HOV_KEY_y, HOV_KEY_z,
    HOV_KEY_DELETE = 127,
    HOV_KEY_KP0 = 256, HOV_KEY_KP1, HOV_KEY_KP2, HOV_KEY_KP3, HOV_KEY_KP4,
    HOV_KEY_KP5, HOV_KEY_KP6, HOV_KEY_KP7, HOV_KEY_KP8, HOV_KEY_KP9,
    HOV_KEY_KP_PERIOD = 266, HOV_KEY_KP_DIVIDE = 267, HOV_KEY_KP_MULTIPLY = 268,
    HOV_KEY_KP_MINUS = 269, HOV_KEY_KP_PLUS = 270, HOV_KEY_KP_ENTER = 271,
    HOV_KEY_KP_EQUALS = 272,
    HOV_KEY_UP = 273, HOV_KEY_DOWN = 274, HOV_KEY_RIGHT = 275, HOV_KEY_LEFT = 276,
    HOV_KEY_INSERT = 277, HOV_KEY_HOME = 278, HOV_KEY_END = 279, HOV_KEY_PAGEUP = 280,
    HOV_KEY_PAGEDOWN = 281,
    HOV_KEY_F1 = 282, HOV_KEY_F2, HOV_KEY_F3, HOV_KEY_F4, HOV_KEY_F5, HOV_KEY_F6,
    HOV_KEY_F7, HOV_KEY_F8, HOV_KEY_F9, HOV_KEY_F10, HOV_KEY_F11, HOV_KEY_F12,
    HOV_KEY_NUMLOCK = 300, HOV_KEY_CAPSLOCK = 301, HOV_KEY_SCROLLOCK = 302,
    HOV_KEY_RSHIFT = 303, HOV_KEY_LSHIFT = 304, HOV_KEY_RCTRL = 305, HOV_KEY_LCTRL = 306,
    HOV_KEY_RALT = 307, HOV_KEY_LALT = 308, HOV_KEY_RMETA = 309, HOV_KEY_LMETA = 310,
    HOV_KEY_UNTRANSLATED_BASE = 512,
    HOV_KEY_PAD_A = 0x1000, HOV_KEY_PAD_B, HOV_KEY_PAD_X, HOV_KEY_PAD_Y,
    HOV_KEY_PAD_BACK, HOV_KEY_PAD_GUIDE, HOV_KEY_PAD_START,
    HOV_KEY_PAD_LEFTSTICK, HOV_KEY_PAD_RIGHTSTICK, HOV_KEY_PAD_LEFTSHOULDER, HOV_KEY_PAD_RIGHTSHOULDER,
    HOV_KEY_PAD_DPAD_UP, HOV_KEY_PAD_DPAD_DOWN, HOV_KEY_PAD_DPAD_LEFT, HOV_KEY_PAD_DPAD_RIGHT,
    HOV_KEY_PAD_ADDED = 0x1080, HOV_KEY_PAD_REMOVED = 0x1081,
    HOV_KEY_SCANCODE_BASE = 0x2000
};

/* ---- input records ------------------------------------------------------------------- */

/* The logical button word: one bit per button, bit 0 first. */
typedef struct KELVO_KEYS {
    unsigned int left : 1, right : 1, up : 1, down : 1;
    unsigned int x : 1, y : 1, a : 1, b : 1;
    unsigned int start : 1, select : 1, l : 1, r : 1;
    unsigned int lmb : 1, rmb : 1, padding : 2;
    unsigned int mod_lshift : 1, mod_rshift : 1, mod_lctrl : 1, mod_rctrl : 1;
    unsigned int mod_lalt : 1, mod_ralt : 1, mod_lmeta : 1, mod_rmeta : 1;
    unsigned int mod_num : 1, mod_caps : 1, mod_mode : 1, unused : 5;
} KELVO_KEYS;

typedef struct KELVO_MOUSE {
    unsigned int x : 16, y : 16;  /* client-area pixels */
    int wheel;                    /* steps since the last read: down positive, up negative */
    unsigned int lmb : 1, rmb : 1, unused : 30;
} KELVO_MOUSE;

/* One key code per logical button, in this order; 0 binds nothing. It is the first of each
 * button's key bindings. */
typedef struct KELVO_INPUT_MAP {
    unsigned int up, down, left, right, x, y, a, b, start, select, l, r;
} KELVO_INPUT_MAP;

/* Logical buttons in map order, for the key bindings. */
typedef enum KELVO_BUTTON {
    KELVO_BUTTON_UP = 0, KELVO_BUTTON_DOWN, KELVO_BUTTON_LEFT, KELVO_BUTTON_RIGHT,
    KELVO_BUTTON_X, KELVO_BUTTON_Y, KELVO_BUTTON_A, KELVO_BUTTON_B,
    KELVO_BUTTON_START, KELVO_BUTTON_SELECT, KELVO_BUTTON_L, KELVO_BUTTON_R,
    KELVO_BUTTON_COUNT
} KELVO_BUTTON;

#define KELVO_KEYBINDING_SLOTS 4  /* key codes per button; slot 0 is the map's */

typedef struct KELVO_RAW_KEY {
    int keysym;    /* a HOV_KEY_ code */
    int action;    /* 1 pressed, 2 released */
    int unicode;   /* the typed character, 0 if none */
    int scancode;  /* HOV_KEY_SCANCODE_BASE plus the key's position, 0 if none */
} KELVO_RAW_KEY;

/* ---- images -------------------------------------------------------------------------- */

typedef struct KELVO_IMGLOAD_DATA {
    int w, h;
    unsigned int *img_data;  /* w * h RGBA words, owned by the caller (free()); NULL on failure */
} KELVO_IMGLOAD_DATA;
/* ---- start-up, frame loop, time, platform -------------------------------------------- */

/* One context exists at a time. A start (kl_init, kl_init_custom, kl_init_partial) while one
 * exists is refused: it returns NULL and writes `ridIdoda: Error: Already started` on standard
 * error, and the running context goes on untouched. A start that fails (no window, say)
 * closes the sound output it opened and releases the context, so the program may try again
 * (with another video driver, say). A missing sound device does not fail a start: the library
 * plays on with a silent output (see kl_audio_available). A failed kl_init_rest keeps the
 * context its kl_init_partial made. Calls other than the starts, kl_time_get,
 * kl_version_get, kl_str_null, kl_error_get, kl_error_clear, kl_window_focused and the sound
 * volume calls need a started context. */

/** Starts the library and opens an 800 x 480 window: kl_init_custom with that size, windowed.
 * @param wtitle the window's title, UTF-8; NULL gives an empty title
 * @param data_dir the program's directory name, such as "mygame" (not a path): the write
 *        directory is $XDG_DATA_HOME/<data_dir> (else ~/.local/share/<data_dir>), the settings
 *        directory $XDG_CONFIG_HOME/<data_dir> (else ~/.config/<data_dir>), and the data directory
 *        $RIDIDODA_DATA_DIR, else <exe-dir>/data, else <exe-dir>/../share/<data_dir>, else "."
 * @param icon an image file for the window's icon, found along the file search order, or NULL
 *        for none; an icon that will not load leaves the window without one and the start goes on
 * @return a failed start leaves nothing behind and may be tried again.
 */
void *kl_init(const char *wtitle, const char *data_dir, const char *icon);          /* context, or NULL: failed or already started */

/** Starts the library (input, sound, the file layer) and opens a window of the given size:
 * kl_init_partial followed by kl_init_rest.
 * @param wtitle the window's title, UTF-8; NULL gives an empty title
 * @param win_w the window's client width in pixels (screen points on a high-DPI display)
 * @param win_h the window's client height in pixels
 * @param fullscreen 0 for a window; non-zero switches the display to a mode of exactly
 *        win_w x win_h (without such a mode a line on stderr says so and the window stays a window)
 * @param data_dir the program's directory name (not a path), as for kl_init
 * @param icon an image file for the window's icon, or NULL for none, as for kl_init
 * @return a failed start leaves nothing behind and may be tried again.
 */
void *kl_init_custom(const char *wtitle, int win_w, int win_h, int fullscreen,
                     const char *data_dir, const char *icon);                      /* context, or NULL: failed or already started */

/** The first half of a start: input, pads, sound and the file layer, without a window, so a
 * program can ask for the desktop's size (kl_video_desktop_size_get) or read its settings
 * before kl_init_rest opens the window. The file layer's start sets SIGXFSZ to be ignored
 * (unless the program has a handler of its own), so a write over a file-size limit fails
 * as a write instead of ending the program.
 * @param data_dir the program's directory name (not a path), as for kl_init
 * @return a failed start leaves nothing behind and may be tried again.
 */
void *kl_init_partial(const char *data_dir);                                        /* context without window, or NULL: failed or already started */

/** The second half of a start: opens the window and its GL context after kl_init_partial.
 * @param wtitle the window's title, UTF-8; NULL gives an empty title
 * @param win_w the window's client width in pixels
 * @param win_h the window's client height in pixels
 * @param fullscreen 0 for a window, non-zero for a display mode of that size, as for
 *        kl_init_custom
 * @param icon an image file for the window's icon, or NULL for none
 * @return the context stays on failure, so the program may call kl_init_rest again (another
 *         size, say) or give up with kl_quit.
 */
int kl_init_rest(const char *wtitle, int win_w, int win_h, int fullscreen, const char *icon); /* 0, or negative: no window */

/** Ends a frame: draws the fade, steps the tile animations of loaded tilesheets, presents
 * the picture, paces the frame, then polls the window's events (keys, mouse, pads, focus,
 * resizes, closing), finishes background socket connects and closes playbacks that ended.
 *
 * After the swap the picture is fitted to the window's drawable again (see
 * kl_video_logical_size_set); frames last at least 16 ms unless the display's sync paces
 * them (kl_video_vsync_set). Closing the window ends the process here, as kl_quit does.
 */
void kl_loop(void);                                                                 /* present, pace, poll; never fails */

/** The millisecond clock: SDL's tick count since the process started. Safe from any thread.
 */
unsigned int kl_time_get(void);                                                     /* milliseconds, wraps at 2^32 */

/** The frame rate: how many kl_loop calls ended within the last whole second of the clock,
 * 0 during the first second.
 */
int kl_fps(void);                                                                   /* frames in the last whole second */

/** How long the last frame took, from one kl_loop's end to the next; animations and
 * movement scale by it. 0 before the first kl_loop.
 */
int kl_last_frame_time(void);                                                       /* ms between the last two kl_loop ends */

/** What the library runs on: the KELVO_PLATFORMS bits (KELVO_PLATFORM_DESKTOP plus the
 * system bit on Linux, KELVO_PLATFORM_BIG_ENDIAN on a big-endian host), the window's size
 * (800 x 480 before the window opens) and whether it is full screen.
 */
KELVO_PLATFORM kl_platform_get(void);                                               /* copy; never fails */

/** The version of the library running, which may differ from the header a program was
 * compiled with (RIDIDODA_VERSION_MAJOR, RIDIDODA_VERSION_MINOR, RIDIDODA_VERSION_PATCH and
 * RIDIDODA_VERSION, all macros of rididoda.h). Versions compare as numbers:
 * RIDIDODA_VERSION_NUMBER(major, minor, patch) is major x 1000000 + minor x 1000 + patch.
 * Within a 0.x series, releases with the same minor number keep the interface; a program
 * built against 0.2 runs with any 0.2.x. Safe from any thread, before start-up too.
 * @param major where the major version number goes, or NULL to skip it
 * @param minor where the minor version number goes, or NULL to skip it
 * @param patch where the patch number goes, or NULL to skip it
 * @return such as 2000 for 0.2.0; never fails.
 */
int kl_version_get(int *major, int *minor, int *patch);                             /* the library's RIDIDODA_VERSION; NULLs skipped */

/** Ends the program: sound output stops first (the sound device is closed and its thread
 * has ended), then the window closes and the process exits with status 0 (atexit handlers
 * run). Handles still open are not released one by one: the process's end takes them.
 */
void kl_quit(void);                                                                 /* stops sound output; does not return */

/** The first display's modes, to offer full-screen sizes: each HOV_RECT's w and h is a
 * mode's size in pixels (x and y are 0). The list and its entries belong to the library and
 * stay valid until the process ends; do not free them. NULL before a window was opened.
 */
HOV_RECT **kl_videomode_get(void);                                                  /* NULL-terminated list, or NULL: any size */

/** Shows or hides the mouse pointer over the window; it is hidden from the start.
 * @param show non-zero shows the pointer, 0 hides it
 */
void kl_cursor_show(int show);                                                      /* never fails */

/** Reads the text "NULL" as no string, for values that come from text files (map
 * properties, string tables).
 * @param str a NUL-terminated string, or NULL
 */
const char *kl_str_null(const char *str);                                           /* NULL for NULL or "NULL", else str */

/* ---- utilities ----------------------------------------------------------------------- */

/* The failure lines the library prints on stderr (a window that cannot open, a font or image
 * that will not load, no memory, no sound device) are also kept, one per thread: the last
 * one the calling thread caused, without its newline. The sine and byte-order helpers are
 * pure or read only what start-up wrote, so any thread may call them once the library has
 * started. */

/** The last failure line the calling thread caused, without its newline: the same text the
 * library printed on standard error. The calls that print are the starts (kl_init,
 * kl_init_custom, kl_init_partial, kl_init_rest: already started, no window or GL context,
 * with the platform's reason; no memory; no sound device, with its reason, after which the
 * library plays on silently), kl_font_load (a file that cannot be opened or is no usable
 * font), image loads (kl_img_load_raw, tilesheets), a map's sprite file that cannot be
 * opened, text surfaces, menus and sockets that cannot get memory, a glyph too big for its
 * font's page, and a socket that cannot connect or whose connection dies. Every other
 * failure is told by its result alone and leaves the line as it was.
 *
 * Each thread has a line of its own; it holds up to 511 bytes. The text is the library's and
 * may change between versions: show it, do not parse it.
 * @return the string belongs to the library (do not free it); it stays valid until the
 *         thread's next failure or kl_error_clear.
 */
const char *kl_error_get(void);                                                     /* the line, "" when none; never NULL */

/** Empties the calling thread's failure line, so a later kl_error_get tells whether the
 * calls in between failed with a line.
 */
void kl_error_clear(void);                                                          /* never fails */

/** The sine from the library's table, in 16.16 fixed point (65536 is 1.0, so the result
 * runs from -65536 to 65536); the cosine of a is kl_util_sin(a + 900). Multiply a length by
 * it and shift right by 16 to get whole pixels. Needs a started library (the table is made
 * at start-up).
 * @param angle the angle in tenths of a degree (3600 to the full turn); any int, wrapped
 *        into 0..3599, negative angles included
 */
int kl_util_sin(int angle);                                                         /* 16.16 sine of tenths of a degree */

/** A 32-bit word in host order turned into most-significant-byte-first (network) order, as
 * the library's files store words.
 * @param val the word in host order
 */
unsigned int kl_util_htonl(unsigned int val);                                       /* never fails */

/** A 32-bit word read most-significant-byte-first turned into host order.
 * @param val the word as read from a file or the network
 */
unsigned int kl_util_ntohl(unsigned int val);                                       /* never fails */

/** Turns an array of 32-bit words between file order (most significant byte first) and host
 * order, in place; the same call converts either way. Nothing changes on a big-endian host.
 * @param block the words, changed in place; the caller's memory
 * @param elements how many words of block to convert; 0 or less converts none
 */
void kl_util_endian_convert(unsigned int *block, int elements);                     /* never fails */

/** A copy of a path in the host's form (on Linux an equal copy: '/' stays the separator).
 * @param path a NUL-terminated path with '/' between its names; not NULL
 * @return the caller frees the copy with free().
 */
char *kl_util_path_translate(const char *path);                                     /* new string (free()), or NULL */

/** Reads whole numbers separated by a delimiter, such as "10,-4,0x1f", into an array. Each
 * number is read with scanf's "%i" (a leading 0x is hexadecimal, a leading 0 octal, leading
 * blanks skipped); where nothing converts, that entry keeps its old value.
 * @param str the text to read, NUL-terminated
 * @param delimiter the separator between numbers, one or more characters; repeated
 *        separators are not merged
 * @param dest where the numbers go, room for max_tokens ints; the caller's memory
 * @param max_tokens at most this many numbers are written
 * @return the number of delimiters passed, not of numbers written: "1 2 3" with " " gives 2
 *         (three numbers written), and at most max_tokens.
 */
int kl_util_string_to_int_array(const char *str, const char *delimiter, int *dest,
                                int max_tokens);                                    /* delimiters passed */

/* ---- files and mounts ------------------------------------------------------------------ */

/* A file handle: a whole real file or one member of a mounted container image. Relative
 * names are searched in the per-user write directory, the working directory, the mounted
 * images (newest first) and the data directory; every loader of the library (images, fonts,
 * sounds, maps, string tables) goes through this search, and every location takes only a
 * regular file (a directory, FIFO or device there is passed over, never waited on). Writing
 * modes, renames, replaces, locks and new directories use the write directory only and take
 * no absolute name and no ".." component; no directory on the way may be a symbolic link (the
 * write directory itself may be one), and a link as the last component counts only when it
 * points at a file inside the write directory. A save that must survive a crash or another copy of the program goes through
 * kl_file_replace under kl_file_lock. Word reads and writes convert 32-bit integers from and
 * to most-significant-byte-first. The file layer keeps no locks: a handle belongs to one
 * thread at a time, and mounting is for the main thread. */

typedef struct KELVO_FILE KELVO_FILE;
#ifndef RIDIDODA_NO_DEPRECATED
typedef KELVO_FILE FILESYSTEM_FILE RIDIDODA_DEPRECATED("KELVO_FILE");
#endif

/* One entry of a directory listing (kl_file_list); the caller reads the entries directly. */
typedef struct KELVO_DIR_LIST {
    char *fname;                     /* entry name, '/' between levels */
    unsigned int directory : 1;      /* lowest bit */
    unsigned int file : 1;
    unsigned int writeable : 1;      /* found in the write directory */
    unsigned int in_file_image : 1;  /* a member of a mounted image */
    struct KELVO_DIR_LIST *next;
} KELVO_DIR_LIST;

/** Opens a file for reading or writing.
 *
 * A writing mode (one holding `w`, `a` or `+`) opens name in the write directory only, and
 * only a name that stays there: an absolute name, a `..` component, a linked directory on
 * the way or a link to a file outside the write directory gives NULL; a link to a file
 * inside it is followed. It opens only a regular file (a new one gets the mode fopen gives
 * it). Reading takes any name along the search order, absolute names and `..` included,
 * and only a regular file: a FIFO, device or directory at one location is skipped at once
 * for the next.
 * @param name the file's name: relative names ('/' between levels) are searched in the write
 *        directory, the working directory, the mounted images and the data directory; an
 *        absolute name is opened as it is (reading only)
 * @param mode an fopen mode: "rb" to read, "wb" to write anew, "ab" to append, "r+b" and the
 *        like to update
 * @return give the handle back with kl_file_close.
 */
KELVO_FILE *kl_file_open(const char *name, const char *mode);                       /* handle, or NULL when found nowhere */

/** Closes a handle and frees it.
 * @param file a handle from kl_file_open, or NULL; it is invalid afterwards
 */
KELVO_FILE *kl_file_close(KELVO_FILE *file);                                        /* always NULL */

/** Hands what was written so far to the system (fflush).
 * @param file a handle opened for writing
 */
int kl_file_flush(KELVO_FILE *file);                                                /* 0, or -1: bytes not written */

/** Renames a file within the write directory.
 *
 * Both names are names in the write directory: an absolute name, a `..` component, a
 * linked directory on the way or a link to outside the write directory gives -1 and nothing
 * is renamed. A link inside is renamed as the link itself, never the file it points at.
 * @param from the file's present name, relative to the write directory
 * @param to its new name, relative to the write directory; a file already there is replaced
 */
int kl_file_rename(const char *from, const char *to);                               /* 0, or -1; names in the write dir */

/** Replaces a file in the write directory with new contents, whole or not at all.
 *
 * Writes the bytes to a new file of a unique name beside name (name, a dot and six letters
 * or digits; made exclusively, so no link is followed and two programs never share it),
 * holds an advisory lock (flock) on it until it has taken name's place, gives it the mode of
 * the file it replaces (a new file the mode fopen gives it, 0666 less the umask), syncs it
 * to disk, closes it (checked), renames it over name and syncs the directory. A reader, a
 * crash or a power loss sees the old file or the new one whole. On any failure before the
 * rename the old file is left as it was and the new one is removed; a program killed in
 * between leaves it behind for kl_file_replace_tidy. name follows the write-directory rules
 * of kl_file_open's writing modes: a link at name to a file inside the write directory
 * stays a link, and the file it points at is replaced. A write beyond a file-size limit
 * fails here (the library ignores SIGXFSZ unless the program handles it).
 * @param name the file, relative to the write directory ('/' between levels, no `..`)
 * @param bytes the new contents; the caller's memory, only read
 * @param len how many bytes of bytes to write; 0 makes an empty file
 */
int kl_file_replace(const char *name, const void *bytes, size_t len);               /* 0, or -1: the old file stays */

/** Removes the temporaries that replaces of name killed before their rename left beside it.
 *
 * Takes only entries of exactly kl_file_replace's temporary pattern (name, a dot and six
 * letters or digits) in name's directory that are regular files (no link, no directory),
 * last written more than a minute ago and not locked by a replace still writing them; nothing
 * else is touched. Call it under the lock that guards name, at start-up.
 * @param name the file whose leftovers go, as for kl_file_replace
 * @return how many leftovers were removed; 0 also when name's directory is missing.
 */
int kl_file_replace_tidy(const char *name);                                         /* temporaries removed (>= 0), or -1: a bad name */

/** Replaces a file in the per-user settings directory, whole or not at all. The directory
 * is made on the first write; the new contents reach the disk under a temporary name and
 * then take the old file's place with its mode, as kl_file_replace does in the write
 * directory. Links there are the user's own: when name is a symbolic link, the file it
 * points at (wherever it is, through any chain of links, made when it is not there yet) is
 * replaced in its own directory, and the link stays.
 * @param name a file in the settings directory, $XDG_CONFIG_HOME/<dir-name> or
 *        ~/.config/<dir-name>; '/' between levels, no absolute name, no `..`
 * @param bytes the new contents; the caller's memory, only read
 * @param len how many bytes to write
 */
int kl_config_replace(const char *name, const void *bytes, size_t len);             /* 0, or -1: the old file stays */

/** Reads a whole file of the per-user settings directory.
 * @param name as for kl_config_replace
 * @param len where the byte count goes (the NUL after the bytes not counted); NULL skips it
 * @return the whole file in a new buffer that the caller frees with free(), with a NUL after
 *         its bytes, or NULL: missing, not a regular file, unreadable, a bad name, or over
 *         1 MiB.
 */
char *kl_config_read(const char *name, size_t *len);                                /* new buffer (free()), NUL-ended; NULL: none */

/** Takes an exclusive advisory lock (flock) on a lock file, waiting while another program
 * holds it. Programs that read, change and save a shared file (kl_file_replace) under the
 * same lock name never lose each other's changes. A link at name is not followed, nor is a
 * linked directory on the way, and a lock file must be a regular file.
 * @param name a lock file, relative to the write directory; created when missing
 * @return give the lock back with kl_file_unlock.
 */
int kl_file_lock(const char *name);                                                 /* lock (>= 0), or -1: not locked */

/** Takes the lock kl_file_lock takes, under the same rules for the lock file, but waits for
 * another holder at most timeout_ms milliseconds.
 * @param name a lock file, relative to the write directory; created when missing
 * @param timeout_ms the longest wait in milliseconds; 0 (or less) tries once without waiting
 * @return give the lock back with kl_file_unlock.
 */
int kl_file_lock_timeout(const char *name, int timeout_ms);                         /* lock (>= 0), or -1: not locked (held elsewhere past timeout_ms, or a bad name) */

/** Lets go of a lock taken with kl_file_lock or kl_file_lock_timeout.
 * @param lock a result of kl_file_lock or kl_file_lock_timeout; -1 is ignored
 */
void kl_file_unlock(int lock);                                                      /* never fails */

/** Reads bytes from the handle's position; a read past the end of the file (or of the image
 * member) is cut to the bytes left.
 * @param buffer where the bytes go, room for at least `bytes` bytes
 * @param bytes how many bytes to read
 * @param file a handle opened for reading
 */
size_t kl_file_read(void *buffer, size_t bytes, KELVO_FILE *file);                  /* bytes read; 0 at the end or for NULL */

/** Reads 32-bit words stored most significant byte first and turns them into host order. A
 * partial word at the end is left in the buffer unconverted and not counted.
 * @param buffer where the words go, room for `ints` unsigned ints (4 bytes each)
 * @param ints how many words to read
 * @param file a handle opened for reading
 */
size_t kl_file_read_ints(void *buffer, size_t ints, KELVO_FILE *file);              /* whole words read; 0 for NULL */

/** Writes bytes at the handle's position.
 * @param buffer the bytes to write; the caller's memory, only read
 * @param bytes how many bytes to write
 * @param file a handle opened with a writing mode
 */
size_t kl_file_write(const void *buffer, size_t bytes, KELVO_FILE *file);           /* bytes written; 0 for NULL */

/** Writes 32-bit words most significant byte first, whatever the host's order. The words
 * are converted in place while they are written and are as they were on return.
 * @param buffer the words, `ints` unsigned ints (not const: briefly converted in place)
 * @param ints how many words to write
 * @param file a handle opened with a writing mode
 */
size_t kl_file_write_ints(void *buffer, size_t ints, KELVO_FILE *file);             /* words written; 0 for NULL */

/** Reads one line, as fgets does: up to and including the newline, at most bytes - 1 bytes,
 * NUL-terminated.
 * @param buffer where the line goes, room for `bytes` bytes
 * @param bytes the buffer's size, the terminator included; 0 reads nothing
 * @param file a handle opened for reading
 */
size_t kl_file_gets(void *buffer, size_t bytes, KELVO_FILE *file);                  /* bytes of the line, newline kept; 0 at the end */

/** Reads one line as kl_file_gets does and removes its newline from the buffer (a carriage
 * return before it stays).
 * @param buffer where the line goes, room for `bytes` bytes
 * @param bytes the buffer's size, the terminator included
 * @param file a handle opened for reading
 */
size_t kl_file_getln(void *buffer, size_t bytes, KELVO_FILE *file);                 /* as kl_file_gets, newline removed but counted */

/** Skips spaces and tabs, so the next read starts at the first other byte.
 * @param file a handle opened for reading
 */
void kl_file_whitespace_skip(KELVO_FILE *file);                                     /* never fails */

/** The handle's position, counted from the start of the file (or of the image member).
 * @param file an open handle
 */
long long kl_file_tell(KELVO_FILE *file);                                           /* position in the range; 0 for NULL */

/** Moves the handle's position, within the file or image member only; seeking exactly to its
 * end is allowed.
 * @param file an open handle
 * @param offset the distance in bytes, from where mode says; may be negative
 * @param mode SEEK_SET (0) from the start, SEEK_CUR (1) from the present position or SEEK_END
 *        (2) from the end; any other value moves nothing
 */
void kl_file_seek(KELVO_FILE *file, long long offset, int mode);                    /* outside the range: nothing moves */

/** Whether the handle stands at the end of its file or image member. For a handle opened
 * with a writing mode, whose length is unknown, it is the stream's end-of-file indicator.
 * @param file an open handle
 */
int kl_file_eof(KELVO_FILE *file);                                                  /* non-zero at the end of the range */

/** Lists a directory across the places files are found: the members of every mounted image
 * under path, always, then the real directories that type asks for. A real directory's
 * listing includes "." and ".."; a subdirectory inside an image is listed once per member
 * under it.
 * @param path the directory, relative ('/' between levels), such as "gfx": image members
 *        named "gfx/..." are listed; "" lists the real directories' top levels (an image's
 *        top-level members are listed under no path)
 * @param type which real places to scan: bit 0x1 the data directory and the working
 *        directory, bit 0x2 the write directory; 0 lists image members only
 * @param entries where the number of entries goes, or NULL
 * @return a list the caller owns, walked through `next` and given back with
 *         kl_file_list_free.
 */
void *kl_file_list(const char *path, unsigned int type, unsigned int *entries);     /* KELVO_DIR_LIST head, or NULL: none */

/** Frees a whole listing, names included.
 * @param list the head kl_file_list returned, or NULL
 */
void *kl_file_list_free(void *list);                                                /* always NULL */

/** Reads one compressed block (a bzip2 stream written by kl_file_write_compressed) at the
 * handle's position and leaves the handle on the byte after it.
 *
 * The block's length is not stored: the reader must know its decompressed size or a bound
 * of it. After a failure the handle's position is undefined; only a seek or a close may
 * follow.
 * @param file a handle opened for reading
 * @param data where the decompressed bytes go, room for `len` bytes
 * @param len the room in data; a block that decompresses to more fails
 */
int kl_file_read_compressed(KELVO_FILE *file, void *data, int len);                 /* 0, or -1: damaged, cut short, over len */

/** Writes bytes as one compressed block (a plain bzip2 stream, nothing around it) at the
 * handle's position.
 * @param file a handle opened with a writing mode
 * @param data the bytes to compress; the caller's memory, only read
 * @param len how many bytes of data; 0 or more
 */
int kl_file_write_compressed(KELVO_FILE *file, const void *data, int len);          /* 0, or -1: not written */

/** Makes one directory level in the write directory; an absolute name, a `..` component or
 * a linked directory on the way makes nothing.
 * @param dir_name the new directory, relative to the write directory; its parent must exist
 */
void kl_directory_create(const char *dir_name);                                     /* failures not reported */

/** The full path of the running program's own file (/proc/self/exe resolved), for a
 * program that reads data appended to itself.
 * @return a 2048-byte buffer the caller frees with free().
 */
char *kl_fs_exec_path(void);                                                        /* new 2048-byte path (free()), or NULL */

/** Mounts a container image (made by `tools/klpack pack`): its members are then found by
 * their names along the search order, after the working directory and before the data
 * directory, the newest image first.
 * @param fname the image file, found along the search order; it must be a real file, not a
 *        member of another image, and stays open while mounted
 */
int kl_fs_mount(const char *fname);                                                 /* 0, or -1: not found or no image */

/** Unmounts an image and closes its file.
 * @param fname the path the image was opened at: the name given to kl_fs_mount when it was
 *        found in the working directory or given absolute, else that name prefixed with the
 *        write or data directory it was found in
 */
void kl_fs_unmount(const char *fname);                                              /* no match: nothing happens */

/** Mounts the image `klpack append` added to the program's own file, so a one-file program
 * needs no data directory; loose files still come first and override its members.
 */
int kl_fs_mount_self(void);                                                         /* 0, or -1: no image appended */

/** Unmounts the program's own image, if kl_fs_mount_self mounted it.
 */
void kl_fs_unmount_self(void);                                                      /* never fails */

/** One place of the search order for relative names, for a program that says where it
 * looked for a file it did not find: 0 the write directory, 1 the working directory, then
 * each mounted image (newest first), then the data directory. Directories come as absolute
 * paths where they can be made so.
 * @param index the place's number in the search order, from 0
 * @param buffer where the place's path goes, NUL-terminated and cut to fit; may be NULL
 * @param bytes the buffer's size; 0 writes nothing
 * @return the path's length in bytes, the NUL not counted (larger than bytes - 1 when it
 *         was cut); -1 past the last place or before start-up, the buffer then empty.
 */
int kl_fs_search_place_get(int index, char *buffer, size_t bytes);                  /* path length, or -1: no such place */

/* ---- render state -------------------------------------------------------------------- */

/* The GL state every drawing call works under: the frame's bracket, blending, the tint (the
 * colour of what follows, multiplying textures too), the clear colour, the camera offset,
 * full-picture fades and the colour logic operation. These and every other drawing call run
 * on the main thread, which owns the GL context.
 *
 * Lines, points and rectangles drawn one after another are gathered and reach GL together,
 * as one draw, when something else is drawn, a state they depend on changes, or the frame
 * ends (kl_render_end, kl_loop). A program that makes GL calls of its own, or reads pixels
 * back, calls kl_render_flush first, and kl_render_state_restore after changing GL state. */

/** Opens a frame's drawing: everything drawn between this and kl_render_end reaches the
 * picture that the next kl_loop presents.
 */
void kl_render_begin(void);                                                         /* never fails */

/** Closes the drawing kl_render_begin opened; call it before kl_loop. What was gathered
 * reaches GL here.
 */
void kl_render_end(void);                                                           /* never fails */

/** Hands everything drawn so far to GL and leaves GL as the library's calls describe it:
 * texturing on, the tint as the current colour, the camera offset in the model-view matrix,
 * blending as last set. Call it before a program's own GL calls or reading pixels back.
 */
void kl_render_flush(void);                                                         /* never fails */

/** How many GL draw calls the last frame made, from one kl_loop's buffer swap to the next:
 * a measure of the driver work a frame costs.
 */
int kl_render_draws_get(void);                                                      /* 0 before the first kl_loop */

/** Draws once, out of sight, every kind of drawing the library does (lines, points,
 * rectangles, textured tiles and text, fades; in the blending and smoothing in force, and
 * lines and points glowing too while the glow line style is set), so that a GL driver that
 * builds its pipelines when a state is first drawn with does it now instead of in the frames
 * a player sees later. Call it once the logical size, blending, smoothing and line style are
 * set, before anything of a frame is drawn (at the end of loading, or at the start of an
 * early frame): it leaves the back buffer cleared in the clear colour and presents nothing.
 */
void kl_render_warm_up(void);                                                       /* never fails */

/** Turns alpha blending on: what is drawn next mixes with the picture by its alpha (the
 * tint's, the texture's or the glyph's). Off after start-up.
 */
void kl_render_blend_enable(void);                                                  /* never fails */

/** Turns alpha blending off again: what is drawn next covers what lies below.
 */
void kl_render_blend_disable(void);                                                 /* never fails */

/** Sets the tint: the colour lines, points and rectangles are drawn in, and the colour that
 * multiplies tiles, sprites and text (white, 255 255 255 255, leaves them as they are). It
 * holds until the next call.
 * @param r red, 0 to 255
 * @param g green, 0 to 255
 * @param b blue, 0 to 255
 * @param a alpha, 0 (transparent, with blending on) to 255 (opaque)
 */
void kl_render_tint(unsigned char r, unsigned char g, unsigned char b, unsigned char a); /* never fails */

/** Reads the tint back; a value set with kl_render_tint reads back unchanged.
 * @param r where the red byte goes, or NULL
 * @param g where the green byte goes, or NULL
 * @param b where the blue byte goes, or NULL
 * @param a where the alpha byte goes, or NULL
 */
void kl_render_tint_get(unsigned char *r, unsigned char *g, unsigned char *b,
                        unsigned char *a);                                          /* NULL pointers skipped */

/* Line styles, for kl_render_line_style_set. */
enum KELVO_LINE_STYLE {
    KELVO_LINE_STYLE_PLAIN = 0,  /* drawn as blending and smoothing say (the default) */
    KELVO_LINE_STYLE_GLOW = 1    /* added to the picture, lines over a faint halo */
};

/** Sets the style line, circle and point buffers are drawn in from now on; like the tint it
 * holds until the next call, and rectangles, tiles and text do not take it. Plain, the
 * default, draws as before. Glow, for a vector-arcade look, adds what is drawn to the picture
 * (the tint times its alpha plus what lies below, whether or not kl_render_blend_enable is
 * on), so crossings and overlaps brighten. Each line is drawn twice: first a halo,
 * glow_width wide with hard edges, in the tint with its alpha scaled by glow_alpha / 255,
 * then the core over it, width wide; a fading tint alpha fades both. A point is drawn once,
 * at the larger of its own size and width, without a halo. The core's edges are smoothed
 * while kl_video_line_smooth_set has smoothing on, as plain lines are (on a software renderer
 * that costs about as much as the halo). Widths are picture pixels and scale with the
 * picture; GL's own limits on widths bound them too.
 * @param style KELVO_LINE_STYLE_PLAIN or KELVO_LINE_STYLE_GLOW; any other value: the call
 *        changes nothing
 * @param width the core's width; 0, less or NaN: each buffer's own width; above 64: 64
 * @param glow_width the halo's width; 0, less or NaN: no halo; above 64: 64
 * @param glow_alpha the halo's share of the tint's alpha, 0 (no halo) to 255
 */
void kl_render_line_style_set(unsigned int style, float width, float glow_width,
                              unsigned char glow_alpha);                            /* unknown style: nothing changes */

/** Reads the line style back, as kl_render_line_style_set keeps it (widths brought into
 * 0 to 64).
 * @param style where the KELVO_LINE_STYLE goes, or NULL
 * @param width where the core's width goes, or NULL; 0 for each buffer's own
 * @param glow_width where the halo's width goes, or NULL; 0 for none
 * @param glow_alpha where the halo's share of the tint's alpha goes, or NULL
 */
void kl_render_line_style_get(unsigned int *style, float *width, float *glow_width,
                              unsigned char *glow_alpha);                           /* NULL pointers skipped */

/** Sets the colour the picture is cleared to at the start of each frame (black at first).
 * @param r red, 0 to 255
 * @param g green, 0 to 255
 * @param b blue, 0 to 255
 */
void kl_render_clearcolor_set(unsigned char r, unsigned char g, unsigned char b);   /* never fails */

/** Sets the camera offset: everything drawn afterwards is shifted so that the scene pixel
 * (x, y) lands at the picture's top-left corner; kl_render_offset(0, 0) undoes it. Stored
 * positions never change, only where they are drawn.
 * @param x the scene x, in pixels, that comes to the left edge
 * @param y the scene y, in pixels, that comes to the top edge
 */
void kl_render_offset(int x, int y);                                                /* never fails */

/** Fades the whole picture into a colour over a time, drawn by kl_loop over the finished
 * frame; once faded (kl_render_fade_status 2) the colour covers the picture until
 * kl_render_fade_out. Nothing happens while already fading in or fully faded; during a fade
 * out it starts again from clear.
 * @param time the fade's length in milliseconds; 0 completes it at the next frame
 * @param r the colour's red, 0 to 255
 * @param g the colour's green, 0 to 255
 * @param b the colour's blue, 0 to 255
 */
void kl_render_fade_in(unsigned int time, unsigned char r, unsigned char g, unsigned char b); /* never fails */

/** Fades the colour of kl_render_fade_in away again, from where the fade in stands. Nothing
 * happens when nothing is faded or a fade out is running.
 * @param time the fade's length in milliseconds
 */
void kl_render_fade_out(unsigned int time);                                         /* never fails */

/** Where the fade stands: 0 none, 1 fading in, 2 fully faded, -1 fading out.
 */
int kl_render_fade_status(void);                                                    /* 0 none, 1 in, 2 faded, -1 out */

/** Puts back the library's GL state (the camera offset, texturing, blending as last set)
 * after a program's own GL code changed it.
 */
void kl_render_state_restore(void);                                                 /* never fails */

/** Sets the colour logic operation that combines what is drawn with the picture, for
 * effects such as XOR cursors.
 * @param logicop 0 off (normal drawing), 1 AND, 2 NAND, 3 OR, 4 NOR, 5 XOR; any other value
 *        turns the logic operation on as COPY
 */
void kl_render_logic_op(unsigned int logicop);                                      /* 0 off; unknown: copy */

/* ---- the window and its picture ------------------------------------------------------ */

/* The picture is what the program draws, in its own pixels: the window's first size, or
 * the logical size once set. It is scaled into the window's drawable (pixels, which exceed
 * the window's screen points on a high-DPI display), keeping its aspect behind black bars;
 * line widths and point sizes scale with it, and the mouse reads in picture pixels. Set
 * the logical size before making buffers, tilesheets and menus: they keep the units of
 * their making. Without a window each call fails. */

/** Sets the picture's own size. The picture is scaled into the window's drawable, keeping
 * its aspect behind black bars; drawing, line widths, point sizes and the mouse work in
 * picture pixels. While a logical size is set the player may resize the window. Buffers,
 * tilesheets and menus keep the units they were made in: set the size before making them.
 * @param w the picture's width in its own pixels, 1 to 16384; 0 with h 0 goes back to the
 *        window's first size
 * @param h the picture's height in its own pixels, 1 to 16384; 0 with w 0 as above
 */
int kl_video_logical_size_set(int w, int h);                                        /* 0, or -1; 0 x 0 goes back to the window's size */

/** Resizes the window, held to the desktop's usable part (kl_video_desktop_usable_get) and
 * centred in it when it would reach past an edge. In full screen the size applies when full
 * screen ends.
 * @param w the window's new client width in screen points, 1 to 16384
 * @param h the window's new client height in screen points, 1 to 16384
 */
int kl_video_window_size_set(int w, int h);                                         /* 0, or -1: bad size or no window */

/** Makes the window cover its display, or brings it back. Full screen covers the desktop as
 * it is, never changing the display mode; GL state, textures and buffers carry over, and the
 * window comes back at its size from before.
 * @param on 1 covers the display, 0 goes back to the window
 * @return -1 also for a window opened full screen with a display mode of its own.
 */
int kl_video_fullscreen_set(int on);                                                /* 0, or -1: not changed */

/** Whether the window covers its display now.
 */
int kl_video_fullscreen_get(void);                                                  /* 1 full screen, 0 windowed */

/** The first display's desktop size in pixels. Usable before the window opens, after
 * kl_init_partial, to choose its size.
 * @param w where the desktop's width goes, or NULL; 0 when there is no display
 * @param h where the desktop's height goes, or NULL; 0 when there is no display
 */
int kl_video_desktop_size_get(int *w, int *h);                                      /* 0, or -1: no display; NULLs skipped */

/** The part of the desktop a window may cover: the display's size without its panels and
 * docks, of the window's display, or of the first display before the window opens (usable
 * after kl_init_partial). The window is always held inside it: a size asked for at start-up
 * or by kl_video_window_size_set is cut to it, and a window that would reach past its edge
 * is centred in it.
 * @param w where the usable width in screen points goes, or NULL; 0 when there is no display
 * @param h where the usable height in screen points goes, or NULL; 0 when there is no display
 */
int kl_video_desktop_usable_get(int *w, int *h);                                    /* 0, or -1: no display; NULLs skipped */

/** Where the picture landed in the window's drawable: its placement is fitted again at
 * every kl_loop, after the window changed size.
 * @param x where the picture's left edge goes, in drawable pixels from the left; or NULL
 * @param y where its top edge goes, in drawable pixels from the top; or NULL
 * @param w where its width in drawable pixels goes, or NULL
 * @param h where its height in drawable pixels goes, or NULL
 * @param scale where the drawable pixels per picture pixel go, or NULL
 */
void kl_video_drawable_get(int *x, int *y, int *w, int *h, float *scale);           /* the picture's place; NULLs skipped */

/** Smooths lines and points: their edges blend into what lies below. Smoothing blends, so it
 * shows whether or not kl_render_blend_enable is on; it costs more at large line widths.
 * @param on 1 draws lines and points smoothed, 0 with hard edges (the default)
 */
void kl_video_line_smooth_set(int on);                                              /* lines and points smoothed (1) or not; never fails */

/** Syncs the buffer swap to the display's refresh, or paces frames in kl_loop. With sync,
 * kl_loop sleeps only when the swap came back well inside a refresh period; with none it
 * paces every frame to 16 ms, as it does by default.
 * @param on 1 syncs to the display (adaptive sync when it can), 0 paces in kl_loop
 * @return what is in use: 2 adaptive sync (a late frame tears rather than waiting a whole
 *         refresh), 1 sync, 0 none.
 */
int kl_video_vsync_set(int on);                                                     /* 2 adaptive, 1 synced, 0 paced by kl_loop */

/** The sync in use: what kl_video_vsync_set returned last, 0 before.
 */
int kl_video_vsync_get(void);                                                       /* as kl_video_vsync_set */

/* ---- drawing: render buffers ---------------------------------------------------------- */

/* Buffers are drawn between kl_render_begin and kl_render_end; coordinates are picture
 * pixels (window pixels unless a logical size is set), (0, 0) at the top left. A buffer is
 * made once with its element count, its elements are moved when something changes (the GL
 * coordinates are worked out then, not at each draw), and any number of its first elements
 * is drawn each frame in one go, in the tint's colour. Indices past the end are ignored; a
 * draw count that is negative or too large draws the whole buffer. Every operation ignores
 * a NULL buffer. New elements are zero: a tile, line or rectangle never moved shows nothing,
 * a point never moved sits at the picture's centre. */

typedef void KELVO_LINE;
typedef void KELVO_POINT;
typedef void KELVO_RECT;

/** Makes a buffer of textured tiles drawn from one tilesheet.
 * @param tiles how many tile elements the buffer holds
 * @param tilesheet the sheet the tiles show (not owned: free the buffer before the sheet);
 *        NULL for none yet, set later with kl_render_tile_tilesheet
 * @return give it back with kl_render_tile_free.
 */
void *kl_render_tile_new(unsigned int tiles, void *tilesheet);                     /* buffer, or NULL */

/** Chooses which tile of the buffer's sheet an element shows.
 * @param buf a tile buffer
 * @param tile the element, 0 to the buffer's count - 1
 * @param tile_ts the sheet's tile number, counted row by row from the top-left tile
 */
void kl_render_tile_set(void *buf, unsigned int tile, unsigned int tile_ts);      /* tile_ts past the sheet: unchanged */

/** Places an element, sized one tile of the sheet.
 * @param buf a tile buffer with a sheet
 * @param tile the element, 0 to the buffer's count - 1
 * @param x the tile's left edge in pixels
 * @param y the tile's top edge in pixels
 */
void kl_render_tile_move(void *buf, unsigned int tile, int x, int y);             /* index out of range: ignored */

/** Chooses an element's tile and places it: kl_render_tile_set then kl_render_tile_move.
 * @param buf a tile buffer with a sheet
 * @param tile the element, 0 to the buffer's count - 1
 * @param tile_ts the sheet's tile number, row by row from the top-left tile
 * @param x the tile's left edge in pixels
 * @param y the tile's top edge in pixels
 */
void kl_render_tile_init(void *buf, unsigned int tile, unsigned int tile_ts, int x, int y); /* as set and move */

/** Shows any rectangle of the sheet's texture in an element, at its size, from the
 * element's present top-left corner: for pictures not cut on the tile grid.
 * @param buf a tile buffer with a sheet
 * @param tile the element, 0 to the buffer's count - 1
 * @param x the rectangle's left edge in the sheet, texture pixels
 * @param y the rectangle's top edge in the sheet, texture pixels
 * @param w the rectangle's width in pixels, also the element's new width
 * @param h the rectangle's height in pixels, also the element's new height
 */
void kl_render_tile_tilesheet_coord_set(void *buf, unsigned int tile, unsigned int x, unsigned int y,
                                        unsigned int w, unsigned int h);           /* index out of range: ignored */

/** Resizes a placed element, keeping its top-left corner; its tile is stretched to fit.
 * @param buf a tile buffer with a sheet
 * @param tile the element, 0 to the buffer's count - 1
 * @param w the new width in pixels
 * @param h the new height in pixels
 */
void kl_render_tile_size_set(void *buf, unsigned int tile, int w, int h);         /* index out of range: ignored */

/** Empties an element: it shows nothing until set and moved again.
 * @param buf a tile buffer
 * @param tile the element, 0 to the buffer's count - 1
 */
void kl_render_tile_clear(void *buf, unsigned int tile);                          /* index out of range: ignored */

/** Gives the buffer another sheet; elements keep their places and tile rectangles.
 * @param buf a tile buffer
 * @param tilesheet the new sheet (not owned), or NULL for none
 */
void kl_render_tile_tilesheet(void *buf, void *tilesheet);                        /* never fails */

/** Draws the buffer's first elements.
 * @param buf a tile buffer
 * @param tiles how many elements to draw from the first; negative or past the count draws all
 */
void kl_render_tile_draw(void *buf, int tiles);                                   /* nothing without a sheet */

/** Draws one tile of a sheet at once, without a buffer (slower per tile than a buffer).
 * @param tilesheet the sheet
 * @param tile the sheet's tile number, row by row from the top-left tile
 * @param x the tile's left edge in pixels
 * @param y the tile's top edge in pixels
 */
void kl_render_tile_blit(void *tilesheet, unsigned int tile, int x, int y);       /* tile past the sheet: nothing */

/** Frees a tile buffer (not its sheet).
 * @param buf a tile buffer, or NULL; invalid afterwards
 */
void *kl_render_tile_free(void *buf);                                             /* always NULL */

/** Makes a buffer of lines, all of one width.
 * @param lines how many lines the buffer holds
 * @param line_w the lines' width in pixels (1 for hairlines)
 * @return give it back with kl_render_line_free.
 */
KELVO_LINE *kl_render_line_new(unsigned int lines, unsigned int line_w);          /* buffer, or NULL */

/** Sets one line's end points.
 * @param buf a line buffer
 * @param line the line, 0 to the buffer's count - 1
 * @param x1 the first end's x in pixels
 * @param y1 the first end's y in pixels
 * @param x2 the second end's x in pixels
 * @param y2 the second end's y in pixels
 */
void kl_render_line_move(KELVO_LINE *buf, unsigned int line, int x1, int y1, int x2, int y2); /* out of range: ignored */

/** Reads one line's end points back in pixels; a coordinate may come back one lower than it
 * was set (the stored GL coordinate is truncated).
 * @param buf a line buffer
 * @param line the line, 0 to the buffer's count - 1
 * @param x1 where the first end's x goes; must not be NULL
 * @param y1 where the first end's y goes; must not be NULL
 * @param x2 where the second end's x goes; must not be NULL
 * @param y2 where the second end's y goes; must not be NULL
 */
void kl_render_line_get(KELVO_LINE *buf, unsigned int line, int *x1, int *y1, int *x2, int *y2); /* any NULL: nothing */

/** Draws the buffer's first lines in the tint's colour.
 * @param buf a line buffer
 * @param lines how many lines to draw from the first; negative or past the count draws all
 */
void kl_render_line_draw(KELVO_LINE *buf, int lines);                             /* never fails */

/** Frees a line buffer.
 * @param buf a line buffer, or NULL; invalid afterwards
 */
KELVO_LINE *kl_render_line_free(KELVO_LINE *buf);                                 /* always NULL */

/** Makes a circle: a line buffer whose lines kl_render_circle_move lays around a centre.
 * @param lines how many segments make the circle (8 draws an octagon; more is rounder); the
 *        buffer holds one more, which closes the gap the rounding of the step leaves
 * @param line_w the lines' width in pixels
 * @return give it back with kl_render_circle_free.
 */
KELVO_LINE *kl_render_circle_new(unsigned int lines, unsigned int line_w);        /* buffer of lines + 1, or NULL */

/** Lays the circle's lines around a centre.
 * @param buf a buffer from kl_render_circle_new
 * @param x the centre's x in pixels
 * @param y the centre's y in pixels
 * @param radius the radius in pixels
 */
void kl_render_circle_move(KELVO_LINE *buf, int x, int y, int radius);            /* under two lines: nothing */

/** Draws the whole circle in the tint's colour.
 * @param buf a buffer from kl_render_circle_new
 */
void kl_render_circle_draw(KELVO_LINE *buf);                                      /* never fails */

/** Frees a circle.
 * @param buf a buffer from kl_render_circle_new, or NULL; invalid afterwards
 */
KELVO_LINE *kl_render_circle_free(KELVO_LINE *buf);                               /* always NULL */

/** Makes a buffer of square points, all of one size.
 * @param points how many points the buffer holds
 * @param point_w the points' size (side) in pixels
 * @return give it back with kl_render_point_free.
 */
KELVO_POINT *kl_render_point_new(unsigned int points, unsigned int point_w);      /* buffer, or NULL */

/** Places one point.
 * @param buf a point buffer
 * @param point the point, 0 to the buffer's count - 1
 * @param x the point's centre x in pixels
 * @param y the point's centre y in pixels
 */
void kl_render_point_move(KELVO_POINT *buf, unsigned int point, int x, int y);    /* out of range: ignored */

/** Draws the buffer's first points in the tint's colour.
 * @param buf a point buffer
 * @param points how many points to draw from the first; negative or past the count draws all
 */
void kl_render_point_draw(KELVO_POINT *buf, int points);                          /* never fails */

/** Frees a point buffer.
 * @param buf a point buffer, or NULL; invalid afterwards
 */
KELVO_POINT *kl_render_point_free(KELVO_POINT *buf);                              /* always NULL */

/** Makes a buffer of filled rectangles.
 * @param rects how many rectangles the buffer holds
 * @return give it back with kl_render_rect_free.
 */
KELVO_RECT *kl_render_rect_new(unsigned int rects);                               /* buffer, or NULL */

/** Sets one rectangle by two opposite corners, in either order.
 * @param buf a rectangle buffer
 * @param rect the rectangle, 0 to the buffer's count - 1
 * @param x1 one corner's x in pixels
 * @param y1 that corner's y in pixels
 * @param x2 the opposite corner's x in pixels
 * @param y2 the opposite corner's y in pixels
 */
void kl_render_rect_move(KELVO_RECT *buf, unsigned int rect, int x1, int y1, int x2, int y2); /* out of range: ignored */

/** Reads one rectangle's corners back in pixels; a coordinate may come back one lower than it
 * was set.
 * @param buf a rectangle buffer
 * @param rect the rectangle, 0 to the buffer's count - 1
 * @param x1 where the first corner's x goes, or NULL
 * @param y1 where the first corner's y goes, or NULL
 * @param x2 where the opposite corner's x goes, or NULL
 * @param y2 where the opposite corner's y goes, or NULL
 */
void kl_render_rect_get(KELVO_RECT *buf, unsigned int rect, int *x1, int *y1, int *x2, int *y2); /* NULL outputs skipped */

/** Draws the buffer's first rectangles, filled with the tint's colour.
 * @param buf a rectangle buffer
 * @param rects how many rectangles to draw from the first; negative or past the count draws all
 */
void kl_render_rect_draw(KELVO_RECT *buf, int rects);                             /* never fails */

/** Frees a rectangle buffer.
 * @param buf a rectangle buffer, or NULL; invalid afterwards
 */
KELVO_RECT *kl_render_rect_free(KELVO_RECT *buf);                                 /* always NULL */

/* ---- tilesheets and images ------------------------------------------------------------- */

/* A tilesheet is one GL texture cut into a grid of equal tiles, numbered row by row from the
 * top-left one. Sheets are made empty (and filled by kl_render_tilesheet_update) or loaded
 * from image files, in which case they are shared by file name: a second load of the same
 * name gives the same sheet and counts one more holder, and each load is given back with
 * kl_render_tilesheet_free. A sheet may carry a tile animation, which copies frames from an
 * animation image into chosen tiles as time passes, so everything that shows those tiles
 * animates. Images are decoded (PNG, JPEG, BMP, TGA and the other formats stb_image reads)
 * through the file layer into 32-bit RGBA. */

/* Pixel formats. Sheets are made in KELVO_PFORMAT_ALPHA or, for any other request, RGBA8. */
enum KELVO_PFORMAT {
    KELVO_PFORMAT_RGBA8 = 0,
    KELVO_PFORMAT_RGBA4 = 1,
    KELVO_PFORMAT_RGB5A1 = 2,
    KELVO_PFORMAT_ALPHA = 3
};

/** Makes an empty sheet, for pictures a program draws itself. Its texture is the smallest
 * power of two wide and high that holds the tiles; its contents are undefined until
 * kl_render_tilesheet_update fills them. The frame loop does not animate it (see
 * kl_render_tilesheet_animate).
 * @param tiles_w how many tiles across
 * @param tiles_h how many tiles down
 * @param tile_w a tile's width in pixels
 * @param tile_h a tile's height in pixels
 * @param format KELVO_PFORMAT_ALPHA for one byte a pixel (an alpha mask that takes the
 *        tint's colour), anything else for 32-bit RGBA
 * @return give it back with kl_render_tilesheet_free.
 */
void *kl_render_tilesheet_new(unsigned int tiles_w, unsigned int tiles_h, unsigned int tile_w,
                              unsigned int tile_h, unsigned int format);            /* sheet, or NULL */

/** Loads an image as a sheet of tiles, or gives the sheet already loaded from that file
 * name (whatever tile size or format is asked for now).
 *
 * Tiles that do not fit whole at the right and bottom edges are dropped. Each tile's texture
 * rectangle starts at its first row that holds a pixel with any alpha: fully transparent top
 * rows are cut off and the rest is stretched to the tile's height when drawn, which is what
 * isometric drawing wants and changes nothing for tiles whose top row shows.
 * @param fname the image file, found along the search order
 * @param wsq a tile's width in pixels, not 0
 * @param hsq a tile's height in pixels, not 0
 * @param target_format KELVO_PFORMAT_ALPHA keeps only each pixel's alpha (a mask that takes
 *        the tint's colour); anything else keeps the colours, 32-bit RGBA
 * @return every load, shared or not, is given back with kl_render_tilesheet_free.
 */
void *kl_render_tilesheet_load(const char *fname, unsigned int wsq, unsigned int hsq,
                               unsigned int target_format);                         /* shared sheet, or NULL */

/** Loads an image as a sheet of isometric tiles: the same as kl_render_tilesheet_load, each
 * tile's visible height measured from its first row with any alpha.
 * @param fname the image file, found along the search order
 * @param wsq a tile's width in pixels, not 0
 * @param hsq a tile's full height in pixels (a block may be taller than the floor diamond)
 * @param target_format as for kl_render_tilesheet_load
 * @return given back with kl_render_tilesheet_free.
 */
void *kl_render_tilesheet_isom_load(const char *fname, unsigned int wsq, unsigned int hsq,
                                    unsigned int target_format);                    /* shared sheet, or NULL */

/** A sheet's sizes.
 * @param sheet the sheet
 * @param w where the width of its tiles together goes (tiles across x tile width), pixels; or NULL
 * @param h where the height of its tiles together goes, pixels; or NULL
 * @param tile_w where a tile's width in pixels goes, or NULL
 * @param tile_h where a tile's height in pixels goes, or NULL
 */
void kl_render_tilesheet_geometrics(void *sheet, unsigned int *w, unsigned int *h, unsigned int *tile_w,
                                    unsigned int *tile_h);                          /* NULL sheet: nothing */

/** Copies pixels into a rectangle of the sheet's texture, for sheets a program draws itself.
 * @param sheet the sheet
 * @param sheet_x the rectangle's left edge in texture pixels
 * @param sheet_y the rectangle's top edge in texture pixels
 * @param change_w the rectangle's width in pixels; it must end inside the texture (its
 *        power-of-two width)
 * @param change_h the rectangle's height in pixels; it must end inside the texture
 * @param data change_w x change_h pixels, rows packed from the top: 4 bytes a pixel (R, G, B,
 *        A) for an RGBA sheet, 1 byte (alpha) for an alpha sheet; the caller's memory, only
 *        read during the call
 */
void kl_render_tilesheet_update(void *sheet, unsigned int sheet_x, unsigned int sheet_y, unsigned int change_w,
                                unsigned int change_h, void *data);                 /* outside the texture: nothing */

/** Gives back one hold on a sheet; the last frees its texture, its animation and the
 * sheet. Buffers, maps and fonts that still show it must be freed first.
 * @param sheet the sheet, or NULL
 * @return the sheet itself while other holders remain (it stays valid for them).
 */
void *kl_render_tilesheet_free(void *sheet);                                        /* sheet while shared, else NULL */

/** Gives a sheet a tile animation read from a text file; a sheet takes one animation once.
 *
 * The file: its first line names the animation image (found along the search order), cut
 * into tiles of the sheet's tile size and numbered row by row. Then each animated tile is a
 * block of lines: `T` starts it, each `F src dst ms` line is a frame (tile src of the
 * animation image shown in tile dst of the sheet for ms milliseconds), and `E` ends it. Empty
 * lines and other lines are ignored. dst counts tiles in rows as wide as the sheet's texture.
 * Loaded sheets are stepped by every kl_loop; a tile shows its own picture until its first
 * frame change.
 * @param sheet the sheet, without an animation yet
 * @param fname the animation file, found along the search order
 * @return -1: no sheet, one animated already, no such file or no such image.
 */
int kl_render_tilesheet_animation_apply(void *sheet, const char *fname);            /* 0, or -1 */

/** Steps a sheet's animation by the last frame's length now: for sheets made with
 * kl_render_tilesheet_new, which kl_loop does not step (a loaded sheet stepped here too moves
 * twice as fast).
 * @param sheet the sheet
 */
void kl_render_tilesheet_animate(void *sheet);                                      /* NULL sheet: nothing */

/** How the sheet's texture is scaled when drawn larger or smaller than its pixels.
 * @param sheet the sheet
 * @param scaling 2 smooth (linear filtering); 1 or any other value blocky (nearest pixel)
 */
void kl_render_tilesheet_scale_algorithm(void *sheet, unsigned int scaling);        /* 2 linear, else nearest */

/** Decodes an image file into 32-bit RGBA pixels in memory, for a program's own use.
 *
 * Limits: the header is read before anything is decoded; an image wider or taller than 16384
 * pixels, or of more than 2^24 pixels (64 MiB as RGBA), is refused with "Unable to load image
 * <name>" on standard error. An undecodable file gives NULL without a message. The tilesheet,
 * tilemap and animation loaders read images through this loader and share its limits.
 * @param fname the image file, found along the search order
 * @return img_data holds w x h pixels, rows from the top, each pixel's bytes R, G, B, A in
 *         memory; the caller frees img_data with free().
 */
KELVO_IMGLOAD_DATA kl_img_load_raw(const char *fname);                              /* img_data NULL on failure */

/* ---- tilemaps -------------------------------------------------------------------------- */

/* A tilemap's cells: cell (x, y) is data[x + y * w]; the drawing state is the library's. */
typedef struct KELVO_TILEMAP {
    int w, h;
    unsigned int *data;
    void *render;
} KELVO_TILEMAP;

/* ---- sprites --------------------------------------------------------------------------- */

/* Sprites live inside tilemaps and have no exported operations. */

/* ---- text ---------------------------------------------------------------------------- */

/* A font is a TrueType file rasterised at one pixel height into glyph cache pages (alpha
 * tilesheets) as characters are first used. A text surface holds a run of placed glyphs at a
 * place on the picture: append text to it once, draw it every frame, reset it for new text.
 * Text is UTF-8 and drawn in the tint's colour (or each glyph's own, on a colour surface).
 * Fonts live until the process ends: there is no call that frees one. */

/* How characters follow each other (a surface's primary orientation) and how lines follow
 * each other (its secondary one). */
typedef enum KELVO_FONT_ORIENTATION {
    KELVO_TEXT_O_LEFT_TO_RIGHT = 0,
    KELVO_TEXT_O_RIGHT_TO_LEFT = 1,
    KELVO_TEXT_O_TOP_TO_BOTTOM = 2
#ifndef RIDIDODA_NO_DEPRECATED
    ,
    TEXT_O_LEFT_TO_RIGHT RIDIDODA_DEPRECATED("KELVO_TEXT_O_LEFT_TO_RIGHT") = 0,
    TEXT_O_RIGHT_TO_LEFT RIDIDODA_DEPRECATED("KELVO_TEXT_O_RIGHT_TO_LEFT") = 1,
    TEXT_O_TOP_TO_BOTTOM RIDIDODA_DEPRECATED("KELVO_TEXT_O_TOP_TO_BOTTOM") = 2
#endif
} KELVO_FONT_ORIENTATION;
#ifndef RIDIDODA_NO_DEPRECATED
typedef KELVO_FONT_ORIENTATION FONT_ORIENTATION RIDIDODA_DEPRECATED("KELVO_FONT_ORIENTATION");
#endif

/** Loads a TrueType font at one pixel height. The font stays loaded until the process ends.
 *
 * Checks: only TrueType outlines are taken (CFF/OpenType "OTTO" fonts are refused). Before
 * the rasteriser sees the file, every table it reads is checked against the file: the table
 * directory, the character map subtable it uses (formats 0, 4, 6, 12, 13), head, hhea, hmtx,
 * maxp, loca, every glyph's contours, flags and coordinates, composite glyphs (placed by
 * offsets, at most 16 levels deep, 256 components and 2^17 outline points in all, never
 * containing themselves), and kerning (GPOS pair adjustments, else the kern table). A font
 * failing any check, or a pixel height whose scale exceeds 16384 times the font's units,
 * gives NULL and "Unable to load font <name>" on standard error (a missing file: "Unable to
 * open file <name>"). A character mapped to a glyph the font does not hold draws as the
 * missing glyph; a glyph whose outline leaves its own bounding box is drawn blank.
 * @param fname the .ttf file, found along the search order
 * @param pixel_height the height glyphs are rasterised at, in pixels (the line height before
 *        the font's line gap); more than 0
 * @param page_w the width in pixels of each glyph cache page, a texture (rounded up to a power
 *        of two); 512 x 512 holds a few hundred glyphs at 32 pixels
 * @param page_h the height in pixels of each glyph cache page (rounded up to a power of two);
 *        a glyph taller or wider than a page cannot be drawn
 */
void *kl_font_load(const char *fname, int pixel_height, int page_w, int page_h);   /* font, or NULL */

/** The advance of one character: how far the pen moves after it, in pixels.
 * @param font a font from kl_font_load
 * @param s UTF-8 text whose first character is measured; NULL or "" gives 0
 */
int kl_font_glyph_w(void *font, const char *s);                                     /* advance of the first character; 0 for a NULL font */

/** The width of a text on one line: the sum of its characters' advances in pixels (newlines
 * and wrapping not considered, kerning left out).
 * @param font a font from kl_font_load
 * @param string UTF-8 text; NULL gives 0
 */
int kl_font_string_w(void *font, const char *string);                               /* pixels; 0 for a NULL font */

/** The font's pixel height, as given to kl_font_load.
 * @param font a font from kl_font_load
 */
int kl_font_glyph_h(void *font);                                                    /* pixel height, -1 for a NULL font */

/** The line advance in pixels: the pixel height plus the font's line gap.
 * @param font a font from kl_font_load
 */
int kl_font_glyph_hs(void *font);                                                   /* line advance, -1 for a NULL font */

/** The width of the first word of a text: the characters before the first space, newline or
 * the end.
 * @param font a font from kl_font_load
 * @param string UTF-8 text; NULL counts as ""
 * @param bytes where the word's length in bytes goes, or NULL
 */
int kl_font_word_w(void *font, const char *string, int *bytes);                     /* first word's width; 0 for a NULL font */

/** Measures a text wrapped at whole words into lines of a width, as a text surface wraps it
 * (a word longer than a line is broken between characters; newlines start new lines).
 * @param font a font from kl_font_load
 * @param string UTF-8 text
 * @param linelen the width lines wrap at, in pixels; a line is kept shorter than this
 * @param string_w where the widest line's width in pixels goes, or NULL; 0 when nothing fits
 * @return the height in pixels: lines x kl_font_glyph_hs; 0 also for NULL text and when not
 *         even one character fits a line.
 */
int kl_font_string_geometrics(void *font, const char *string, int linelen,
                              int *string_w);                                       /* wrapped height; 0 when nothing fits */

/** Places a character in the font's glyph cache if it is not there yet, and says where: a
 * program drawing text its own way takes the glyph from that page.
 *
 * Before 0.2 this was textGlyphCoords, which stays for one release as a deprecated alias.
 * @param font a font from kl_font_load
 * @param ch UTF-8 text whose first character is looked up
 * @param x where the glyph's left edge on its cache page goes, in page pixels; or NULL
 * @param y where the glyph's top edge on its cache page goes, in page pixels; or NULL
 * @param w where the glyph's width in pixels goes, or NULL
 * @param h where the glyph's height in pixels goes, or NULL
 * @param ts where the page's tilesheet handle goes (the font's, not to be freed), or NULL
 * @return nothing is written when there is no font, no text or no glyph.
 */
void kl_font_glyph_coords(void *font, const char *ch, int *x, int *y, int *w, int *h,
                          void **ts);                                               /* nothing written when no glyph */
#ifndef RIDIDODA_NO_DEPRECATED
/** The name kl_font_glyph_coords had before 0.2, kept for one release; it does the same.
 * @param font as for kl_font_glyph_coords
 * @param ch as for kl_font_glyph_coords
 * @param x as for kl_font_glyph_coords
 * @param y as for kl_font_glyph_coords
 * @param w as for kl_font_glyph_coords
 * @param h as for kl_font_glyph_coords
 * @param ts as for kl_font_glyph_coords
 */
void textGlyphCoords(void *font, const char *ch, int *x, int *y, int *w, int *h,
                     void **ts) RIDIDODA_DEPRECATED("kl_font_glyph_coords");        /* as kl_font_glyph_coords */
#endif

/** Makes a text surface whose glyphs are drawn in the tint's colour.
 * @param font a font from kl_font_load; it must outlive the surface
 * @param glyphs how many glyphs the surface holds (spaces and newlines take none); text
 *        appended beyond is dropped
 * @param linelen the width lines wrap at, in pixels: text wraps at whole words to stay
 *        narrower; 0xFFFFFFFF (~0u) never wraps (0 puts every character on a line of its own)
 * @param x the left edge of the text in pixels
 * @param y the top of the first line in pixels
 * @return give it back with kl_text_surface_free.
 */
void *kl_text_surface_new(void *font, int glyphs, unsigned int linelen, int x, int y);       /* surface, or NULL */

/** Makes a text surface whose glyphs each carry a colour (set with
 * kl_text_surface_color_next), for text of several colours in one draw.
 * @param font a font from kl_font_load; it must outlive the surface
 * @param glyphs how many glyphs the surface holds
 * @param linelen the width lines wrap at, in pixels; 0xFFFFFFFF (~0u) never wraps
 * @param x the left edge of the text in pixels
 * @param y the top of the first line in pixels
 * @return give it back with kl_text_surface_free.
 */
void *kl_text_surface_color_new(void *font, int glyphs, unsigned int linelen, int x, int y); /* surface, or NULL */

/** Empties a surface for new text: the pen goes back to the start; colour and orientation
 * stay.
 * @param surface a text surface
 */
void kl_text_surface_reset(void *surface);                                          /* NULL ignored */

/** Frees a surface (not its font).
 * @param surface a text surface, or NULL; invalid afterwards
 */
void *kl_text_surface_free(void *surface);                                          /* always NULL */

/** Appends one character, wrapping to a new line first when it would reach the line length.
 * @param surface a text surface
 * @param c UTF-8 text whose first character is appended ("\n" starts a new line); a
 *        malformed byte counts as one character
 * @return the bytes that character took, to step through a string; 0 for NULL or "" text.
 */
int kl_text_surface_char_append(void *surface, const char *c);                      /* bytes taken; 1 for a NULL surface */

/** Appends a text, wrapping at whole words.
 * @param surface a text surface
 * @param string UTF-8 text ("\n" starts a new line); NULL appends nothing
 */
void kl_text_surface_string_append(void *surface, const char *string);              /* full: the rest is dropped */

/** Sets the colour of the glyphs appended next on a colour surface (white at first); on a
 * plain surface it is kept but not drawn.
 * @param surface a text surface, best from kl_text_surface_color_new
 * @param r red, 0 to 255
 * @param g green, 0 to 255
 * @param b blue, 0 to 255
 */
void kl_text_surface_color_next(void *surface, unsigned char r, unsigned char g,
                                unsigned char b);                                   /* NULL ignored */

/** Draws the surface's glyphs (the tint multiplies their colour); call it every frame
 * between kl_render_begin and kl_render_end.
 * @param surface a text surface
 */
void kl_text_surface_draw(void *surface);                                           /* NULL or empty: nothing drawn */

/** Moves the pen right before the next glyph, as blank space; wrapping does not count it.
 * @param surface a text surface
 * @param pixels how far to move, in pixels; negative moves left
 */
void kl_text_surface_offset_next_add(void *surface, int pixels);                    /* NULL ignored */

/** Puts the pen at a distance from the line's start, for columns and tabs.
 * @param surface a text surface
 * @param x_pos the distance in pixels from the line's start along the writing direction
 *        (rightwards, leftwards for right-to-left text, downwards for top-to-bottom)
 */
void kl_text_surface_offset_next_set(void *surface, int x_pos);                     /* NULL ignored */

/** Sets the directions text runs in, for the glyphs appended next.
 *
 * Before 0.2 the type was FONT_ORIENTATION and its values TEXT_O_*; those names stay for one
 * release as deprecated aliases.
 * @param surface a text surface
 * @param prim how characters follow each other: a KELVO_FONT_ORIENTATION,
 *        KELVO_TEXT_O_LEFT_TO_RIGHT by default
 * @param sec how lines follow each other: a KELVO_FONT_ORIENTATION, KELVO_TEXT_O_TOP_TO_BOTTOM
 *        by default
 */
void kl_text_surface_orientation(void *surface, int prim, int sec);                 /* unknown orientations ignored */

/* ---- input --------------------------------------------------------------------------- */

/* Input is read by kl_loop from the window's events, so it changes only there. The logical
 * pad (KELVO_KEYS) has twelve buttons driven by keys through the key bindings (up to four
 * keys a button, slot 0 being the key map's), the mouse buttons and the modifier keys; the
 * raw key stack keeps every key press and release in order, for text entry and key
 * choosers. */

/** The buttons down now, less those marked consumed with kl_keys_set and not yet released.
 */
KELVO_KEYS kl_keys_get(void);                                                       /* held minus consumed buttons */

/** A button word with every bit 0, to build a mask for kl_keys_set.
 */
KELVO_KEYS kl_keys_zero(void);                                                      /* all bits 0 */

/** Marks buttons consumed: kl_keys_get reads them as up until they are released and
 * pressed anew, so one press acts once.
 * @param button a word whose set bits are the buttons to consume, such as the result of
 *        kl_keys_get, or kl_keys_zero with some bits set
 */
void kl_keys_set(KELVO_KEYS button);                                                /* mark buttons consumed */

/** Puts back the default key map: the arrow keys for the directions, S for x, W for y, left
 * Ctrl for a, left Alt for b, Return for start, Escape for select, A for l and D for r.
 * Every button starts up. The other key binding slots are cleared.
 */
void kl_keymapping_reset(void);                                                     /* default map, all buttons up */

/** Sets the key map: each entry becomes slot 0 of its button's key bindings and the other
 * slots are cleared. Every mapped button starts up: a key held now counts again once it is
 * let go and pressed anew.
 * @param map one HOV_KEY_ code per button (0 binds none), usually kl_keymapping_get's result
 *        with some entries changed
 */
void kl_keymapping_set(KELVO_INPUT_MAP map);                                        /* never fails */

/** The key map: slot 0 of each button's key bindings.
 */
KELVO_INPUT_MAP kl_keymapping_get(void);                                            /* copy of the map */

/** Keeps the mouse reporting to the window while it is dragged outside it (SDL's mouse
 * capture).
 */
void kl_input_grab(void);                                                           /* never fails */

/** Lets the mouse go again after kl_input_grab.
 */
void kl_input_release(void);                                                        /* never fails */

/** The mouse: its position in picture pixels, its buttons and the wheel steps since the last
 * call, which this call resets.
 */
KELVO_MOUSE kl_mouse_get(void);                                                     /* copy; resets the wheel */

/** The analog sticks of the first two joysticks present at start. Further axes (a pad's
 * triggers, its right stick) are not read.
 * @param js0_x where the first joystick's axis 0 (x) goes, -32768 (left) to 32767; or NULL
 * @param js0_y where its axis 1 (y) goes, -32768 (up) to 32767; or NULL
 * @param js1_x where the second joystick's axis 0 goes; or NULL
 * @param js1_y where the second joystick's axis 1 goes; or NULL
 */
void kl_joystick_get(int *js0_x, int *js0_y, int *js1_x, int *js1_y);               /* NULL pointers skipped */

/** Pushes an entry on the raw key stack, as if a key had been pressed or released; it
 * presses no button and types nothing into text inputs. The entry's position (scancode) is 0.
 * @param sym a HOV_KEY_ code
 * @param action 1 pressed, 2 released
 * @param unicode the character the key typed, a Unicode code point, or 0
 */
void kl_key_raw_push(int sym, int action, int unicode);                             /* dropped when full (4096) */

/** Pushes a whole entry back on the raw key stack, its position included. A program that
 * takes some entries off the stack puts the others back with it, unchanged.
 * @param key an entry as kl_key_raw_pop gives it, its scancode included
 */
void kl_key_raw_entry_push(KELVO_RAW_KEY key);                                      /* as kl_key_raw_push, position kept */

/** Takes the newest entry off the raw key stack. A key's entries carry its position in
 * scancode (HOV_KEY_SCANCODE_BASE plus its scancode, 0 for pad buttons and pushed entries).
 * A pad plugged in or out is an entry HOV_KEY_PAD_ADDED or HOV_KEY_PAD_REMOVED with action 1.
 */
KELVO_RAW_KEY kl_key_raw_pop(void);                                                 /* newest first; all 0 when empty */

/** Empties the raw key stack and forgets the characters typed so far, so no text input
 * takes them: a screen that begins drops what was typed before it.
 */
void kl_key_raw_clear(void);                                                        /* never fails */

/** A key's name for the player to read, as the current keyboard layout labels it: a
 * position code (HOV_KEY_SCANCODE_BASE plus a scancode) is named by what the layout prints
 * on that key (the key where US keyboards print Z is "Y" under a German layout); pad codes
 * have names such as "A", "Start", "Left Shoulder", "D-Pad Up".
 * @param sym a HOV_KEY_ code of any kind: a key's symbol, its position or a pad button
 * @return the string belongs to the library (do not free it); "unknown" for a code with none.
 */
const char *kl_key_name_get(int sym);                                               /* a printable name, never NULL */

/** Turns character translation on or off: while on, each key press on the raw key stack
 * carries the character the keyboard's layout typed with it (unicode), and text inputs take
 * those characters; a key that types none (a letter with Control held) types nothing there.
 * While off, text inputs take a key's own ASCII code (letters upper-cased with Shift held).
 * @param enable 1 on, 0 off
 */
void kl_input_unicode(int enable);                                                  /* never fails */

/** Binds a key to a button in one of its slots. A button is down while any of its bound keys
 * is held. Each code drives only the first button, in map order, that binds it; a key has
 * two codes (symbol and position) and may so drive two. A key held while its binding
 * changes counts again once pressed anew; other held keys keep their buttons.
 * @param button a KELVO_BUTTON_ index (map order)
 * @param slot 0 to KELVO_KEYBINDING_SLOTS - 1; slot 0 is the key map's entry
 * @param code a HOV_KEY_ code: a key's symbol, its position HOV_KEY_SCANCODE_BASE + scancode,
 *        or a pad button (HOV_KEY_PAD_A ...); 0 binds nothing
 * @return nothing changes on 0.
 */
int kl_keybinding_set(int button, int slot, unsigned int code);                     /* 1, or 0: button or slot out of range */

/** The code bound to a button in a slot.
 * @param button a KELVO_BUTTON_ index
 * @param slot 0 to KELVO_KEYBINDING_SLOTS - 1
 */
unsigned int kl_keybinding_get(int button, int slot);                               /* the code, 0: none or out of range */

/** How many pads (game controllers) are connected now. Every pad SDL knows a mapping for is
 * opened at start and as it is plugged in, and closed when unplugged (its held buttons are
 * let go first). Mappings come from SDL's database, SDL_GAMECONTROLLERCONFIG, and a file
 * gamecontrollerdb.txt in the write directory when there is one (a regular file of at most
 * 16 MiB; anything else adds no mappings). Pad buttons and the d-pad
 * are keys HOV_KEY_PAD_A to HOV_KEY_PAD_DPAD_RIGHT (of any pad, down while one pad holds
 * them); the left stick of any pad holds up, down, left and right whatever the bindings,
 * tilted past 8000 of 32767 and kept until back under 6000.
 */
int kl_pad_count(void);                                                             /* pads connected now */

/** Whether the window has the keyboard focus and is on screen. It follows the events that
 * kl_loop drains, so it changes only there. It starts at 1, and a window that never hears
 * about focus (an X display without a window manager) stays at 1; before start-up it is 1.
 *
 * Losing the keyboard focus or being minimised (or hidden) lets go of every button (keys,
 * mouse buttons, modifiers) and puts key releases on the raw stack; when focus comes back a
 * button counts again only once it is pressed anew. A game that should not run on while the
 * player is away pauses when this turns 0.
 */
int kl_window_focused(void);                                                        /* 1 focused and on screen, 0 not */

/* ---- sound --------------------------------------------------------------------------- */

/* Sounds are resources loaded once and played any number of times at once, in up to 16
 * playbacks, each known by a playback key (keys count up from 0). preload 1 keeps the sound
 * in source form and decodes it while it plays; any other value decodes it now. makemono is
 * the output channel count: 1 mono, 2 stereo. Volumes: 128 is unity gain. Without a sound
 * device the mixer runs silent (one line on stderr says why): everything succeeds and sounds
 * end when they would have. Any device SDL opened as asked counts as one,
 * SDL_AUDIODRIVER=dummy and disk included. The mixer runs on SDL's sound thread under a
 * lock; the sound calls themselves belong to the main thread, and a playback that ends is
 * closed there, at the next sound call or kl_loop. */

/* Volumes, 0..128 with 128 unity (the default): the master one scales every playback, the
 * effects and music ones the playbacks of their kind, on top of each playback's own volumes.
 * Modules play as music, Vorbis sounds as effects unless kl_sound_kind_set makes them music. */
enum KELVO_SOUND_KIND {
    KELVO_SOUND_MASTER = 0,
    KELVO_SOUND_EFFECTS = 1,
    KELVO_SOUND_MUSIC = 2
};

/** Loads an Ogg Vorbis sound.
 * @param fname the .ogg file, found along the search order
 * @param preload 1 streams it: the file stays open and is decoded while it plays (for music);
 *        any other value (0) decodes it all now (for short effects played often)
 * @param makemono the output's channel count: 1 mono, 2 stereo
 * @return With preload other than 1 the whole stream is decoded now: NULL also when its
 *         stated length passes ten minutes or more than 4096 frames per byte of its file (no
 *         valid stream holds more), a sign of damage. Give it back with kl_sound_unload.
 */
void *kl_sound_streamed_load(const char *fname, int preload, int makemono);        /* Ogg Vorbis resource, or NULL */

/** Loads a tracker module (MOD, XM, S3M, IT and the other formats libmodplug plays).
 * @param fname the module file, found along the search order
 * @param preload 1 renders it while it plays (it repeats 55 times before it ends); any other
 *        value renders it all now (its whole seconds plus one, at most ten minutes), without
 *        holding up sound output
 * @param makemono the output's channel count: 1 mono, 2 stereo
 * @return give it back with kl_sound_unload.
 */
void *kl_sound_tracked_load(const char *fname, int preload, int makemono);         /* tracker module resource, or NULL */

/** Stops every playback of a sound and frees it.
 * @param sound_resource a sound from kl_sound_streamed_load or kl_sound_tracked_load, or
 *        NULL; invalid afterwards
 */
void *kl_sound_unload(void *sound_resource);                                        /* stops its playbacks, frees; NULL */

/** Starts a playback of a sound in a free slot of the 16; a sound may play in several at
 * once.
 * @param sound_resource a loaded sound
 * @param loop has no effect (pass 0): a sound plays once, a module rendered while playing
 *        repeats as kl_sound_tracked_load says
 * @param vol_l the left volume, 0 silent to 128 unity (more amplifies and may clip)
 * @param vol_r the right volume, 0 to 128 likewise
 * @param jmpto has no effect (pass 0): a playback starts at the sound's beginning
 * @return -1 also when all 16 slots are busy; the key is what kl_sound_stop and its kin take.
 */
int kl_sound_play(void *sound_resource, int loop, int vol_l, int vol_r, int jmpto); /* playback key, or -1 */

/** Stops a playback; its slot is free at once.
 * @param playback_key a key from kl_sound_play; a key that ended already is ignored
 */
void kl_sound_stop(int playback_key);                                               /* unknown key: nothing */

/** Stops every playback.
 */
void kl_sound_stop_all(void);                                                       /* never fails */

/** Whether a playback is still playing.
 * @param playback_key a key from kl_sound_play
 */
int kl_sound_playback_status(int playback_key);                                     /* 0 playing, -1 not */

/** Changes a running playback's volumes, heard from the next mix on.
 * @param playback_key a key from kl_sound_play
 * @param vol_l the new left volume, 0 to 128 unity
 * @param vol_r the new right volume, 0 to 128 unity
 */
void kl_sound_playback_volume_set(unsigned int playback_key, int vol_l, int vol_r); /* unknown key: nothing */

/** Turns the output compressor on (it is on from start-up): when playbacks together would
 * clip, the whole mix is turned down at once and recovers smoothly.
 */
void kl_sound_compression_enable(void);                                             /* never fails */

/** Turns the output compressor off: a mix too loud clips.
 */
void kl_sound_compression_disable(void);                                            /* never fails */

/** Whether sound reaches an output device.
 *
 * When start-up cannot open a sound device it writes one line on standard error,
 * `ridIdoda: Unable to open audio (<SDL's reason>), playing on without sound`, and goes on
 * with a silent output: loads, plays and stops succeed, sounds (streams decoded, modules
 * rendered) advance in real time and end, freeing their slots, when they would have ended if
 * heard. Any device SDL opened as the environment asked counts as available, the
 * SDL_AUDIODRIVER=dummy and disk drivers included; only the silent stand-in gives 0.
 * @return 0 also before start-up and after the sound output has been released; never fails.
 */
int kl_audio_available(void);                                                       /* 1 sound reaches a device, 0 silent mixer or not started */

/** Sets a volume of a kind. Every volume is 128 at start-up. A playback's own volumes are
 * multiplied by the master volume and its kind's volume, each over 128, and rounded down
 * before they scale its samples, so at 128 the output is exactly what it is without these
 * calls. The change is heard from the next mix on, by playbacks already running too.
 * @param kind KELVO_SOUND_MASTER (0), KELVO_SOUND_EFFECTS (1) or KELVO_SOUND_MUSIC (2)
 * @param volume 0 silent to 128 unity; values outside are held to that range
 * @return nothing happens for an unknown kind or before start-up.
 */
void kl_sound_volume_set(int kind, int volume);                                     /* unknown kind: nothing; held to 0..128 */

/** A kind's volume.
 * @param kind KELVO_SOUND_MASTER, KELVO_SOUND_EFFECTS or KELVO_SOUND_MUSIC
 */
int kl_sound_volume_get(int kind);                                                  /* 0..128, or -1 unknown kind or not started */

/** Chooses which kind volume scales a sound's playbacks, those running and those started
 * later. Tracker modules load as music, Ogg Vorbis sounds as effects.
 * @param sound_resource a loaded sound
 * @param kind KELVO_SOUND_EFFECTS or KELVO_SOUND_MUSIC
 */
void kl_sound_kind_set(void *sound_resource, int kind);                             /* NULL or not EFFECTS/MUSIC: nothing */

/* ---- string tables --------------------------------------------------------------------- */

/* A string table (.stz, compiled by tools/stzc from a text source) holds named sections of
 * key/value strings. Opening reads the list of sections; a section's strings are inflated
 * when it is loaded and freed when it is unloaded, so a program keeps in memory only what it
 * uses (one language, one level's texts). A lookup searches the loaded sections. Lookups on
 * a table no thread is loading, unloading or closing may run on any thread. */

/* The names of a table's sections in file order; valid until the table is closed. */
typedef struct KELVO_STRINGTABLE_SEC_LIST {
    const char **name;
    unsigned int names;
} KELVO_STRINGTABLE_SEC_LIST;

/** Opens a string table and reads its section list; no section is loaded yet.
 * @param fname the .stz file, found along the search order; it stays open until the table is
 *        closed
 * @return give it back with kl_stringtable_close.
 */
void *kl_stringtable_open(const char *fname);                                       /* table, or NULL: missing or damaged */

/** Closes a table and frees every loaded section; the strings it gave are invalid afterwards.
 * @param stringtable a table, or NULL
 */
void *kl_stringtable_close(void *stringtable);                                      /* always NULL */

/** Loads a section's strings, so kl_stringtable_entry finds them.
 *
 * Caps: a section's string data and its entry table (12 bytes an entry) are each at most
 * 16 MiB (16,777,216 bytes) once inflated, and each compressed block at most 18 MiB and
 * inside the file. A section claiming more is refused with -1 before anything is allocated
 * for it.
 * @param stringtable a table
 * @param section the section's name, as in the table's source
 */
int kl_stringtable_section_load(void *stringtable, const char *section);           /* 0 loaded, -1 unknown or damaged */

/** Frees a loaded section's strings; strings it gave are invalid afterwards.
 * @param stringtable a table
 * @param section the section's name
 */
int kl_stringtable_section_unload(void *stringtable, const char *section);         /* 0, -1 no table or no such section */

/** The names of the table's sections, loaded or not.
 * @param stringtable a table
 * @return the list belongs to the table (do not free it) and lasts until it is closed.
 */
const KELVO_STRINGTABLE_SEC_LIST *kl_stringtable_section_list(void *stringtable);   /* inside the table, NULL for NULL */

/** Looks a key up in the loaded sections, the first section in file order first.
 * @param stringtable a table; NULL gives entry back
 * @param entry the key, as in the table's source
 * @return the value, owned by the table and valid until its section is unloaded or the table
 *         closed; a missing key gives entry itself back, so a program shows the key rather
 *         than nothing.
 */
const char *kl_stringtable_entry(void *stringtable, const char *entry);             /* value, else entry; "(NULL)" for NULL */

/* ---- maps -------------------------------------------------------------------------------- */

/* A KLMZ map is a Tiled map (.tmx) compiled by tools/tmx2klmz: layers of cells with their
 * tilesets, objects, and property lists of strings. Loading a map loads each layer's tileset
 * image (the "tileset" property, of the layer or else of the map) and applies a tile
 * animation when an "animation" property names one; the sheets are shared and the frame loop
 * animates them. A program draws the cells itself, each a tile of its layer's sheet (see
 * examples/mapscroll.c and examples/isometric.c). */

/* A KLMZ map as loaded. Counts, camera and isometric are read-only; cell values in a
 * layer's tilemap data may be changed and show once that tilemap is rebuilt. */
typedef char KELVO_MAP_STRINGDATA;

/* One property: key and value point into the map's string data; both NULL end a list. */
typedef struct KELVO_MAP_REF {
    const char *key;
    const char *value;
} KELVO_MAP_REF;

typedef struct KELVO_MAP_LAYER {
    KELVO_TILEMAP *tilemap;
    void *ts;                      /* the layer's tilesheet */
    KELVO_MAP_REF *ref;            /* the layer's property list */
    unsigned int offset_x;         /* orthogonal: camera offset; isometric: row height */
    unsigned int offset_y;         /* camera offset */
    unsigned int tile_w, tile_h;   /* the tile size in use */
} KELVO_MAP_LAYER;

typedef struct KELVO_MAP_OBJECT {
    unsigned int x, y, l;
    KELVO_MAP_REF *ref;            /* the object's property list */
} KELVO_MAP_OBJECT;

typedef struct KELVO_MAP {
    KELVO_MAP_LAYER *layer;
    unsigned int layers;
    KELVO_MAP_OBJECT *object;
    unsigned int objects;
    KELVO_MAP_REF *prop;           /* the map's own property list */
    KELVO_MAP_STRINGDATA *stringdata;
    KELVO_MAP_REF *stringrefs;
    int cam_x, cam_y;
    unsigned int isometric;
} KELVO_MAP;

/** Loads a KLMZ map with its tilesets and their animations.
 *
 * Caps: the string data, the reference table, the object table (16 bytes an object) and the
 * layer table (32 bytes a layer) each inflate to at most 16 MiB; a map has at most 64
 * layers; a layer is at most 65,536 cells wide and high, and all layers together hold at
 * most 16,777,216 cells (64 MiB); a tile is at most 4096 pixels wide and high; a layer's
 * offsets are at most 2^28 pixels either way; an isometric layer's row height is at most
 * 4096 pixels and its tiles at most 16 rows tall. A map claiming more is refused with NULL
 * before anything is allocated for the claim. Each layer's tilemap keeps a quad for every
 * cell of the window it can show (a layer of one-pixel tiles keeps tens of MiB); a map whose
 * layers together keep more than 256 MiB is refused with NULL as its layers are built.
 * @param fname the .klmz file, found along the search order; its tileset images and
 *        animation files are found the same way
 * @return give it back with kl_map_unload.
 */
KELVO_MAP *kl_map_load(const char *fname);                                          /* map, or NULL */

/** Loads a KLMZ map drawn with tiles of another size than the map was made with (a
 * high-resolution tileset, say). The caps of kl_map_load apply to the sizes used, so an
 * override above 4096 gives NULL.
 * @param fname the .klmz file, found along the search order
 * @param tile_w the tile width in pixels to use; 0 or less keeps the file's
 * @param tile_h the tile height in pixels to use; 0 or less keeps the file's
 * @return give it back with kl_map_unload.
 */
KELVO_MAP *kl_map_load_override(const char *fname, int tile_w, int tile_h);         /* map, or NULL; sizes <= 0 keep the file's */

/** Frees a map: its layers, tilemaps, objects and strings, and gives back its hold on each
 * tilesheet.
 * @param map a map from kl_map_load, or NULL; it and every string it gave are invalid
 *        afterwards
 */
KELVO_MAP *kl_map_unload(KELVO_MAP *map);                                           /* always NULL */

/** Looks a key up in a property list.
 * @param ref a property list of a map: map->prop, map->layer[i].ref or map->object[i].ref
 * @param key the property's name
 * @return the value points into the map's strings (valid until kl_map_unload); a missing
 *         key gives the library's constant string "NO SUCH KEY".
 */
const char *kl_map_prop(KELVO_MAP_REF *ref, const char *key);                       /* value, or "NO SUCH KEY" */

/** Looks a key up in a layer's property list.
 * @param map a map from kl_map_load
 * @param layer the layer's index, 0 to map->layers - 1
 * @param key the property's name
 */
const char *kl_map_layer_prop(KELVO_MAP *map, int layer, const char *key);          /* value, "NO SUCH KEY" or "LAYER OUT OF BOUND" */

/** Moves the map's camera: cam_x and cam_y take the position, and each layer's drawing
 * state the position plus that layer's offsets.
 * @param map a map from kl_map_load
 * @param x the map x, in pixels, that comes to the picture's left edge
 * @param y the map y, in pixels, that comes to the picture's top edge
 */
void kl_map_camera_move(KELVO_MAP *map, int x, int y);                              /* NULL map: nothing */

/* ---- menus ---------------------------------------------------------------------------- */

/* Widgets are driven by one kl_menu_loop call per frame inside the drawing: -1 while the
 * widget waits (and always while hidden), then the chosen option, value or cursor index, or
 * -2 after a cancel. Button b accepts, a cancels; lists move with up and down (held, they
 * repeat after a second) or left and right, spin buttons step with up and down. A widget
 * reads the buttons through kl_keys_get and consumes what it uses. Every operation accepts a
 * NULL widget. Widgets keep the pixel units in force when they were made, and draw their
 * highlight in amber unless kl_menu_shade_color says otherwise. */

/** Makes a menu of options side by side, chosen with left and right (wrapping round).
 * @param options the option labels, UTF-8, separated by "\n" (copied)
 * @param x the row's left edge in pixels
 * @param y the row's top edge in pixels
 * @param font a font from kl_font_load; it must outlive the widget
 * @param max_w kept but without effect: the row never scrolls (pass 0)
 * @return give it back with kl_menu_free.
 */
void *kl_menu_horizontal_new(const char *options, int x, int y, void *font, int max_w);              /* widget, or NULL */

/** Makes a menu of options one under another, chosen with up and down (wrapping round),
 * scrolling when it shows fewer rows than it has.
 * @param options the option labels, UTF-8, separated by "\n" (copied)
 * @param x the highlight bar's left edge in pixels
 * @param y the first row's top edge in pixels
 * @param font a font from kl_font_load; rows are its line advance apart; it must outlive the
 *        widget
 * @param menuw the highlight bar's width in pixels
 * @param textskip_x how far right of x the labels start, in pixels
 * @param max_h how many rows show at once (the list scrolls to keep the highlight in view); 0
 *        shows every row
 * @return give it back with kl_menu_free.
 */
void *kl_menu_vertical_new(const char *options, int x, int y, void *font, int menuw,
                           int textskip_x, int max_h);                                          /* widget, or NULL */

/** Makes a highlight bar that moves over rows the program draws itself (a table, say),
 * driven like a vertical menu; it draws no text.
 * @param x the bar's left edge in pixels
 * @param y the first row's top edge in pixels
 * @param shade_w the bar's width in pixels
 * @param shade_h the bar's height in pixels
 * @param y_advance the distance from one row to the next, in pixels
 * @param options how many rows there are
 * @param skip_option a row that cannot be chosen (a heading), or -1 for none; with 0 the
 *        selection starts on row 1
 * @param max_h how many rows show at once, for kl_menu_peek's first visible row; 0 all
 * @return give it back with kl_menu_free.
 */
void *kl_menu_vertical_shade_new(int x, int y, int shade_w, int shade_h, int y_advance,
                                 int options, int skip_option, int max_h);                      /* widget, or NULL */

/** Takes the last row off a highlight bar (a table that lost an entry); a bar keeps one row
 * at least, and a selection on the removed row moves up.
 * @param menu a widget from kl_menu_vertical_shade_new
 */
void kl_menu_vertical_shade_selections_reduce(void *menu);                                      /* not a shade: nothing */

/** Adds a row at the end of a highlight bar.
 * @param menu a widget from kl_menu_vertical_shade_new
 */
void kl_menu_vertical_shade_selections_increase(void *menu);                                    /* not a shade: nothing */

/** Sets the colour of a widget's highlight (its bar, or a text input's cursor).
 * @param menu a widget
 * @param r red, 0 to 255
 * @param g green, 0 to 255
 * @param b blue, 0 to 255
 * @param a alpha, 0 to 255 (seen with blending on)
 */
void kl_menu_shade_color(void *menu, unsigned char r, unsigned char g, unsigned char b,
                         unsigned char a);                                                      /* NULL ignored */

/** Runs a widget for one frame: reads the buttons (or typed keys) while it waits, moves its
 * highlight, and draws it unless hidden. Call it once a frame between kl_render_begin and
 * kl_render_end.
 * @param menu a widget
 * @return while waiting -1; after an accept the chosen option (lists), value (spin buttons)
 *         or cursor index (text inputs), every frame until kl_menu_selection_wait; -2 after
 *         a cancel and for NULL.
 */
int kl_menu_loop(void *menu);                                                                   /* -1 waiting, choice, -2 cancel or NULL */

/** Makes a widget wait for input again after an accept or a cancel; after a cancel it
 * starts again at the first option (a spin button at its minimum). A text input takes only
 * what is typed from then on.
 * @param menu a widget
 */
void kl_menu_selection_wait(void *menu);                                                        /* NULL ignored */

/** The widget's present selection, while it waits too: the option under the highlight, the
 * spin button's value, the text input's cursor index; -2 after a cancel.
 * @param menu a widget
 * @param top_sel where the first visible row (lists) or first visible character (text
 *        inputs) goes, or NULL
 */
int kl_menu_peek(void *menu, int *top_sel);                                                     /* selection; -2 for NULL */

/** Whether the widget changed (its selection or text) since this was last asked; a new
 * widget counts as changed.
 * @param menu a widget
 */
int kl_menu_changed(void *menu);                                                                /* 1 once after a change, else 0 */

/** Stops drawing a widget; kl_menu_loop still takes its input but returns -1.
 * @param menu a widget
 */
void kl_menu_hide(void *menu);                                                                  /* NULL ignored */

/** Draws a hidden widget again.
 * @param menu a widget
 */
void kl_menu_show(void *menu);                                                                  /* NULL ignored */

/** Frees a widget, its copy of the options and its text (not its font, nor a text input's
 * buffer).
 * @param menu a widget, or NULL; invalid afterwards
 */
void *kl_menu_free(void *menu);                                                                 /* always NULL */

/** Makes a spin button: a label and a number the player steps up and down (up at the
 * maximum wraps to the minimum and back; right jumps to half the maximum).
 * @param label the text shown before the value, UTF-8 (copied); NULL for none
 * @param x the label's left edge in pixels
 * @param y the line's top edge in pixels
 * @param font a font from kl_font_load; it must outlive the widget
 * @param step how much up and down change the value
 * @param min the lowest value, where the widget starts
 * @param max the highest value
 * @return give it back with kl_menu_free.
 */
void *kl_menu_spinbutton_new(const char *label, int x, int y, void *font, int step, int min,
                             int max);                                                          /* widget, or NULL */

/** Makes a one-line text field that edits a buffer of the caller's in place, as UTF-8,
 * never writing past its size nor splitting a character. Typed keys edit it, one a loop call,
 * oldest first: a printable character (the one the layout typed, with kl_input_unicode on)
 * goes in at the cursor when its bytes fit, Backspace and Delete remove a whole character,
 * left and right move the cursor, Return or button b accepts, button a cancels. Keys typed
 * before the first loop call, up to its frame, are dropped.
 * @param x the field's left edge in pixels
 * @param y the field's top edge in pixels
 * @param font a font from kl_font_load; it must outlive the widget
 * @param buff the caller's buffer: its text is the field's first text, and it holds the
 *        edited text, NUL-terminated, after every change; it must outlive the widget
 * @param buff_len the buffer's size in bytes, the terminator included; at least 1
 * @param field_len the field's visible width in pixels (the text scrolls within it); it also
 *        caps the characters shown at field_len / 2
 * @return give it back with kl_menu_free (the buffer stays the caller's).
 */
void *kl_menu_textinput_new(int x, int y, void *font, char *buff, int buff_len,
                            int field_len);                                                     /* widget, or NULL: no buffer */

/** Marks the whole text selected and draws it on a dark box, with the cursor at its end:
 * Return keeps it, the first printable character replaces it, Backspace or Delete clears it,
 * Left and Right drop the selection and move the cursor, a cancel keeps it in the buffer.
 * Called before the first kl_menu_loop, the key typed in that first frame is still dropped.
 * Offering a saved name that the user keeps with Return or overwrites by typing is the use.
 * @param menu a widget from kl_menu_textinput_new
 */
void kl_menu_textinput_select_all(void *menu);                                                  /* NULL, not a text input or empty text: nothing */

/** Hands a text input a key as if it had been typed: the way an on-screen keyboard driven by
 * a pad types, or a program fills a field. The keys wait in the widget, up to 16, and its
 * loop calls take one each, oldest first, before anything typed on the keyboard; the first
 * loop call only places the cursor and takes none (but keeps them). They edit as typed keys do: a selected
 * text is replaced or cleared, Return accepts.
 * @param menu a widget from kl_menu_textinput_new, waiting for input
 * @param key a Unicode code point (any character the font has), or HOV_KEY_BACKSPACE,
 *        HOV_KEY_DELETE or HOV_KEY_RETURN
 * @return 0: NULL, not a text input, not waiting, a 0 key, or 16 keys already waiting.
 */
int kl_menu_textinput_type(void *menu, unsigned int key);                                       /* 1, or 0: not a waiting text input, 0 key or full */

/** Sets what a widget shows as chosen, so a settings screen can open a widget at the value
 * in force. A list takes an option it can select (not its skipped row); its highlight and
 * scrolling window follow. A spin button takes any value, clamped to its range, and its line
 * is rebuilt. Whether the widget waits for input is left as it is; kl_menu_changed reports
 * the change once.
 * @param menu a list or spin button
 * @param selection an option index for lists (0 first), a value for spin buttons
 */
int kl_menu_selection_set(void *menu, int selection);                                           /* the selection now, or -1: NULL, text input or no such option */

/** The widget stops taking input, as an accept would, with its selection unchanged: from then
 * on kl_menu_loop draws it and returns the selection, until kl_menu_selection_wait. Widgets
 * wait from their creation; a screen that shows several and lets the player edit one at a
 * time stops the others.
 * @param menu a widget
 */
void kl_menu_selection_stop(void *menu);                                                        /* NULL ignored */

/* clang-format on */

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
