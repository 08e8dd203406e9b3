/* rididoda: a small 2D game library over OpenGL 1.x, SDL2 and the stb decoders.
 * This is its one public header: the exported kl_ interface (C linkage), the KELVO_
 * records, the HOV_KEY_ key codes and the platform bits. Handles are untyped pointers
 * owned by the caller and given back through a release function that returns NULL. */
#ifndef RIDIDODA_H
#define RIDIDODA_H

#include <stddef.h>

/* The declarations stand in hand-aligned tables: one line each, the failure result in a
 * column of its own. */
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

/* One context per process at a time: a start while one exists is refused (NULL, one line on
 * stderr). A start that fails, the window included, releases everything it began, so it may
 * be tried again; a failed kl_init_rest keeps the context kl_init_partial made. */
void *kl_init(const char *wtitle, const char *data_dir, const char *icon);          /* context, or NULL: failed or already started */
void *kl_init_custom(const char *wtitle, int win_w, int win_h, int fullscreen,
                     const char *data_dir, const char *icon);                      /* context, or NULL: failed or already started */
void *kl_init_partial(const char *data_dir);                                        /* context without window, or NULL: failed or already started */
int kl_init_rest(const char *wtitle, int win_w, int win_h, int fullscreen, const char *icon); /* 0, or negative: no window */
void kl_loop(void);                                                                 /* present, pace, poll; never fails */
unsigned int kl_time_get(void);                                                     /* milliseconds, wraps at 2^32 */
int kl_fps(void);                                                                   /* frames in the last whole second */
int kl_last_frame_time(void);                                                       /* ms between the last two kl_loop ends */
KELVO_PLATFORM kl_platform_get(void);                                               /* copy; never fails */
int kl_version_get(int *major, int *minor, int *patch);                             /* the library's RIDIDODA_VERSION; NULLs skipped */
void kl_quit(void);                                                                 /* stops sound output; does not return */
HOV_RECT **kl_videomode_get(void);                                                  /* NULL-terminated list, or NULL: any size */
void kl_cursor_show(int show);                                                      /* never fails */
const char *kl_str_null(const char *str);                                           /* NULL for NULL or "NULL", else str */

/* ---- utilities ----------------------------------------------------------------------- */

/* The failure lines the library prints on stderr (a window that cannot open, a font or image
 * that will not load, no memory, no sound device) are also kept, one per thread: the last
 * one the calling thread caused, without its newline. */
const char *kl_error_get(void);                                                     /* the line, "" when none; never NULL */
void kl_error_clear(void);                                                          /* never fails */
int kl_util_sin(int angle);                                                         /* 16.16 sine of tenths of a degree */
unsigned int kl_util_htonl(unsigned int val);                                       /* never fails */
unsigned int kl_util_ntohl(unsigned int val);                                       /* never fails */
void kl_util_endian_convert(unsigned int *block, int elements);                     /* never fails */
char *kl_util_path_translate(const char *path);                                     /* new string (free()), or NULL */
int kl_util_string_to_int_array(const char *str, const char *delimiter, int *dest,
                                int max_tokens);                                    /* delimiters passed */

/* ---- files and mounts ------------------------------------------------------------------ */

/* A file handle: a whole real file or one member of a mounted container image. Relative
 * names are searched in the per-user write directory, the working directory, the mounted
 * images (newest first) and the data directory. Writing modes, renames and new directories
 * use the write directory only and take no absolute name and no ".." component; a save that
 * must survive a crash or another copy of the program goes through kl_file_replace under
 * kl_file_lock. Word reads and writes convert 32-bit integers from and to
 * most-significant-byte-first. */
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

