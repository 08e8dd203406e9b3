// display: the window's first size, the command line that sets it, and the full-screen keys.
#include "display.h"

#include "rididoda.h"
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char USAGE[] = "usage: quorvane [--window WxH | --scale N] [--fullscreen] [--classic]\n"
                     "  --window WxH   open a window of W x H pixels (the picture keeps its shape)\n"
                     "  --scale N      open a window N times 800 x 480\n"
                     "  --fullscreen   start in full screen (F11 or Alt+Return switch at any time)\n"
                     "  --classic      draw the classic look: white hairlines, no hit effects\n"
                     "  --help         show this text\n"
                     "  --version      show the game's version\n";

constexpr int DISPLAY_SIDE_MAX = 16384;

// A whole number in [lo, hi] taking all of text up to `end` (or the whole string).
bool number_read(const char *text, char end, int lo, int hi, int *value, const char **rest) {
    char *stop = nullptr;
    long v = std::strtol(text, &stop, 10);
    if (stop == text || *stop != end || v < lo || v > hi || text[0] == '-' || text[0] == '+')
        return false;
    *value = static_cast<int>(v);
    if (rest)
        *rest = stop;
    return true;
}

bool window_size_read(const char *text, DISPLAY_OPTIONS *options) {
    const char *rest = nullptr;
    return number_read(text, 'x', 1, DISPLAY_SIDE_MAX, &options->window_w, &rest) &&
           number_read(rest + 1, '\0', 1, DISPLAY_SIDE_MAX, &options->window_h, nullptr);
}

// The buttons any binding gives a key now, as the button word holds them: one bit per
// button from bit 0, in the word's order (left, right, up, down, then as the map).
KELVO_KEYS buttons_of(int keysym) {
    constexpr int word_bit[KELVO_BUTTON_COUNT] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11};
    unsigned int word = 0;
    for (int button = 0; button < KELVO_BUTTON_COUNT; button++)
        for (int slot = 0; slot < KELVO_KEYBINDING_SLOTS; slot++)
            if (kl_keybinding_get(button, slot) == static_cast<unsigned int>(keysym))
                word |= 1u << word_bit[button];
    KELVO_KEYS keys = kl_keys_zero();
    static_assert(sizeof keys == sizeof word);
    std::memcpy(&keys, &word, sizeof word);
    return keys;
}

// Of the buttons a key drives, those down now: a button marked while up would read as
// pressed until the next input poll.
KELVO_KEYS buttons_held_of(int keysym) {
    KELVO_KEYS keys = buttons_of(keysym), held = kl_keys_get();
    unsigned int word = 0, held_word = 0;
    std::memcpy(&word, &keys, sizeof word);
    std::memcpy(&held_word, &held, sizeof held_word);
    word &= held_word;
    std::memcpy(&keys, &word, sizeof word);
    return keys;
}

DISPLAY_PARSE bad(FILE *err, const char *what, const char *arg) {
    std::fprintf(err, "quorvane: %s: %s\n%s", what, arg, USAGE);
    return DISPLAY_PARSE_BAD;
}

}  // namespace

DISPLAY_PARSE display_options_parse(int argc, char **argv, DISPLAY_OPTIONS *options, FILE *out, FILE *err) {
    *options = DISPLAY_OPTIONS{};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help")) {
            std::fputs(USAGE, out);
            return DISPLAY_PARSE_DONE;
        }
        if (!std::strcmp(arg, "--version")) {
            std::fprintf(out, "quorvane %s\n", QUORVANE_VERSION);
            return DISPLAY_PARSE_DONE;
        }
        if (!std::strcmp(arg, "--fullscreen")) {
            options->fullscreen = 1;
        } else if (!std::strcmp(arg, "--classic")) {
            options->classic = 1;
        } else if (!std::strcmp(arg, "--window") || !std::strcmp(arg, "--scale")) {
            if (i + 1 >= argc)
                return bad(err, "a value is missing after", arg);
            const char *value = argv[++i];
            bool window = arg[2] == 'w';
            if (window ? !window_size_read(value, options)
                       : !number_read(value, '\0', 1, DISPLAY_SIDE_MAX / DISPLAY_W, &options->scale, nullptr))
                return bad(err, window ? "not a window size (WxH)" : "not a scale (1 to 20)", value);
        } else {
            return bad(err, "unknown option", arg);
        }
    }
    if (options->window_w && options->scale)
        return bad(err, "give one of --window and --scale", "both given");
    return DISPLAY_PARSE_RUN;
}

