// input: drains the platform's event ring once per frame into the button word (through the
// key bindings and the pads' left sticks), the mouse, the analog sticks, the last ASCII key
// and the raw key stack.
#include "input.h"

#include "hov.h"
#include "kelvo.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The default key map, in map order: up, down, left, right, x, y, a, b, start, select, l, r.
constexpr INPUT_MAP input_default_map = {
    HOV_KEY_UP,    HOV_KEY_DOWN, HOV_KEY_LEFT,   HOV_KEY_RIGHT,  HOV_KEY_s, HOV_KEY_w,
    HOV_KEY_LCTRL, HOV_KEY_LALT, HOV_KEY_RETURN, HOV_KEY_ESCAPE, HOV_KEY_a, HOV_KEY_d,
};

// The button bit of each map entry, in map order.
constexpr unsigned int input_map_bits[12] = {
    INPUT_BIT_UP, INPUT_BIT_DOWN, INPUT_BIT_LEFT,  INPUT_BIT_RIGHT,  INPUT_BIT_X, INPUT_BIT_Y,
    INPUT_BIT_A,  INPUT_BIT_B,    INPUT_BIT_START, INPUT_BIT_SELECT, INPUT_BIT_L, INPUT_BIT_R,
};

constexpr unsigned int INPUT_MAPPED_BITS = INPUT_BIT_LEFT | INPUT_BIT_RIGHT | INPUT_BIT_UP | INPUT_BIT_DOWN |
                                           INPUT_BIT_X | INPUT_BIT_Y | INPUT_BIT_A | INPUT_BIT_B | INPUT_BIT_START |
                                           INPUT_BIT_SELECT | INPUT_BIT_L | INPUT_BIT_R;
constexpr unsigned int INPUT_DIRECTION_BITS = INPUT_BIT_LEFT | INPUT_BIT_RIGHT | INPUT_BIT_UP | INPUT_BIT_DOWN;

static_assert(INPUT_PADS_MAX == HOV_PADS_MAX);
static_assert(sizeof(INPUT_MAP) == sizeof(unsigned int) * KELVO_BUTTON_COUNT);

constexpr unsigned int INPUT_UPPER_LSHIFT = 2, INPUT_UPPER_RSHIFT = 1;

// The first button, in map order, bound to the code, or 0: one code drives one button. A key
// has two, its symbol and its position, so it may drive a button by each.
unsigned int inputBoundBit(unsigned int code) {
    if (!code)
        return 0;
    const INPUT_STRUCT &in = kelvo->input;
    for (int b = 0; b < KELVO_BUTTON_COUNT; b++)
        for (unsigned int bound : in.bind[b])
            if (bound == code)
                return input_map_bits[b];
    return 0;
}

// The mapped buttons anew from the keys held and the sticks: a button is down while any of
// its keys is.
void inputButtonsUpdate() {
    INPUT_STRUCT &in = kelvo->input;
    unsigned int bits = 0;
    for (unsigned int i = 0; i < in.held_use; i++)
        bits |= inputBoundBit(in.held[i].keysym) | inputBoundBit(in.held[i].scancode);
    for (unsigned int stick : in.stick)
        bits |= stick;
    in.key = (in.key & ~INPUT_MAPPED_BITS) | bits;
}

// The held key an event names: by position when it has one (the symbol of a held key
// changes with the layout), else by symbol.
int inputHeldFind(const HOV_EVENT_KEY &key) {
    const INPUT_STRUCT &in = kelvo->input;
    for (unsigned int i = 0; i < in.held_use; i++) {
        const INPUT_HELD &h = in.held[i];
        if (key.scancode ? h.scancode == key.scancode : h.keysym == key.keysym)
            return static_cast<int>(i);
    }
    return -1;
}

void inputHeldAdd(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    if ((!key.keysym && !key.scancode) || inputHeldFind(key) >= 0 || in.held_use >= INPUT_HELD_MAX)
        return;
    in.held[in.held_use++] = INPUT_HELD{key.keysym, key.scancode};
}