KELVO_FILE *kl_file_open(const char *name, const char *mode);                       /* handle, or NULL when found nowhere */
KELVO_FILE *kl_file_close(KELVO_FILE *file);                                        /* always NULL */
int kl_file_flush(KELVO_FILE *file);                                                /* 0, or -1: bytes not written */
int kl_file_rename(const char *from, const char *to);                               /* 0, or -1; names in the write dir */
int kl_file_replace(const char *name, const void *bytes, size_t len);               /* 0, or -1: the old file stays */
int kl_config_replace(const char *name, const void *bytes, size_t len);             /* 0, or -1: the old file stays */
char *kl_config_read(const char *name, size_t *len);                                /* new buffer (free()), NUL-ended; NULL: none */
int kl_file_lock(const char *name);                                                 /* lock (>= 0), or -1: not locked */
void kl_file_unlock(int lock);                                                      /* never fails */
size_t kl_file_read(void *buffer, size_t bytes, KELVO_FILE *file);                  /* bytes read; 0 at the end or for NULL */
size_t kl_file_read_ints(void *buffer, size_t ints, KELVO_FILE *file);              /* whole words read; 0 for NULL */
size_t kl_file_write(const void *buffer, size_t bytes, KELVO_FILE *file);           /* bytes written; 0 for NULL */
size_t kl_file_write_ints(void *buffer, size_t ints, KELVO_FILE *file);             /* words written; 0 for NULL */
size_t kl_file_gets(void *buffer, size_t bytes, KELVO_FILE *file);                  /* bytes of the line, newline kept; 0 at the end */
size_t kl_file_getln(void *buffer, size_t bytes, KELVO_FILE *file);                 /* as kl_file_gets, newline removed but counted */
void kl_file_whitespace_skip(KELVO_FILE *file);                                     /* never fails */
long long kl_file_tell(KELVO_FILE *file);                                           /* position in the range; 0 for NULL */
void kl_file_seek(KELVO_FILE *file, long long offset, int mode);                    /* outside the range: nothing moves */
int kl_file_eof(KELVO_FILE *file);                                                  /* non-zero at the end of the range */
void *kl_file_list(const char *path, unsigned int type, unsigned int *entries);     /* KELVO_DIR_LIST head, or NULL: none */
void *kl_file_list_free(void *list);                                                /* always NULL */
int kl_file_read_compressed(KELVO_FILE *file, void *data, int len);                 /* 0, or -1: damaged, cut short, over len */
int kl_file_write_compressed(KELVO_FILE *file, const void *data, int len);          /* 0, or -1: not written */
void kl_directory_create(const char *dir_name);                                     /* failures not reported */
char *kl_fs_exec_path(void);                                                        /* new 2048-byte path (free()), or NULL */
int kl_fs_mount(const char *fname);                                                 /* 0, or -1: not found or no image */
void kl_fs_unmount(const char *fname);                                              /* no match: nothing happens */
int kl_fs_mount_self(void);                                                         /* 0, or -1: no image appended */
void kl_fs_unmount_self(void);                                                      /* never fails */

/* ---- render state -------------------------------------------------------------------- */

void kl_render_begin(void);                                                         /* never fails */
void kl_render_end(void);                                                           /* never fails */
void kl_render_blend_enable(void);                                                  /* never fails */
void kl_render_blend_disable(void);                                                 /* never fails */
void kl_render_tint(unsigned char r, unsigned char g, unsigned char b, unsigned char a); /* never fails */
void kl_render_tint_get(unsigned char *r, unsigned char *g, unsigned char *b,
                        unsigned char *a);                                          /* NULL pointers skipped */
void kl_render_clearcolor_set(unsigned char r, unsigned char g, unsigned char b);   /* never fails */
void kl_render_offset(int x, int y);                                                /* never fails */
void kl_render_fade_in(unsigned int time, unsigned char r, unsigned char g, unsigned char b); /* never fails */
void kl_render_fade_out(unsigned int time);                                         /* never fails */
int kl_render_fade_status(void);                                                    /* 0 none, 1 in, 2 faded, -1 out */
void kl_render_state_restore(void);                                                 /* never fails */
void kl_render_logic_op(unsigned int logicop);                                      /* 0 off; unknown: copy */

/* ---- the window and its picture ------------------------------------------------------ */

/* The picture is what the program draws, in its own pixels: the window's first size, or
 * the logical size once set. It is scaled into the window's drawable (pixels, which exceed
 * the window's screen points on a high-DPI display), keeping its aspect behind black bars;
 * line widths and point sizes scale with it, and the mouse reads in picture pixels. Set
 * the logical size before making buffers, tilesheets and menus: they keep the units of
 * their making. Without a window each call fails. */