int display_scale_max(int desktop_w, int desktop_h) {
    if (desktop_w <= 0 || desktop_h <= 0)
        return DISPLAY_SIDE_MAX / DISPLAY_W;
    const int scale = std::min(desktop_w / DISPLAY_W, desktop_h / DISPLAY_H);
    return std::clamp(scale, 1, DISPLAY_SIDE_MAX / DISPLAY_W);
}

void display_window_size(const DISPLAY_OPTIONS &options, int desktop_w, int desktop_h, int *w, int *h) {
    const bool known = desktop_w > 0 && desktop_h > 0;
    if (options.window_w) {
        *w = options.window_w;
        *h = options.window_h;
        if (known && (*w > desktop_w || *h > desktop_h)) {
            // The side that overshoots most sets the shrink; the picture keeps its shape.
            const double shrink = std::min(double(desktop_w) / *w, double(desktop_h) / *h);
            *w = std::clamp(static_cast<int>(*w * shrink), 1, desktop_w);
            *h = std::clamp(static_cast<int>(*h * shrink), 1, desktop_h);
        }
        return;
    }
    int scale = std::min(options.scale, display_scale_max(desktop_w, desktop_h));
    if (!scale) {
        // Whole multiples only, so every picture pixel stays a square block of pixels.
        scale = 1;
        while (DISPLAY_W * (scale + 1) * 10 <= desktop_w * 9 && DISPLAY_H * (scale + 1) * 10 <= desktop_h * 9)
            scale++;
    }
    *w = DISPLAY_W * scale;
    *h = DISPLAY_H * scale;
}

void display_desktop_get(int *w, int *h) {
    if (kl_video_desktop_usable_get(w, h) < 0)
        *w = *h = 0;
}

int display_open(const DISPLAY_OPTIONS &options) {
    int desktop_w = 0, desktop_h = 0;
    display_desktop_get(&desktop_w, &desktop_h);
    int w, h;
    display_window_size(options, desktop_w, desktop_h, &w, &h);
    if (kl_init_rest("quorvane", w, h, 0, nullptr) < 0)
        return -1;
    kl_video_logical_size_set(DISPLAY_W, DISPLAY_H);
    kl_video_vsync_set(1);
    if (options.fullscreen)
        kl_video_fullscreen_set(1);
    return 0;
}

int display_keys_take() {
    // Alt is tracked from the presses and releases themselves, so a Return typed after Alt
    // was let go in the same frame does not count.
    static bool alt_held = false;
    if (!kl_window_focused())
        alt_held = false;             // its release went to another window
    static KELVO_RAW_KEY keys[4096];  // the stack's size
    int n = 0;
    for (KELVO_RAW_KEY k = kl_key_raw_pop(); (k.action || k.keysym) && n < 4096; k = kl_key_raw_pop())
        keys[n++] = k;
    int toggles = 0;
    // The stack pops newest first: walk it oldest first, and push back what stays in that order.
    for (int i = n - 1; i >= 0; i--) {
        const KELVO_RAW_KEY &k = keys[i];
        if (k.keysym == HOV_KEY_LALT || k.keysym == HOV_KEY_RALT)
            alt_held = k.action == 1;
        bool toggle =
            k.keysym == HOV_KEY_F11 || (alt_held && (k.keysym == HOV_KEY_RETURN || k.keysym == HOV_KEY_KP_ENTER));
        if (toggle) {
            if (k.action == 1) {
                toggles++;
                // Return is a button too (pause, in play; accept, on the settings screen):
                // held for the switch, it acts on nothing until let go.
                kl_keys_set(buttons_held_of(k.keysym));
            }
            continue;
        }
        kl_key_raw_entry_push(k);
    }
    if (toggles == 0)
        return 0;
    for (int i = 0; i < toggles; i++)
        kl_video_fullscreen_set(!kl_video_fullscreen_get());
    // The choice holds for the next start too.
    settings.fullscreen = kl_video_fullscreen_get();
    settings_save();
    return 1;
}
