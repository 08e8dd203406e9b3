// settings_screen: owns the settings screen's texts, its highlight and the wait for a key to
// bind. The rows are drawn and driven here rather than with the library's menu widgets: a
// spin button cannot be given a starting value and takes Up and Down for itself, which the
// rows need to move between; a row here answers Left and Right instead.
#include "settings_screen.h"

#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int SURFACE_GLYPHS = 96;
constexpr unsigned int SURFACE_LINE = 800;
constexpr int SCREEN_W = 800, SCREEN_H = 480;
constexpr int TITLE_X = 8, TITLE_Y = 16;
constexpr int HINT_X = 520, HINT_Y = 24;
constexpr int ROW_X = 48, ROW_Y = 64, ROW_H = 32;
constexpr int VALUE_X = 336;  // past the longest label ("effects volume")
constexpr int RIGHT_MARGIN = 8;
constexpr int HIGHLIGHT_MARGIN = 8;
constexpr unsigned char HIGHLIGHT_RGB[3] = {102, 0, 0};  // the main menu's: the white text stays readable
constexpr int VOLUME_STEP = 16;
constexpr int SCALE_MIN = 1, SCALE_MAX = 4;

enum ROW {
    ROW_MUSIC,
    ROW_EFFECTS,
    ROW_FULLSCREEN,
    ROW_SCALE,
    ROW_FIRST_ACTION,
    ROWS = ROW_FIRST_ACTION + PLAY_ACTIONS
};

constexpr const char *value_labels[ROW_FIRST_ACTION] = {"music volume", "effects volume", "full screen",
                                                        "window scale"};
constexpr const char *action_labels[PLAY_ACTIONS] = {
    "left", "right", "aim up", "aim down", "jump", "fire", "grenade", "pause", "leave",
};

struct {
    void *title;
    void *hint;
    void *label[ROWS];
    void *value[ROWS];
    KELVO_RECT *highlight;
    int selected;
    bool waiting;          // the selected action takes the next key pressed
    int fullscreen_shown;  // what the full-screen row says, to follow F11 too
} screen;

void *text_make(void *font, int x, int y, const std::string &text) {
    void *surface = kl_text_surface_new(font, SURFACE_GLYPHS, SURFACE_LINE, x, y);
    kl_text_surface_string_append(surface, text.c_str());
    return surface;
}

void text_set(void *surface, const std::string &text) {
    kl_text_surface_reset(surface);
    kl_text_surface_string_append(surface, text.c_str());
}

std::string key_name(unsigned int code) {
    std::string name = kl_key_name_get(static_cast<int>(code));
    return code >= HOV_KEY_PAD_A && code < HOV_KEY_SCANCODE_BASE ? "pad " + name : name;
}

// Every key of the action that fits the row; the ones that do not are counted ("+2").
std::string action_keys(PLAY_ACTION action) {
    const int room = SCREEN_W - RIGHT_MARGIN - VALUE_X;
    std::string text;
    int shown = 0, total = 0;
    for (unsigned int code : settings.keys[action])
        total += code != 0;
    for (unsigned int code : settings.keys[action]) {
        if (!code)
            continue;
        std::string longer = text + (text.empty() ? "" : ", ") + key_name(code);
        const int left_out = total - shown - 1;
        std::string measured = left_out ? longer + " +" + std::to_string(left_out) : longer;
        if (kl_font_string_w(font.vectroid, measured.c_str()) > room)
            break;
        text = longer;
        shown++;
    }
    if (shown < total)
        text += (text.empty() ? "+" : " +") + std::to_string(total - shown);
    return text;
}

std::string row_value(int row) {
    switch (row) {
    case ROW_MUSIC:
        return "< " + std::to_string(settings.music_volume) + " >";
    case ROW_EFFECTS:
        return "< " + std::to_string(settings.effects_volume) + " >";
    case ROW_FULLSCREEN:
        return screen.fullscreen_shown ? "< on >" : "< off >";
    case ROW_SCALE:
        return settings.scale ? "< " + std::to_string(settings.scale) + " >" : "< fit >";
    default:
        break;
    }
    if (screen.waiting && row == screen.selected)
        return "press a key (esc: keep)";
    return action_keys(static_cast<PLAY_ACTION>(row - ROW_FIRST_ACTION));
}