int kl_video_logical_size_set(int w, int h);                                        /* 0, or -1; 0 x 0 goes back to the window's size */
int kl_video_window_size_set(int w, int h);                                         /* 0, or -1: bad size or no window */
int kl_video_fullscreen_set(int on);                                                /* 0, or -1: not changed */
int kl_video_fullscreen_get(void);                                                  /* 1 full screen, 0 windowed */
int kl_video_desktop_size_get(int *w, int *h);                                      /* 0, or -1: no display; NULLs skipped */
void kl_video_drawable_get(int *x, int *y, int *w, int *h, float *scale);           /* the picture's place; NULLs skipped */
void kl_video_line_smooth_set(int on);                                              /* lines and points smoothed (1) or not; never fails */
int kl_video_vsync_set(int on);                                                     /* 2 adaptive, 1 synced, 0 paced by kl_loop */
int kl_video_vsync_get(void);                                                       /* as kl_video_vsync_set */

/* ---- drawing: render buffers ---------------------------------------------------------- */

/* Buffers are drawn between kl_render_begin and kl_render_end; coordinates are window
 * pixels. Indices past the end are ignored; a draw count that is negative or too large
 * draws the whole buffer. Every operation ignores a NULL buffer. */
typedef void KELVO_LINE;
typedef void KELVO_POINT;
typedef void KELVO_RECT;

void *kl_render_tile_new(unsigned int tiles, void *tilesheet);                     /* buffer, or NULL */
void kl_render_tile_set(void *buf, unsigned int tile, unsigned int tile_ts);      /* tile_ts past the sheet: unchanged */
void kl_render_tile_move(void *buf, unsigned int tile, int x, int y);             /* index out of range: ignored */
void kl_render_tile_init(void *buf, unsigned int tile, unsigned int tile_ts, int x, int y); /* as set and move */
void kl_render_tile_tilesheet_coord_set(void *buf, unsigned int tile, unsigned int x, unsigned int y,
                                        unsigned int w, unsigned int h);           /* index out of range: ignored */
void kl_render_tile_size_set(void *buf, unsigned int tile, int w, int h);         /* index out of range: ignored */
void kl_render_tile_clear(void *buf, unsigned int tile);                          /* index out of range: ignored */
void kl_render_tile_tilesheet(void *buf, void *tilesheet);                        /* never fails */
void kl_render_tile_draw(void *buf, int tiles);                                   /* nothing without a sheet */
void kl_render_tile_blit(void *tilesheet, unsigned int tile, int x, int y);       /* tile past the sheet: nothing */
void *kl_render_tile_free(void *buf);                                             /* always NULL */
KELVO_LINE *kl_render_line_new(unsigned int lines, unsigned int line_w);          /* buffer, or NULL */
void kl_render_line_move(KELVO_LINE *buf, unsigned int line, int x1, int y1, int x2, int y2); /* out of range: ignored */
void kl_render_line_get(KELVO_LINE *buf, unsigned int line, int *x1, int *y1, int *x2, int *y2); /* any NULL: nothing */
void kl_render_line_draw(KELVO_LINE *buf, int lines);                             /* never fails */
KELVO_LINE *kl_render_line_free(KELVO_LINE *buf);                                 /* always NULL */
KELVO_LINE *kl_render_circle_new(unsigned int lines, unsigned int line_w);        /* buffer of lines + 1, or NULL */
void kl_render_circle_move(KELVO_LINE *buf, int x, int y, int radius);            /* under two lines: nothing */
void kl_render_circle_draw(KELVO_LINE *buf);                                      /* never fails */
KELVO_LINE *kl_render_circle_free(KELVO_LINE *buf);                               /* always NULL */
KELVO_POINT *kl_render_point_new(unsigned int points, unsigned int point_w);      /* buffer, or NULL */
void kl_render_point_move(KELVO_POINT *buf, unsigned int point, int x, int y);    /* out of range: ignored */
void kl_render_point_draw(KELVO_POINT *buf, int points);                          /* never fails */
KELVO_POINT *kl_render_point_free(KELVO_POINT *buf);                              /* always NULL */
KELVO_RECT *kl_render_rect_new(unsigned int rects);                               /* buffer, or NULL */
void kl_render_rect_move(KELVO_RECT *buf, unsigned int rect, int x1, int y1, int x2, int y2); /* out of range: ignored */
void kl_render_rect_get(KELVO_RECT *buf, unsigned int rect, int *x1, int *y1, int *x2, int *y2); /* NULL outputs skipped */
void kl_render_rect_draw(KELVO_RECT *buf, int rects);                             /* never fails */
KELVO_RECT *kl_render_rect_free(KELVO_RECT *buf);                                 /* always NULL */

/* ---- tilesheets and images ------------------------------------------------------------- */