void inputHeldRemove(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    const int i = (key.keysym || key.scancode) ? inputHeldFind(key) : -1;
    if (i >= 0)
        in.held[i] = in.held[--in.held_use];
}

// Keys held now no longer count for any button; each counts again once pressed anew.
void inputHeldForget() {
    kelvo->input.held_use = 0;
    inputButtonsUpdate();
}

unsigned int inputShiftBit(unsigned int keysym) {
    if (keysym == HOV_KEY_LSHIFT)
        return INPUT_UPPER_LSHIFT;
    if (keysym == HOV_KEY_RSHIFT)
        return INPUT_UPPER_RSHIFT;
    return 0;
}

void inputRawPushKey(const HOV_EVENT_KEY &key, int action) {
    INPUT_RAW &raw = kelvo->input.raw;
    if (raw.use >= INPUT_RAW_MAX)
        return;
    raw.raw[raw.use++] = INPUT_RAW_KEY{static_cast<int>(key.keysym), action, static_cast<int>(key.unicode),
                                       static_cast<int>(key.scancode)};
}

// The keys a text input takes by their codes, for they type no character.
bool inputIsEditingKey(unsigned int keysym) {
    return keysym == HOV_KEY_RETURN || keysym == HOV_KEY_BACKSPACE || keysym == HOV_KEY_DELETE;
}

// What a key-down types: the character the keyboard's layout gave it. Without translation
// the platform gives none, and a key with a printable ASCII code types that code (a letter
// upper-cased while a shift is held), the only guess there is without the layout.
unsigned int inputTypedOf(const HOV_EVENT_KEY &key) {
    const INPUT_STRUCT &in = kelvo->input;
    if (key.unicode >= 32 && key.unicode != 127)
        return key.unicode;
    if (inputIsEditingKey(key.keysym))
        return key.keysym;
    if (in.translate || key.unicode != 0 || key.keysym < 32 || key.keysym > 126)
        return 0;
    return key.keysym >= 'a' && key.keysym <= 'z' && in.upper ? key.keysym - 32 : key.keysym;
}

void inputTypedPush(unsigned int typed) {
    INPUT_STRUCT &in = kelvo->input;
    if (typed && in.typed_use < INPUT_TYPED_MAX)
        in.typed[in.typed_use++] = typed;
}

void inputKeyDown(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    inputHeldAdd(key);
    inputButtonsUpdate();
    in.upper |= inputShiftBit(key.keysym);
    // A character that came without a key (an input method's, or one typed through a key
    // the layout got after start-up) types all the same.
    inputTypedPush(inputTypedOf(key));
    // A key with neither code nor character goes down only for the bindings by position; the
    // raw stack has never heard of it.
    if (!key.keysym)
        return;
    if (key.keysym <= 127)
        in.lastkey = key.keysym;
    inputRawPushKey(key, 1);
}

void inputKeyUp(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    inputHeldRemove(key);
    inputButtonsUpdate();
    in.upper &= ~inputShiftBit(key.keysym);
    inputRawPushKey(key, 2);
}

// One direction of a stick axis, with hysteresis: held past the press level, kept until back
// under the release level.
unsigned int inputStickDirection(unsigned int held, unsigned int bit, int tilt) {
    const int level = (held & bit) ? INPUT_STICK_RELEASE : INPUT_STICK_PRESS;
    return tilt > level ? bit : 0;
}

void inputPadAxis(const HOV_EVENT_JOYSTICK &axis) {
    if (axis.js_id < 0 || axis.js_id >= INPUT_PADS_MAX)
        return;
    unsigned int &stick = kelvo->input.stick[axis.js_id];
    unsigned int neg, pos;
    if (axis.axis == HOV_PAD_AXIS_LEFTX) {
        neg = INPUT_BIT_LEFT;
        pos = INPUT_BIT_RIGHT;
    } else if (axis.axis == HOV_PAD_AXIS_LEFTY) {
        neg = INPUT_BIT_UP;
        pos = INPUT_BIT_DOWN;
    } else {
        return;
    }
    stick = (stick & ~(neg | pos)) | inputStickDirection(stick, neg, -axis.value) |
            inputStickDirection(stick, pos, axis.value);
    inputButtonsUpdate();
}

