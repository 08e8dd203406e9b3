// settings_screen: owns the settings screen: its texts (the title, the hints, the rows' labels
// and the play actions' keys), its widgets from the library's menu toolkit and the wait for a
// key to bind. A vertical shade over the rows is the list the player moves through; Return on
// a row edits that row's widget (a spin button for each volume, a toggle for full screen, a
// choice for the window's scale among those whose window fits the desktop, and one for the
// look), or on a play action waits for the
// next key or pad button, read from the raw key stack. The widgets answer the buttons of the
// screen's own key map (quorvane.cpp) and are driven by the renderer, once a frame inside the
// drawing, as the toolkit needs; the handler takes the key to bind, the value rows' Left and
// Right and the full screen that F11 switched. A change applies at once; a kept edit, a step
// and a binding are saved at once, and a cancelled edit puts the value from before it back.
#include "settings_screen.h"

#include "display.h"
#include "look.h"
#include "settings.h"
#include "title.h"

#include <algorithm>
#include <string>

namespace {

constexpr int SURFACE_GLYPHS = 96;
constexpr unsigned int SURFACE_LINE = 800;
constexpr int SCREEN_W = DISPLAY_W;
constexpr int TITLE_X = 8, TITLE_Y = 16;
constexpr int HINT_Y = 24;
// Fourteen rows fill the window below the title. A row is as tall as a toggle's box in the
// rows' font (font.rows), so the boxes of neighbouring rows meet without overlapping.
constexpr int ROW_X = 48, ROW_Y = 60, ROW_H = SETTINGS_ROWS_FONT_HEIGHT + 4;
constexpr int VALUE_X = 336;  // past the longest label ("effects volume")
constexpr int RIGHT_MARGIN = 8;
constexpr int HIGHLIGHT_MARGIN = 8;
// The list's highlight is the main menu's dark red, so the white text stays readable; while
// a row is edited it turns a brighter red. A toggle's or choice's option sits on a blue box.
constexpr unsigned char LIST_RGB[3] = {102, 0, 0};
constexpr unsigned char EDIT_RGB[3] = {150, 0, 0};
constexpr unsigned char CHOICE_RGB[3] = {0, 64, 150};
// A horizontal widget draws its text 4 pixels right of and 2 below its origin, and its
// option's box from the origin down 4 pixels more than a line of its font.
constexpr int CHOICE_TEXT_X = 4, CHOICE_TEXT_Y = 2;
constexpr int VOLUME_STEP = 16;
constexpr int SCALE_OFFERED_MAX = 4;

enum ROW {
    ROW_MUSIC,
    ROW_EFFECTS,
    ROW_FULLSCREEN,
    ROW_SCALE,
    ROW_LOOK,
    ROW_FIRST_ACTION,
    ROWS = ROW_FIRST_ACTION + PLAY_ACTIONS
};

enum MODE {
    MODE_LIST,  // the list takes Up, Down, Return and Escape; Left and Right step a value
    MODE_EDIT,  // a value row's widget takes the buttons
    MODE_BIND,  // a play action takes the next key or pad button pressed
    MODES
};

constexpr const char *value_labels[ROW_FIRST_ACTION] = {"music volume", "effects volume", "full screen", "window scale",
                                                        "look"};
constexpr const char *action_labels[PLAY_ACTIONS] = {
    "left", "right", "aim up", "aim down", "jump", "fire", "grenade", "pause", "leave",
};
constexpr const char *hints[MODES] = {"return: change   esc: menu", "return: keep   esc: undo", "esc: keep"};
constexpr const char *BIND_PROMPT = "press a key (esc: keep)";

struct {
    void *title;
    void *hint[MODES];
    void *label[ROWS];
    void *keys[PLAY_ACTIONS];        // the keys bound, or the prompt while one is awaited
    void *list;                      // the shade over every row
    void *widget[ROW_FIRST_ACTION];  // spin buttons, the toggle and the scale's and look's choices
    int scales;                      // the largest of the choice's whole scales 1, 2, ...
    int scale_extra;                 // a larger scale of the file's offered after them; 0: none
    MODE mode;                       // what the buttons drive now
    int row;                         // the row edited or bound
    int before;                      // the edited widget's selection when the edit began
    bool leave;                      // the list was cancelled: the next handler goes back
    int fullscreen_shown;            // what the full-screen toggle says, to follow F11 too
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

int row_y(int row) {
    return ROW_Y + ROW_H * row;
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
        if (kl_font_string_w(font.rows, measured.c_str()) > room)
            break;
        text = longer;
        shown++;
    }
    if (shown < total)
        text += (text.empty() ? "+" : " +") + std::to_string(total - shown);
    return text;
}

void keys_fill() {
    for (int a = 0; a < PLAY_ACTIONS; a++) {
        const bool awaited = screen.mode == MODE_BIND && screen.row == ROW_FIRST_ACTION + a;
        text_set(screen.keys[a], awaited ? BIND_PROMPT : action_keys(static_cast<PLAY_ACTION>(a)));
    }
}

// ---- the value rows -------------------------------------------------------------------------

// Pixels from the first option's text to the end of the last one's box: the widget puts two
// font heights between options and draws a box 8 pixels wider than the chosen one.
int choices_width(const std::string &options) {
    int width = 8;
    size_t from = 0;
    for (size_t end; (end = options.find('\n', from)) != std::string::npos; from = end + 1)
        width += kl_font_string_w(font.rows, options.substr(from, end - from).c_str()) + 2 * kl_font_glyph_h(font.rows);
    return width + kl_font_string_w(font.rows, options.substr(from).c_str());
}

// A toggle or choice in the value column (moved left as far as it must to end inside the
// window), its text on the labels' line; it only draws.
void *choice_make(const std::string &options, int row) {
    const int x = std::min(VALUE_X, SCREEN_W - RIGHT_MARGIN - choices_width(options));
    void *menu = kl_menu_horizontal_new(options.c_str(), x - CHOICE_TEXT_X, row_y(row) - CHOICE_TEXT_Y, font.rows, 0);
    kl_menu_shade_color(menu, CHOICE_RGB[0], CHOICE_RGB[1], CHOICE_RGB[2], 255);
    kl_menu_selection_stop(menu);
    return menu;
}

// The largest whole scale whose window fits the desktop (1 always).
int scales_fitting() {
    int desktop_w = 0, desktop_h = 0;
    display_desktop_get(&desktop_w, &desktop_h);
    return display_scale_max(desktop_w, desktop_h);
}

// The scale's choice: fit, then 1 up to the largest scale that fits the desktop, at most 4,
// and a larger scale the file holds as one more when its window fits too, so the row shows
// what is in force. Made anew only when those change (the window went to another display).
void scale_choice_make() {
    const int fitting = scales_fitting();
    const int scales = std::min(fitting, SCALE_OFFERED_MAX);
    const int extra = settings.scale > scales && settings.scale <= fitting ? settings.scale : 0;
    if (screen.widget[ROW_SCALE] && scales == screen.scales && extra == screen.scale_extra)
        return;
    kl_menu_free(screen.widget[ROW_SCALE]);
    std::string options = "fit";
    for (int scale = 1; scale <= scales; scale++)
        options += "\n" + std::to_string(scale);
    if (extra)
        options += "\n" + std::to_string(extra);
    screen.widget[ROW_SCALE] = choice_make(options, ROW_SCALE);
    screen.scales = scales;
    screen.scale_extra = extra;
}

// A scale larger than the choice offers (one the desktop cannot hold) shows as the largest
// offered.
int scale_index(int scale) {
    if (screen.scale_extra && scale == screen.scale_extra)
        return screen.scales + 1;
    return std::min(scale, screen.scales);
}

int scale_of(int index) {
    return index <= screen.scales ? index : screen.scale_extra;
}

// The widget's selection for what is in force: a volume, full screen off (0) or on, the
// scale's option, the vector (0) or classic look.
int row_value(int row) {
    switch (row) {
    case ROW_MUSIC:
        return settings.music_volume;
    case ROW_EFFECTS:
        return settings.effects_volume;
    case ROW_FULLSCREEN:
        return screen.fullscreen_shown;
    case ROW_SCALE:
        return scale_index(settings.scale);
    case ROW_LOOK:
        return look_classic ? 1 : 0;
    default:
        return 0;
    }
}

int choices(int row) {
    if (row == ROW_FULLSCREEN || row == ROW_LOOK)
        return 2;
    return screen.scales + 1 + (screen.scale_extra ? 1 : 0);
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
    if (kl_video_fullscreen_get())
        return;
    DISPLAY_OPTIONS options{};
    options.scale = scale;
    int desktop_w = 0, desktop_h = 0, w = 0, h = 0;
    display_desktop_get(&desktop_w, &desktop_h);
    display_window_size(options, desktop_w, desktop_h, &w, &h);  // fit: as a start would open it
    kl_video_window_size_set(w, h);
}

// A value row set to a widget's selection and in effect at once, not saved; the widget then
// shows what took effect.
void row_apply(int row, int selection) {
    switch (row) {
    case ROW_MUSIC:
    case ROW_EFFECTS:
        (row == ROW_MUSIC ? settings.music_volume : settings.effects_volume) = selection;
        settings_volumes_apply();
        break;
    case ROW_FULLSCREEN:
        if (selection != kl_video_fullscreen_get())
            kl_video_fullscreen_set(selection);
        screen.fullscreen_shown = kl_video_fullscreen_get();
        settings.fullscreen = screen.fullscreen_shown;
        break;
    case ROW_SCALE:
        scale_apply(scale_of(selection));
        break;
    case ROW_LOOK:
        // Drawn from the next frame on, this screen's title first; the next start keeps it.
        look_classic = selection == 1;
        settings.classic = look_classic;
        break;
    default:
        return;
    }
    kl_menu_selection_set(screen.widget[row], row_value(row));
}

// Left (-1) or Right (1) on a value row in the list: a volume one step, full screen off or
// on, the scale or the look one choice down or up; saved at once.
void value_step(int row, int direction) {
    const int now = row_value(row);
    const int next = row == ROW_MUSIC || row == ROW_EFFECTS ? volume_stepped(now, direction)
                                                            : std::clamp(now + direction, 0, choices(row) - 1);
    if (next == now)
        return;
    row_apply(row, next);
    settings_save();
}

// The Left and Right buttons on the list, taken so nothing else answers them.
void list_steps() {
    const int row = kl_menu_peek(screen.list, nullptr);
    KELVO_KEYS keys = kl_keys_get();
    if (row < 0 || row >= ROW_FIRST_ACTION || (!keys.left && !keys.right))
        return;
    KELVO_KEYS used = kl_keys_zero();
    used.left = keys.left;
    used.right = keys.right;
    kl_keys_set(used);
    value_step(row, static_cast<int>(keys.right) - static_cast<int>(keys.left));
}

// ---- editing and binding --------------------------------------------------------------------

void shade_color(const unsigned char (&rgb)[3]) {
    kl_menu_shade_color(screen.list, rgb[0], rgb[1], rgb[2], 255);
}

// Return on a row: its widget takes the buttons, or its action waits for a key.
void edit_begin(int row) {
    screen.row = row;
    if (row < ROW_FIRST_ACTION) {
        screen.mode = MODE_EDIT;
        screen.before = row_value(row);
        kl_menu_selection_set(screen.widget[row], screen.before);
        kl_menu_selection_wait(screen.widget[row]);
        kl_menu_changed(screen.widget[row]);  // only the edit's own changes count
    } else {
        screen.mode = MODE_BIND;
        keys_fill();
    }
    shade_color(EDIT_RGB);
}

void edit_end() {
    screen.mode = MODE_LIST;
    keys_fill();
    shade_color(LIST_RGB);
    kl_menu_selection_wait(screen.list);
}

// The edited widget after its loop call: a new selection takes effect at once; b keeps it
// (saved), a puts back the value from before the edit (nothing new is saved).
void edit_step(int row, int result) {
    void *widget = screen.widget[row];
    if (result == -1) {
        const int selection = kl_menu_peek(widget, nullptr);
        if (kl_menu_changed(widget) && selection >= 0 && selection != row_value(row))
            row_apply(row, selection);
        return;
    }
    row_apply(row, result == -2 ? screen.before : result);  // a cancel's -2 becomes the old value
    if (result != -2)
        settings_save();
    edit_end();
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
// Play's buttons take the keys when play's key map is next installed (quorvane.cpp): here the
// screen's own map is in force.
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
    // Popped newest first, so beyond the room the oldest are dropped; handed out oldest first.
    const int count = std::min(n, max);
    for (int i = 0; i < count; i++)
        out[i] = popped[n - 1 - i];
    return count;
}

// The first press since the wait began ends it: Escape keeps the binding, any other key or
// pad button is bound (a pad plugged in or out binds nothing). The frame's later presses are
// dropped, and the keys held now act on the list only once pressed anew: the key bound may
// be one of its buttons.
void bind_take() {
    KELVO_RAW_KEY keys[SCREEN_PRESSES_MAX];
    if (presses_take(keys, SCREEN_PRESSES_MAX) == 0)
        return;
    const unsigned int code = bind_code(keys[0]);
    if (keys[0].keysym != HOV_KEY_ESCAPE && !unbindable(code)) {
        action_bind(static_cast<PLAY_ACTION>(screen.row - ROW_FIRST_ACTION), code);
        settings_save();
    }
    kl_keys_set(kl_keys_get());
    edit_end();
}

}  // namespace