/* Pixel formats. Sheets are made in KELVO_PFORMAT_ALPHA or, for any other request, RGBA8. */
enum KELVO_PFORMAT {
    KELVO_PFORMAT_RGBA8 = 0,
    KELVO_PFORMAT_RGBA4 = 1,
    KELVO_PFORMAT_RGB5A1 = 2,
    KELVO_PFORMAT_ALPHA = 3
};

void *kl_render_tilesheet_new(unsigned int tiles_w, unsigned int tiles_h, unsigned int tile_w,
                              unsigned int tile_h, unsigned int format);            /* sheet, or NULL */
void *kl_render_tilesheet_load(const char *fname, unsigned int wsq, unsigned int hsq,
                               unsigned int target_format);                         /* shared sheet, or NULL */
void *kl_render_tilesheet_isom_load(const char *fname, unsigned int wsq, unsigned int hsq,
                                    unsigned int target_format);                    /* shared sheet, or NULL */
void kl_render_tilesheet_geometrics(void *sheet, unsigned int *w, unsigned int *h, unsigned int *tile_w,
                                    unsigned int *tile_h);                          /* NULL sheet: nothing */
void kl_render_tilesheet_update(void *sheet, unsigned int sheet_x, unsigned int sheet_y, unsigned int change_w,
                                unsigned int change_h, void *data);                 /* outside the texture: nothing */
void *kl_render_tilesheet_free(void *sheet);                                        /* sheet while shared, else NULL */
int kl_render_tilesheet_animation_apply(void *sheet, const char *fname);            /* 0, or -1 */
void kl_render_tilesheet_animate(void *sheet);                                      /* NULL sheet: nothing */
void kl_render_tilesheet_scale_algorithm(void *sheet, unsigned int scaling);        /* 2 linear, else nearest */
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

void *kl_font_load(const char *fname, int pixel_height, int page_w, int page_h);   /* font, or NULL */
int kl_font_glyph_w(void *font, const char *s);                                     /* advance of the first character; 0 for a NULL font */
int kl_font_string_w(void *font, const char *string);                               /* pixels; 0 for a NULL font */
int kl_font_glyph_h(void *font);                                                    /* pixel height, -1 for a NULL font */
int kl_font_glyph_hs(void *font);                                                   /* line advance, -1 for a NULL font */
int kl_font_word_w(void *font, const char *string, int *bytes);                     /* first word's width; 0 for a NULL font */
int kl_font_string_geometrics(void *font, const char *string, int linelen,
                              int *string_w);                                       /* wrapped height; 0 when nothing fits */
void kl_font_glyph_coords(void *font, const char *ch, int *x, int *y, int *w, int *h,
                          void **ts);                                               /* nothing written when no glyph */
#ifndef RIDIDODA_NO_DEPRECATED
void textGlyphCoords(void *font, const char *ch, int *x, int *y, int *w, int *h,
                     void **ts) RIDIDODA_DEPRECATED("kl_font_glyph_coords");        /* as kl_font_glyph_coords */
#endif

void *kl_text_surface_new(void *font, int glyphs, unsigned int linelen, int x, int y);       /* surface, or NULL */
void *kl_text_surface_color_new(void *font, int glyphs, unsigned int linelen, int x, int y); /* surface, or NULL */
void kl_text_surface_reset(void *surface);                                          /* NULL ignored */
void *kl_text_surface_free(void *surface);                                          /* always NULL */
int kl_text_surface_char_append(void *surface, const char *c);                      /* bytes taken; 1 for a NULL surface */
void kl_text_surface_string_append(void *surface, const char *string);              /* full: the rest is dropped */
void kl_text_surface_color_next(void *surface, unsigned char r, unsigned char g,
                                unsigned char b);                                   /* NULL ignored */
void kl_text_surface_draw(void *surface);                                           /* NULL or empty: nothing drawn */
void kl_text_surface_offset_next_add(void *surface, int pixels);                    /* NULL ignored */
void kl_text_surface_offset_next_set(void *surface, int x_pos);                     /* NULL ignored */
void kl_text_surface_orientation(void *surface, int prim, int sec);                 /* unknown orientations ignored */

/* ---- input --------------------------------------------------------------------------- */