void inputPadPlugged(const HOV_EVENT_JOYSTICK &pad, bool added) {
    if (!added && pad.js_id >= 0 && pad.js_id < INPUT_PADS_MAX) {
        kelvo->input.stick[pad.js_id] = 0;
        inputButtonsUpdate();
    }
    inputRawPush(added ? HOV_KEY_PAD_ADDED : HOV_KEY_PAD_REMOVED, 1, 0);
}

void inputMouseButton(HOV_MOUSE_BUTTON button, bool down) {
    INPUT_STRUCT &in = kelvo->input;
    unsigned int bit = 0;
    if (button == HOV_MOUSE_BUTTON_LEFT) {
        bit = INPUT_BIT_LMB;
        in.mouse.lmb = down;
    } else if (button == HOV_MOUSE_BUTTON_RIGHT) {
        bit = INPUT_BIT_RMB;
        in.mouse.rmb = down;
    } else if (down && button == HOV_MOUSE_BUTTON_WHEEL_UP) {
        in.mouse.wheel--;
    } else if (down && button == HOV_MOUSE_BUTTON_WHEEL_DOWN) {
        in.mouse.wheel++;
    }
    if (down)
        in.key |= bit;
    else
        in.key &= ~bit;
}

// Only a stick's first two axes are its x and y; further ones (a pad's triggers, which rest
// at one end) would drag y with them.
void inputJoystickMove(const HOV_EVENT_JOYSTICK &js) {
    if (js.axis != 0 && js.axis != 1)
        return;
    INPUT_JOYSTICK &sticks = kelvo->input.js;
    bool first = js.js_id == sticks.nub0i;
    int &target =
        first ? (js.axis == 0 ? sticks.nub0_x : sticks.nub0_y) : (js.axis == 0 ? sticks.nub1_x : sticks.nub1_y);
    target = js.value;
}

constexpr unsigned int INPUT_ACTIVE_ALL = HOV_ACTIVE_SHOWN | HOV_ACTIVE_FOCUS;

bool inputActive(const INPUT_STRUCT &in) {
    return (in.active & INPUT_ACTIVE_ALL) == INPUT_ACTIVE_ALL;
}

// Every button reads as up: no key or mouse button stays held while the player is away.
void inputButtonsRelease(INPUT_STRUCT &in) {
    in.key = 0;
    in.held_use = 0;
    std::memset(in.stick, 0, sizeof in.stick);
    in.upper = 0;
    in.mouse.lmb = 0;
    in.mouse.rmb = 0;
}

void inputWindowActive(const HOV_EVENT_WIN_ACTIVE &active) {
    INPUT_STRUCT &in = kelvo->input;
    const bool was_active = inputActive(in);
    const unsigned int bits = static_cast<unsigned int>(active.app_active) & INPUT_ACTIVE_ALL;
    if (active.gain)
        in.active |= bits;
    else
        in.active &= ~bits;
    if (was_active && !inputActive(in))
        inputButtonsRelease(in);
}