void values_fill() {
    for (int row = 0; row < ROWS; row++)
        text_set(screen.value[row], row_value(row));
}

void save() {
    settings_save();
    values_fill();
}

// A volume one step up or down, onto the steps' grid when it was off it.
int volume_stepped(int volume, int direction) {
    if (direction > 0)
        return std::min(SETTINGS_VOLUME_MAX, (volume / VOLUME_STEP + 1) * VOLUME_STEP);
    return std::max(0, (volume - 1) / VOLUME_STEP * VOLUME_STEP);
}

void scale_apply(int scale) {
    settings.scale = scale;
    // In full screen the window keeps its size until it is left; the next start opens at it.
    if (!kl_video_fullscreen_get())
        kl_video_window_size_set(SCREEN_W * scale, SCREEN_H * scale);
}

// Left (-1), Right (1) or Return (0: onward, round from the end) on a value row.
void value_change(int row, int direction) {
    switch (row) {
    case ROW_MUSIC:
    case ROW_EFFECTS: {
        int &volume = row == ROW_MUSIC ? settings.music_volume : settings.effects_volume;
        volume =
            direction == 0 && volume == SETTINGS_VOLUME_MAX ? 0 : volume_stepped(volume, direction ? direction : 1);
        settings_volumes_apply();
        break;
    }
    case ROW_FULLSCREEN: {
        const int on = direction == 0 ? !screen.fullscreen_shown : direction > 0;
        kl_video_fullscreen_set(on);
        screen.fullscreen_shown = kl_video_fullscreen_get();
        settings.fullscreen = screen.fullscreen_shown;
        break;
    }
    case ROW_SCALE: {
        const int scale = settings.scale;
        if (direction < 0)
            scale_apply(scale <= SCALE_MIN ? SCALE_MIN : std::min(scale - 1, SCALE_MAX));
        else if (direction > 0)
            scale_apply(scale >= SCALE_MAX ? SCALE_MAX : scale + 1);
        else
            scale_apply(scale >= SCALE_MAX ? SCALE_MIN : scale + 1);
        break;
    }
    default:
        return;
    }
    save();
}

// What a press binds: letters and digits by their place on the keyboard, so a layout change
// keeps them where the hand is; every other key and a pad's buttons by what they are.
unsigned int bind_code(const KELVO_RAW_KEY &k) {
    const int position = k.scancode - static_cast<int>(HOV_KEY_SCANCODE_BASE);
    const bool letter_or_digit = k.scancode && position >= 4 && position <= 39;  // USB a..z, 1..0
    return static_cast<unsigned int>(letter_or_digit ? k.scancode : k.keysym);
}

// True for a code no action can use: nothing, or a pad coming and going.
bool unbindable(unsigned int code) {
    return code == 0 || code == HOV_KEY_PAD_ADDED || code == HOV_KEY_PAD_REMOVED;
}

// The code as the action's first key. Another place of the action holding it is emptied, and
// so is another action's, unless that was its last key: one key doing two things surprises.
void action_bind(PLAY_ACTION action, unsigned int code) {
    for (int a = 0; a < PLAY_ACTIONS; a++) {
        unsigned int *keys = settings.keys[a];
        int count = 0;
        for (int slot = 0; slot < SETTINGS_KEYS; slot++)
            count += keys[slot] != 0;
        if (a != action && count == 1)
            continue;
        for (int slot = a == action ? 1 : 0; slot < SETTINGS_KEYS; slot++)
            if (keys[slot] == code) {
                std::copy(keys + slot + 1, keys + SETTINGS_KEYS, keys + slot);
                keys[SETTINGS_KEYS - 1] = 0;
                slot--;
            }
    }
    settings.keys[action][0] = code;
    settings_keys_bind();
}

// The presses since the last frame, oldest first, with their places on the keyboard.
int presses_take(KELVO_RAW_KEY *out, int max) {
    KELVO_RAW_KEY popped[SCREEN_PRESSES_MAX];
    int n = 0;
    for (int i = 0; i < 4096; i++) {  // the stack's size
        KELVO_RAW_KEY k = kl_key_raw_pop();
        if (k.action == 0 && k.keysym == 0)
            break;
        if (k.action == 1 && n < SCREEN_PRESSES_MAX)
            popped[n++] = k;
    }
    // Newest first: the oldest are the last popped. Beyond the room the newest are dropped.
    const int count = std::min(n, max);
    for (int i = 0; i < count; i++)
        out[i] = popped[n - 1 - i];
    return count;
}