KELVO_KEYS kl_keys_get(void);                                                       /* held minus consumed buttons */
KELVO_KEYS kl_keys_zero(void);                                                      /* all bits 0 */
void kl_keys_set(KELVO_KEYS button);                                                /* mark buttons consumed */
void kl_keymapping_reset(void);                                                     /* default map, all buttons up */
void kl_keymapping_set(KELVO_INPUT_MAP map);                                        /* never fails */
KELVO_INPUT_MAP kl_keymapping_get(void);                                            /* copy of the map */
void kl_input_grab(void);                                                           /* never fails */
void kl_input_release(void);                                                        /* never fails */
KELVO_MOUSE kl_mouse_get(void);                                                     /* copy; resets the wheel */
void kl_joystick_get(int *js0_x, int *js0_y, int *js1_x, int *js1_y);               /* NULL pointers skipped */
void kl_key_raw_push(int sym, int action, int unicode);                             /* dropped when full (4096) */
void kl_key_raw_entry_push(KELVO_RAW_KEY key);                                      /* as kl_key_raw_push, position kept */
KELVO_RAW_KEY kl_key_raw_pop(void);                                                 /* newest first; all 0 when empty */
void kl_key_raw_clear(void);                                                        /* never fails */
const char *kl_key_name_get(int sym);                                               /* a printable name, never NULL */
void kl_input_unicode(int enable);                                                  /* never fails */
int kl_keybinding_set(int button, int slot, unsigned int code);                     /* 1, or 0: button or slot out of range */
unsigned int kl_keybinding_get(int button, int slot);                               /* the code, 0: none or out of range */
int kl_pad_count(void);                                                             /* pads connected now */
/* Losing the keyboard focus or being minimised lets go of every button; a window that never
 * heard about focus (no window manager) counts as focused. */
int kl_window_focused(void);                                                        /* 1 focused and on screen, 0 not */

/* ---- sound --------------------------------------------------------------------------- */

/* preload 1 keeps the sound in source form and decodes it while it plays; any other value
 * decodes it now. makemono is the output channel count: 1 mono, 2 stereo. Volumes: 128 is
 * unity gain. Playback keys count up from 0. Without a sound device the mixer runs silent
 * (one line on stderr says why): everything succeeds and sounds end when they would have.
 * Any device SDL opened as asked counts as one, SDL_AUDIODRIVER=dummy and disk included. */
void *kl_sound_streamed_load(const char *fname, int preload, int makemono);        /* Ogg Vorbis resource, or NULL */
void *kl_sound_tracked_load(const char *fname, int preload, int makemono);         /* tracker module resource, or NULL */
void *kl_sound_unload(void *sound_resource);                                        /* stops its playbacks, frees; NULL */
int kl_sound_play(void *sound_resource, int loop, int vol_l, int vol_r, int jmpto); /* playback key, or -1 */
void kl_sound_stop(int playback_key);                                               /* unknown key: nothing */
void kl_sound_stop_all(void);                                                       /* never fails */
int kl_sound_playback_status(int playback_key);                                     /* 0 playing, -1 not */
void kl_sound_playback_volume_set(unsigned int playback_key, int vol_l, int vol_r); /* unknown key: nothing */
void kl_sound_compression_enable(void);                                             /* never fails */
void kl_sound_compression_disable(void);                                            /* never fails */
int kl_audio_available(void);                                                       /* 1 sound reaches a device, 0 silent mixer or not started */

/* Volumes, 0..128 with 128 unity (the default): the master one scales every playback, the
 * effects and music ones the playbacks of their kind, on top of each playback's own volumes.
 * Modules play as music, Vorbis sounds as effects unless kl_sound_kind_set makes them music. */
enum KELVO_SOUND_KIND {
    KELVO_SOUND_MASTER = 0,
    KELVO_SOUND_EFFECTS = 1,
    KELVO_SOUND_MUSIC = 2
};

void kl_sound_volume_set(int kind, int volume);                                     /* unknown kind: nothing; held to 0..128 */
int kl_sound_volume_get(int kind);                                                  /* 0..128, or -1 unknown kind or not started */
void kl_sound_kind_set(void *sound_resource, int kind);                             /* NULL or not EFFECTS/MUSIC: nothing */

/* ---- string tables --------------------------------------------------------------------- */

/* The names of a table's sections in file order; valid until the table is closed. */
typedef struct KELVO_STRINGTABLE_SEC_LIST {
    const char **name;
    unsigned int names;
} KELVO_STRINGTABLE_SEC_LIST;