void settings_screen_init() {
    screen.title = text_make(font.univox, TITLE_X, TITLE_Y, "settings");
    title_register(screen.title, "settings", TITLE_X, TITLE_Y + 4, 24);
    for (int mode = 0; mode < MODES; mode++) {
        const int x = SCREEN_W - RIGHT_MARGIN - kl_font_string_w(font.vectroid, hints[mode]);
        screen.hint[mode] = text_make(font.vectroid, x, HINT_Y, hints[mode]);
    }
    for (int row = 0; row < ROWS; row++) {
        const char *label = row < ROW_FIRST_ACTION ? value_labels[row] : action_labels[row - ROW_FIRST_ACTION];
        screen.label[row] = text_make(font.rows, ROW_X, row_y(row), label);
    }
    for (int a = 0; a < PLAY_ACTIONS; a++)
        screen.keys[a] = text_make(font.rows, VALUE_X, row_y(ROW_FIRST_ACTION + a), "");
    const int list_x = ROW_X - HIGHLIGHT_MARGIN;
    screen.list =
        kl_menu_vertical_shade_new(list_x, ROW_Y, SCREEN_W - RIGHT_MARGIN / 2 - list_x, ROW_H, ROW_H, ROWS, -1, 0);
    shade_color(LIST_RGB);
    // A spin button's line starts with a blank: its down sign goes where the value column starts.
    const int blank = kl_font_string_w(font.rows, " ");
    for (int row : {ROW_MUSIC, ROW_EFFECTS}) {
        screen.widget[row] =
            kl_menu_spinbutton_new("", VALUE_X - blank, row_y(row), font.rows, VOLUME_STEP, 0, SETTINGS_VOLUME_MAX);
        kl_menu_selection_stop(screen.widget[row]);
    }
    screen.widget[ROW_FULLSCREEN] = choice_make("off\non", ROW_FULLSCREEN);
    screen.widget[ROW_LOOK] = choice_make("vector\nclassic", ROW_LOOK);
    scale_choice_make();
    screen.mode = MODE_LIST;
}