void inputEvent(const HOV_EVENT &event) {
    switch (event.type) {
    case HOV_EVENT_TYPE_KEYDOWN:
        inputKeyDown(event.key);
        break;
    case HOV_EVENT_TYPE_KEYUP:
        inputKeyUp(event.key);
        break;
    case HOV_EVENT_TYPE_MOUSEMOVE: {
        int x = event.mouse.x, y = event.mouse.y;
        videoPointToPicture(&x, &y);
        kelvo->input.mouse.x = static_cast<unsigned int>(x) & 0xFFFF;
        kelvo->input.mouse.y = static_cast<unsigned int>(y) & 0xFFFF;
        break;
    }
    case HOV_EVENT_TYPE_MOUSEBTN_DOWN:
        inputMouseButton(event.mouse.button, true);
        break;
    case HOV_EVENT_TYPE_MOUSEBTN_UP:
        inputMouseButton(event.mouse.button, false);
        break;
    case HOV_EVENT_TYPE_JOYSTICK_MOVE:
        inputJoystickMove(event.joystick);
        break;
    case HOV_EVENT_TYPE_QUIT:
        kl_quit();
        break;
    case HOV_EVENT_TYPE_ACTIVE:
        inputWindowActive(event.active);
        break;
    case HOV_EVENT_TYPE_PAD_AXIS:
        inputPadAxis(event.joystick);
        break;
    case HOV_EVENT_TYPE_PAD_ADDED:
    case HOV_EVENT_TYPE_PAD_REMOVED:
        inputPadPlugged(event.joystick, event.type == HOV_EVENT_TYPE_PAD_ADDED);
        break;
    }
}

}  // namespace

unsigned int inputKeysToWord(KELVO_KEYS keys) {
    unsigned int word;
    static_assert(sizeof word == sizeof keys);
    std::memcpy(&word, &keys, sizeof word);
    return word;
}

KELVO_KEYS inputWordToKeys(unsigned int word) {
    KELVO_KEYS keys;
    std::memcpy(&keys, &word, sizeof keys);
    return keys;
}

void inputKeymapSet(const INPUT_MAP &map) {
    INPUT_STRUCT &in = kelvo->input;
    const unsigned int *codes = &map.up;
    for (int b = 0; b < KELVO_BUTTON_COUNT; b++) {
        in.bind[b][0] = codes[b];
        for (int slot = 1; slot < KELVO_KEYBINDING_SLOTS; slot++)
            in.bind[b][slot] = 0;
    }
    inputHeldForget();
}

INPUT_MAP inputKeymapGet() {
    INPUT_MAP map;
    unsigned int *codes = &map.up;
    for (int b = 0; b < KELVO_BUTTON_COUNT; b++)
        codes[b] = kelvo->input.bind[b][0];
    return map;
}

void inputKeymapReset() {
    inputKeymapSet(input_default_map);
    std::memset(kelvo->input.stick, 0, sizeof kelvo->input.stick);
    kelvo->input.key = 0;
}

// Only the keys held now lose their meaning, not the other buttons' held keys: a key that
// gained or lost a button here would otherwise keep the state of the binding it had.
int inputKeybindingSet(int button, int slot, unsigned int code) {
    if (button < 0 || button >= KELVO_BUTTON_COUNT || slot < 0 || slot >= KELVO_KEYBINDING_SLOTS)
        return 0;
    INPUT_STRUCT &in = kelvo->input;
    const unsigned int old = in.bind[button][slot];
    in.bind[button][slot] = code;
    for (unsigned int i = 0; i < in.held_use;) {
        const INPUT_HELD &h = in.held[i];
        const bool touched =
            (old && (h.keysym == old || h.scancode == old)) || (code && (h.keysym == code || h.scancode == code));
        if (touched)
            in.held[i] = in.held[--in.held_use];
        else
            i++;
    }
    inputButtonsUpdate();
    return 1;
}

unsigned int inputKeybindingGet(int button, int slot) {
    if (button < 0 || button >= KELVO_BUTTON_COUNT || slot < 0 || slot >= KELVO_KEYBINDING_SLOTS)
        return 0;
    return kelvo->input.bind[button][slot];
}

// The mapping file is read by the file layer, which takes only a regular file (a FIFO of
// that name cannot hold the start) and no more than a mapping file could ever hold.
int inputPadsOpen() {
    constexpr size_t MAPPINGS_MAX = 16u << 20;
    size_t len = 0;
    void *mappings = kelvo->fs.write_dir ? fsWriteDirReadAll("gamecontrollerdb.txt", MAPPINGS_MAX, &len) : nullptr;
    int pads = hov_pads_open(static_cast<const char *>(mappings), len);
    std::free(mappings);
    return pads;
}