void *kl_stringtable_open(const char *fname);                                       /* table, or NULL: missing or damaged */
void *kl_stringtable_close(void *stringtable);                                      /* always NULL */
int kl_stringtable_section_load(void *stringtable, const char *section);           /* 0 loaded, -1 unknown or damaged */
int kl_stringtable_section_unload(void *stringtable, const char *section);         /* 0, -1 no table or no such section */
const KELVO_STRINGTABLE_SEC_LIST *kl_stringtable_section_list(void *stringtable);   /* inside the table, NULL for NULL */
const char *kl_stringtable_entry(void *stringtable, const char *entry);             /* value, else entry; "(NULL)" for NULL */

/* ---- maps -------------------------------------------------------------------------------- */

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

KELVO_MAP *kl_map_load(const char *fname);                                          /* map, or NULL */
KELVO_MAP *kl_map_load_override(const char *fname, int tile_w, int tile_h);         /* map, or NULL; sizes <= 0 keep the file's */
KELVO_MAP *kl_map_unload(KELVO_MAP *map);                                           /* always NULL */
const char *kl_map_prop(KELVO_MAP_REF *ref, const char *key);                       /* value, or "NO SUCH KEY" */
const char *kl_map_layer_prop(KELVO_MAP *map, int layer, const char *key);          /* value, "NO SUCH KEY" or "LAYER OUT OF BOUND" */
void kl_map_camera_move(KELVO_MAP *map, int x, int y);                              /* NULL map: nothing */

/* ---- menus ---------------------------------------------------------------------------- */

/* Widgets are driven by one kl_menu_loop call per frame inside the drawing: -1 while the
 * widget waits (and always while hidden), then the chosen option, value or cursor index, or
 * -2 after a cancel. Button b accepts, a cancels. Every operation accepts a NULL widget. */
void *kl_menu_horizontal_new(const char *options, int x, int y, void *font, int max_w);              /* widget, or NULL */
void *kl_menu_vertical_new(const char *options, int x, int y, void *font, int menuw,
                           int textskip_x, int max_h);                                          /* widget, or NULL */
void *kl_menu_vertical_shade_new(int x, int y, int shade_w, int shade_h, int y_advance,
                                 int options, int skip_option, int max_h);                      /* widget, or NULL */
void kl_menu_vertical_shade_selections_reduce(void *menu);                                      /* not a shade: nothing */
void kl_menu_vertical_shade_selections_increase(void *menu);                                    /* not a shade: nothing */
void kl_menu_shade_color(void *menu, unsigned char r, unsigned char g, unsigned char b,
                         unsigned char a);                                                      /* NULL ignored */
int kl_menu_loop(void *menu);                                                                   /* -1 waiting, choice, -2 cancel or NULL */
void kl_menu_selection_wait(void *menu);                                                        /* NULL ignored */
int kl_menu_peek(void *menu, int *top_sel);                                                     /* selection; -2 for NULL */
int kl_menu_changed(void *menu);                                                                /* 1 once after a change, else 0 */
void kl_menu_hide(void *menu);                                                                  /* NULL ignored */
void kl_menu_show(void *menu);                                                                  /* NULL ignored */
void *kl_menu_free(void *menu);                                                                 /* always NULL */
void *kl_menu_spinbutton_new(const char *label, int x, int y, void *font, int step, int min,
                             int max);                                                          /* widget, or NULL */
void *kl_menu_textinput_new(int x, int y, void *font, char *buff, int buff_len,
                            int field_len);                                                     /* widget, or NULL: no buffer */
void kl_menu_textinput_select_all(void *menu);                                                  /* NULL, not a text input or empty text: nothing */
/* A key handed to a text input as if typed (a code point, HOV_KEY_BACKSPACE, HOV_KEY_DELETE or
 * HOV_KEY_RETURN), taken by its next loop calls one per call after what is typed: an
 * on-screen keyboard's. Up to 16 wait. */
int kl_menu_textinput_type(void *menu, unsigned int key);                                       /* 1, or 0: not a waiting text input, 0 key or full */
/* Lists take an option they can select (not the skipped row), spin buttons any value, which
 * is clamped to their range; the highlight or line follows. Waiting is left as it is. */
int kl_menu_selection_set(void *menu, int selection);                                           /* the selection now, or -1: NULL, text input or no such option */
void kl_menu_selection_stop(void *menu);                                                        /* NULL ignored */

/* clang-format on */

#if defined(__GNUC__) || defined(__clang__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