void settings_screen_begin() {
    screen.mode = MODE_LIST;
    screen.leave = false;
    screen.fullscreen_shown = kl_video_fullscreen_get();
    scale_choice_make();
    for (int row = 0; row < ROW_FIRST_ACTION; row++) {
        kl_menu_selection_stop(screen.widget[row]);
        kl_menu_selection_set(screen.widget[row], row_value(row));
    }
    kl_menu_selection_set(screen.list, 0);
    kl_menu_selection_wait(screen.list);
    shade_color(LIST_RGB);
    keys_fill();
}

void settings_screen_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    if (screen.leave) {
        gamestate(GAMESTATE_MENU);
        return;
    }
    // F11 and Alt+Return switch full screen on any screen: the toggle follows.
    if (kl_video_fullscreen_get() != screen.fullscreen_shown) {
        screen.fullscreen_shown = kl_video_fullscreen_get();
        kl_menu_selection_set(screen.widget[ROW_FULLSCREEN], screen.fullscreen_shown);
    }
    if (screen.mode == MODE_BIND) {
        bind_take();
        return;
    }
    // No press made before a wait for a key may be bound by it.
    kl_key_raw_clear();
    if (screen.mode == MODE_LIST)
        list_steps();
}

void settings_screen_render() {
    const int chosen = kl_menu_loop(screen.list);
    if (screen.mode == MODE_LIST && !screen.leave) {
        if (chosen == -2)
            screen.leave = true;
        else if (chosen >= 0)
            edit_begin(chosen);
    }
    for (int row = 0; row < ROW_FIRST_ACTION; row++) {
        const int result = kl_menu_loop(screen.widget[row]);
        if (screen.mode == MODE_EDIT && row == screen.row)
            edit_step(row, result);
    }
    void *texts[1 + 1 + ROWS + PLAY_ACTIONS];
    const int n = settings_screen_texts(texts, 1 + 1 + ROWS + PLAY_ACTIONS);
    for (int i = 0; i < n; i++)
        title_or_text_draw(texts[i]);
}

int settings_screen_texts(void **texts, int max) {
    int n = 0;
    auto add = [&](void *text) {
        if (n < max)
            texts[n++] = text;
    };
    add(screen.title);
    add(screen.hint[screen.mode]);
    for (void *label : screen.label)
        add(label);
    for (void *keys : screen.keys)
        add(keys);
    return n;
}

int settings_screen_widgets(void **widgets, int max) {
    int n = 0;
    for (void *widget : screen.widget)
        if (n < max)
            widgets[n++] = widget;
    return n;
}
