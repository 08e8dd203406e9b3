// input: drains the platform's event ring once per frame into the button word (through the
// key map), the mouse, the analog sticks, the last ASCII key and the raw key stack.
#include "input.h"

#include "hov.h"
#include "kelvo.h"

#include <cstring>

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

constexpr unsigned int INPUT_UPPER_LSHIFT = 2, INPUT_UPPER_RSHIFT = 1;

// The first button whose map entry is this key, or 0: one key drives one button.
unsigned int inputMappedBit(unsigned int keysym) {
    const unsigned int *codes = &kelvo->input.map.up;
    for (int i = 0; i < 12; i++)
        if (codes[i] == keysym)
            return input_map_bits[i];
    return 0;
}

unsigned int inputShiftBit(unsigned int keysym) {
    if (keysym == HOV_KEY_LSHIFT)
        return INPUT_UPPER_LSHIFT;
    if (keysym == HOV_KEY_RSHIFT)
        return INPUT_UPPER_RSHIFT;
    return 0;
}

void inputKeyDown(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    in.key |= inputMappedBit(key.keysym);
    in.upper |= inputShiftBit(key.keysym);
    if (key.keysym <= 127)
        in.lastkey = key.keysym;
    inputRawPush(static_cast<int>(key.keysym), 1, static_cast<int>(key.unicode));
}

void inputKeyUp(const HOV_EVENT_KEY &key) {
    INPUT_STRUCT &in = kelvo->input;
    in.key &= ~inputMappedBit(key.keysym);
    in.upper &= ~inputShiftBit(key.keysym);
    inputRawPush(static_cast<int>(key.keysym), 2, static_cast<int>(key.unicode));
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

void inputJoystickMove(const HOV_EVENT_JOYSTICK &js) {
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

void inputKeymapReset() {
    kelvo->input.map = input_default_map;
    kelvo->input.key = 0;
}

int inputInit() {
    INPUT_STRUCT &in = kelvo->input;
    in.key = 0;
    in.keypending = 0;
    in.upper = 0;
    in.lastkey = 0;
    in.raw.use = 0;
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
    INPUT_RAW &raw = kelvo->input.raw;
    if (raw.use >= INPUT_RAW_MAX)
        return;
    raw.raw[raw.use++] = INPUT_RAW_KEY{sym, action, unicode};
}

INPUT_RAW_KEY inputRawPop() {
    INPUT_RAW &raw = kelvo->input.raw;
    if (raw.use == 0)
        return INPUT_RAW_KEY{0, 0, 0};
    return raw.raw[--raw.use];
}

unsigned int inputASCIIPop() {
    unsigned int key = kelvo->input.lastkey;
    if (key >= 'a' && key <= 'z' && kelvo->input.upper)
        key -= 32;
    kelvo->input.lastkey = 0;
    return key;
}

int inputWindowFocused() {
    return inputActive(kelvo->input);
}