int inputInit() {
    INPUT_STRUCT &in = kelvo->input;
    in.key = 0;
    in.keypending = 0;
    in.upper = 0;
    in.lastkey = 0;
    // Translation stays as the platform has it; only what was typed goes.
    in.typed_use = 0;
    in.raw.use = 0;
    in.held_use = 0;
    in.mouse = KELVO_MOUSE{};
    // A window that never hears about focus (no window manager) counts as focused.
    in.active = INPUT_ACTIVE_ALL;
    inputKeymapReset();
    inputInitJoystick();
    return 0;
}

int inputInitJoystick() {
    INPUT_JOYSTICK &js = kelvo->input.js;
    const unsigned int platform = kelvo->platform.platform;
    const char *first_name = nullptr;
    if (platform & KELVO_PLATFORM_NUBS)
        first_name = "nub0";
    else if (platform & KELVO_PLATFORM_ANALOG)
        first_name = "analog joystick";
    js = INPUT_JOYSTICK{0, 0, 0, 0, nullptr, nullptr, -1, -1};
    int found = 0;
    for (int i = 0; i < hov_joystick_num(); i++) {
        if (first_name) {
            const char *name = hov_joystick_name(i);
            if (name && std::strcmp(name, first_name) == 0) {
                js.nub0 = hov_joystick_open(i);
                js.nub0i = i;
            } else if (name && std::strcmp(name, "nub1") == 0) {
                js.nub1 = hov_joystick_open(i);
                js.nub1i = i;
            }
        } else if (found == 0) {
            js.nub0 = hov_joystick_open(i);
            js.nub0i = i;
            found++;
        } else if (found == 1) {
            js.nub1 = hov_joystick_open(i);
            js.nub1i = i;
            found++;
        }
    }
    if (js.nub0 || js.nub1)
        hov_joystick_enable(HOV_ENBOOL_ENABLE);
    return 0;
}

void inputPoll() {
    hov_event_loop();
    HOV_EVENT event;
    while (hov_event_pop(&event))
        inputEvent(event);
    INPUT_STRUCT &in = kelvo->input;
    in.keypending &= in.key;
    in.key = (in.key & ~(0xFFu << INPUT_MODIFIER_SHIFT)) | ((hov_keys_modifiers() & 0xFFu) << INPUT_MODIFIER_SHIFT);
}

void inputRawPush(int sym, int action, int unicode) {
    inputRawPushEntry(INPUT_RAW_KEY{sym, action, unicode, 0});
}

void inputRawPushEntry(const INPUT_RAW_KEY &key) {
    INPUT_RAW &raw = kelvo->input.raw;
    if (raw.use >= INPUT_RAW_MAX)
        return;
    raw.raw[raw.use++] = key;
}

INPUT_RAW_KEY inputRawPop() {
    INPUT_RAW &raw = kelvo->input.raw;
    if (raw.use == 0)
        return INPUT_RAW_KEY{0, 0, 0, 0};
    return raw.raw[--raw.use];
}

unsigned int inputASCIIPop() {
    unsigned int key = kelvo->input.lastkey;
    if (key >= 'a' && key <= 'z' && kelvo->input.upper)
        key -= 32;
    kelvo->input.lastkey = 0;
    return key;
}

unsigned int inputTypedPop() {
    INPUT_STRUCT &in = kelvo->input;
    if (in.typed_use == 0)
        return 0;
    const unsigned int typed = in.typed[0];
    in.typed_use--;
    std::memmove(in.typed, in.typed + 1, sizeof(unsigned int) * in.typed_use);
    return typed;
}

void inputTypedClear() {
    kelvo->input.typed_use = 0;
}

void inputTranslateSet(int enable) {
    kelvo->input.translate = enable != 0;
    hov_input_unicode(enable);
}

int inputWindowFocused() {
    return inputActive(kelvo->input);
}