// One press; true when it left the screen, so the frame's later presses are dropped.
bool press(const KELVO_RAW_KEY &k) {
    if (screen.waiting) {
        screen.waiting = false;
        const unsigned int code = bind_code(k);
        if (k.keysym != HOV_KEY_ESCAPE && !unbindable(code)) {
            action_bind(static_cast<PLAY_ACTION>(screen.selected - ROW_FIRST_ACTION), code);
            save();
        } else {
            values_fill();
        }
        return false;
    }
    switch (screen_key_of(k.keysym)) {
    case HOV_KEY_ESCAPE:
        gamestate(GAMESTATE_MENU);
        return true;
    case HOV_KEY_UP:
        screen.selected = (screen.selected + ROWS - 1) % ROWS;
        break;
    case HOV_KEY_DOWN:
        screen.selected = (screen.selected + 1) % ROWS;
        break;
    case HOV_KEY_LEFT:
        value_change(screen.selected, -1);
        break;
    case HOV_KEY_RIGHT:
        value_change(screen.selected, 1);
        break;
    case HOV_KEY_RETURN:
    case HOV_KEY_KP_ENTER:
        if (screen.selected >= ROW_FIRST_ACTION) {
            screen.waiting = true;
            values_fill();
        } else {
            value_change(screen.selected, 0);
        }
        break;
    default:
        break;
    }
    return false;
}

void highlight_draw() {
    const int y = ROW_Y + ROW_H * screen.selected;
    kl_render_rect_move(screen.highlight, 0, ROW_X - HIGHLIGHT_MARGIN, y, SCREEN_W - RIGHT_MARGIN / 2, y + ROW_H);
    unsigned char r = 255, g = 255, b = 255, a = 255;
    kl_render_tint_get(&r, &g, &b, &a);
    kl_render_tint(HIGHLIGHT_RGB[0], HIGHLIGHT_RGB[1], HIGHLIGHT_RGB[2], 255);
    kl_render_rect_draw(screen.highlight, 1);
    kl_render_tint(r, g, b, a);
}

}  // namespace

void settings_screen_init() {
    screen.title = text_make(font.univox, TITLE_X, TITLE_Y, "settings");
    screen.hint = text_make(font.vectroid, HINT_X, HINT_Y, "esc: menu");
    for (int row = 0; row < ROWS; row++) {
        const char *label = row < ROW_FIRST_ACTION ? value_labels[row] : action_labels[row - ROW_FIRST_ACTION];
        screen.label[row] = text_make(font.vectroid, ROW_X, ROW_Y + ROW_H * row, label);
        screen.value[row] = text_make(font.vectroid, VALUE_X, ROW_Y + ROW_H * row, "");
    }
    screen.highlight = kl_render_rect_new(1);
    screen.selected = 0;
    screen.waiting = false;
}

void settings_screen_begin() {
    screen.selected = 0;
    screen.waiting = false;
    screen.fullscreen_shown = kl_video_fullscreen_get();
    values_fill();
}

void settings_screen_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    // F11 and Alt+Return switch full screen on any screen: the row follows.
    if (kl_video_fullscreen_get() != screen.fullscreen_shown) {
        screen.fullscreen_shown = kl_video_fullscreen_get();
        values_fill();
    }
    KELVO_RAW_KEY keys[SCREEN_PRESSES_MAX];
    const int n = presses_take(keys, SCREEN_PRESSES_MAX);
    for (int i = 0; i < n; i++)
        if (press(keys[i]))
            return;
}

void settings_screen_render() {
    highlight_draw();
    void *texts[2 + 2 * ROWS];
    const int n = settings_screen_texts(texts, 2 + 2 * ROWS);
    for (int i = 0; i < n; i++)
        kl_text_surface_draw(texts[i]);
}

int settings_screen_texts(void **texts, int max) {
    int n = 0;
    auto add = [&](void *text) {
        if (n < max)
            texts[n++] = text;
    };
    add(screen.title);
    add(screen.hint);
    for (int row = 0; row < ROWS; row++) {
        add(screen.label[row]);
        add(screen.value[row]);
    }
    return n;
}
