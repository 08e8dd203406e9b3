// platform_event: SDL events become the layer's events. SDL keycodes are translated by a
// table; a held key reports one key-down and one key-up (repeats dropped); a key without a
// code of its own that types a character is 512 plus its scancode. SDL sends typed text as
// a separate event right after the key's, so a key-down waits for it before it is queued;
// text that follows no key-down (an input method's, a character sent through a key the
// layout did not have) comes as a key-down of no key that carries the character, and the text
// of a repeated key is dropped with its repeat.
// Focus and minimising become ACTIVE events; losing the keyboard releases every held key.
// Every key event also carries the key's position (0x2000 plus its scancode). Game
// controllers are opened at start and as they are plugged in; their buttons are keys and
// their left stick comes as PAD_AXIS events.
#include "platform_sdl2.h"

#include "utf8.h"

#include <climits>
#include <cstring>

namespace {

struct KeyPair {
    SDL_Keycode sdl;
    unsigned int hov;
};

// Keys whose SDL code is not their ASCII character; every keycode below 128 is.
// clang-format off
constexpr KeyPair key_table[] = {
    {SDLK_CLEAR, HOV_KEY_CLEAR}, {SDLK_PAUSE, HOV_KEY_PAUSE},
    {SDLK_KP_0, HOV_KEY_KP0}, {SDLK_KP_1, HOV_KEY_KP1}, {SDLK_KP_2, HOV_KEY_KP2}, {SDLK_KP_3, HOV_KEY_KP3},
    {SDLK_KP_4, HOV_KEY_KP4}, {SDLK_KP_5, HOV_KEY_KP5}, {SDLK_KP_6, HOV_KEY_KP6}, {SDLK_KP_7, HOV_KEY_KP7},
    {SDLK_KP_8, HOV_KEY_KP8}, {SDLK_KP_9, HOV_KEY_KP9},
    {SDLK_KP_PERIOD, HOV_KEY_KP_PERIOD}, {SDLK_KP_DIVIDE, HOV_KEY_KP_DIVIDE},
    {SDLK_KP_MULTIPLY, HOV_KEY_KP_MULTIPLY}, {SDLK_KP_MINUS, HOV_KEY_KP_MINUS}, {SDLK_KP_PLUS, HOV_KEY_KP_PLUS},
    {SDLK_KP_ENTER, HOV_KEY_KP_ENTER}, {SDLK_KP_EQUALS, HOV_KEY_KP_EQUALS},
    {SDLK_UP, HOV_KEY_UP}, {SDLK_DOWN, HOV_KEY_DOWN}, {SDLK_RIGHT, HOV_KEY_RIGHT}, {SDLK_LEFT, HOV_KEY_LEFT},
    {SDLK_INSERT, HOV_KEY_INSERT}, {SDLK_HOME, HOV_KEY_HOME}, {SDLK_END, HOV_KEY_END},
    {SDLK_PAGEUP, HOV_KEY_PAGEUP}, {SDLK_PAGEDOWN, HOV_KEY_PAGEDOWN},
    {SDLK_F1, HOV_KEY_F1}, {SDLK_F2, HOV_KEY_F2}, {SDLK_F3, HOV_KEY_F3}, {SDLK_F4, HOV_KEY_F4},
    {SDLK_F5, HOV_KEY_F5}, {SDLK_F6, HOV_KEY_F6}, {SDLK_F7, HOV_KEY_F7}, {SDLK_F8, HOV_KEY_F8},
    {SDLK_F9, HOV_KEY_F9}, {SDLK_F10, HOV_KEY_F10}, {SDLK_F11, HOV_KEY_F11}, {SDLK_F12, HOV_KEY_F12},
    {SDLK_NUMLOCKCLEAR, HOV_KEY_NUMLOCK}, {SDLK_CAPSLOCK, HOV_KEY_CAPSLOCK}, {SDLK_SCROLLLOCK, HOV_KEY_SCROLLOCK},
    {SDLK_RSHIFT, HOV_KEY_RSHIFT}, {SDLK_LSHIFT, HOV_KEY_LSHIFT}, {SDLK_RCTRL, HOV_KEY_RCTRL},
    {SDLK_LCTRL, HOV_KEY_LCTRL}, {SDLK_RALT, HOV_KEY_RALT}, {SDLK_LALT, HOV_KEY_LALT},
    {SDLK_RGUI, HOV_KEY_RMETA}, {SDLK_LGUI, HOV_KEY_LMETA},
};

struct ModifierBit {
    unsigned int hov;
    unsigned int bit;
};
// clang-format on

constexpr ModifierBit modifier_table[] = {
    {HOV_KEY_LSHIFT, HOV_MOD_LSHIFT}, {HOV_KEY_RSHIFT, HOV_MOD_RSHIFT}, {HOV_KEY_LCTRL, HOV_MOD_LCTRL},
    {HOV_KEY_RCTRL, HOV_MOD_RCTRL},   {HOV_KEY_LALT, HOV_MOD_LALT},     {HOV_KEY_RALT, HOV_MOD_RALT},
    {HOV_KEY_LMETA, HOV_MOD_LMETA},   {HOV_KEY_RMETA, HOV_MOD_RMETA},
};

// A key-down waiting for the text SDL sends right after it; or, with `swallow`, a repeat
// whose text is dropped as the repeat is.
struct PendingKey {
    bool waiting;
    SDL_Scancode scancode;
    unsigned int keysym;
    unsigned int unicode;
    bool swallow;
};

PendingKey pending;

// Opened joysticks by device index, to turn SDL's instance ids back into indices.
constexpr int HOV_JOYSTICKS_MAX = 16;
SDL_Joystick *joysticks[HOV_JOYSTICKS_MAX];

// Open game controllers by slot; a slot stays with its pad until it is unplugged.
struct Pad {
    SDL_GameController *controller;
    SDL_JoystickID id;
    Uint32 held;  // bits of its buttons down now, SDL_GameControllerButton order
};

constexpr int HOV_PAD_BUTTONS = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;  // the ones with a HOV_KEY_PAD_ code
static_assert(HOV_KEY_PAD_DPAD_RIGHT - HOV_KEY_PAD_A + 1 == HOV_PAD_BUTTONS);

Pad pads[HOV_PADS_MAX];

constexpr const char *pad_button_names[HOV_PAD_BUTTONS] = {
    "A",
    "B",
    "X",
    "Y",
    "Back",
    "Guide",
    "Start",
    "Left Stick",
    "Right Stick",
    "Left Shoulder",
    "Right Shoulder",
    "D-Pad Up",
    "D-Pad Down",
    "D-Pad Left",
    "D-Pad Right",
};

unsigned int hovModifier(unsigned int keysym) {
    for (const ModifierBit &m : modifier_table)
        if (m.hov == keysym)
            return m.bit;
    return 0;
}

unsigned int hovScancodeKey(SDL_Scancode sc) {
    return sc > SDL_SCANCODE_UNKNOWN ? HOV_KEY_SCANCODE_BASE + static_cast<unsigned int>(sc) : 0;
}

void hovPush(HOV_EVENT_TYPE type, unsigned int keysym, unsigned int unicode, unsigned int scancode) {
    HOV_EVENT event{};
    event.type = type;
    event.key = HOV_EVENT_KEY{keysym, unicode, scancode};
    hov_event_push(event);
}

// Queues the waiting key-down, now that its text (if any) is known.
void hovPendingFlush() {
    pending.swallow = false;
    if (!pending.waiting)
        return;
    pending.waiting = false;
    unsigned int keysym = pending.keysym;
    const unsigned int scancode = hovScancodeKey(pending.scancode);
    // A key with neither code nor character still goes down by its position, for bindings.
    if (keysym == 0 && pending.unicode != 0) {
        keysym = HOV_KEY_UNTRANSLATED_BASE + static_cast<unsigned int>(pending.scancode);
        hov_sdl.key_down[pending.scancode] = keysym;
    }
    hovPush(HOV_EVENT_TYPE_KEYDOWN, keysym, pending.unicode, scancode);
}

void hovKeyDown(const SDL_KeyboardEvent &key) {
    SDL_Scancode sc = key.keysym.scancode;
    if (key.repeat || sc < 0 || sc >= SDL_NUM_SCANCODES || hov_sdl.key_down[sc]) {
        pending.swallow = true;
        return;
    }
    unsigned int keysym = hov_keysym_translate(key.keysym.sym);
    hov_sdl.modifiers |= hovModifier(keysym);
    if (keysym && keysym < HOV_KEY_TABLE_SIZE)
        hov_common.sdl_keys[keysym] = 1;
    // Marked down at once, so a key without a code or character still drops its repeats.
    hov_sdl.key_down[sc] = keysym ? keysym : ~0u;
    pending = PendingKey{true, sc, keysym, 0, false};
    if (!hov_sdl.unicode_key)
        hovPendingFlush();
}

void hovKeyUp(const SDL_KeyboardEvent &key) {
    SDL_Scancode sc = key.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES)
        return;
    unsigned int keysym = hov_keysym_translate(key.keysym.sym);
    if (keysym) {
        if (keysym < HOV_KEY_TABLE_SIZE)
            hov_common.sdl_keys[keysym] = 0;
    } else if (hov_sdl.key_down[sc] >= HOV_KEY_UNTRANSLATED_BASE && hov_sdl.key_down[sc] != ~0u) {
        keysym = hov_sdl.key_down[sc];  // the code its key-down reported for the character
    }
    hov_sdl.key_down[sc] = 0;
    hov_sdl.modifiers &= ~hovModifier(keysym);
    hovPush(HOV_EVENT_TYPE_KEYUP, keysym, 0, hovScancodeKey(sc));
}

void hovText(const SDL_TextInputEvent &text) {
    if (pending.swallow) {
        pending.swallow = false;
        return;
    }
    const char *p = text.text;
    if (pending.waiting && *p) {
        pending.unicode = utf8GetChar(p);
        p += utf8GetValidatedCharLength(p);
        hovPendingFlush();
    }
    // The rest of the text, when one key typed more than one character, or all of it when no
    // key-down came before it.
    for (; *p; p += utf8GetValidatedCharLength(p))
        hovPush(HOV_EVENT_TYPE_KEYDOWN, 0, utf8GetChar(p), 0);
}

void hovMouseButton(const SDL_MouseButtonEvent &b, HOV_EVENT_TYPE type) {
    HOV_EVENT event{};
    event.type = type;
    if (b.button == SDL_BUTTON_LEFT)
        event.mouse.button = HOV_MOUSE_BUTTON_LEFT;
    else if (b.button == SDL_BUTTON_MIDDLE)
        event.mouse.button = HOV_MOUSE_BUTTON_MIDDLE;
    else if (b.button == SDL_BUTTON_RIGHT)
        event.mouse.button = HOV_MOUSE_BUTTON_RIGHT;
    else
        return;
    hov_event_push(event);
}

void hovMouseWheel(const SDL_MouseWheelEvent &w) {
    int y = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y;
    if (y == 0)
        return;
    HOV_EVENT event{};
    event.type = HOV_EVENT_TYPE_MOUSEBTN_DOWN;
    event.mouse.button = y > 0 ? HOV_MOUSE_BUTTON_WHEEL_UP : HOV_MOUSE_BUTTON_WHEEL_DOWN;
    hov_event_push(event);
}

void hovMouseMove(const SDL_MouseMotionEvent &m) {
    HOV_EVENT event{};
    event.type = HOV_EVENT_TYPE_MOUSEMOVE;
    event.mouse.x = m.x;
    event.mouse.y = m.y;
    hov_event_push(event);
}

void hovJoystickAxis(const SDL_JoyAxisEvent &axis) {
    for (int i = 0; i < HOV_JOYSTICKS_MAX; i++) {
        if (joysticks[i] && SDL_JoystickInstanceID(joysticks[i]) == axis.which) {
            HOV_EVENT event{};
            event.type = HOV_EVENT_TYPE_JOYSTICK_MOVE;
            event.joystick = HOV_EVENT_JOYSTICK{axis.axis, axis.value, i, 0};
            hov_event_push(event);
            return;
        }
    }
}

void hovPadEvent(HOV_EVENT_TYPE type, int slot) {
    HOV_EVENT event{};
    event.type = type;
    event.joystick = HOV_EVENT_JOYSTICK{0, 0, slot, 0};
    hov_event_push(event);
}

int hovPadSlot(SDL_JoystickID id) {
    for (int i = 0; i < HOV_PADS_MAX; i++)
        if (pads[i].controller && pads[i].id == id)
            return i;
    return -1;
}

// Opens the controller at this device index unless it is open already (SDL announces the
// ones present at start as well); its slot, or -1.
int hovPadOpen(int device_index) {
    if (!SDL_IsGameController(device_index))
        return -1;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || hovPadSlot(id) >= 0)
        return -1;
    for (int i = 0; i < HOV_PADS_MAX; i++) {
        if (pads[i].controller)
            continue;
        SDL_GameController *controller = SDL_GameControllerOpen(device_index);
        if (!controller)
            return -1;
        pads[i] = Pad{controller, id, 0};
        return i;
    }
    return -1;
}

// Whether another open pad holds the button, so that its key stays down.
bool hovPadButtonHeldElsewhere(int slot, int button) {
    for (int i = 0; i < HOV_PADS_MAX; i++)
        if (i != slot && pads[i].controller && (pads[i].held >> button & 1u))
            return true;
    return false;
}

void hovPadButtonSet(int slot, int button, bool down) {
    if (button < 0 || button >= HOV_PAD_BUTTONS)
        return;
    Pad &pad = pads[slot];
    const Uint32 bit = 1u << button;
    if (down == ((pad.held & bit) != 0))
        return;
    pad.held = down ? pad.held | bit : pad.held & ~bit;
    if (!hovPadButtonHeldElsewhere(slot, button))
        hovPush(down ? HOV_EVENT_TYPE_KEYDOWN : HOV_EVENT_TYPE_KEYUP, HOV_KEY_PAD_A + static_cast<unsigned int>(button),
                0, 0);
}

void hovPadAdded(const SDL_ControllerDeviceEvent &device) {
    const int slot = hovPadOpen(device.which);
    if (slot >= 0)
        hovPadEvent(HOV_EVENT_TYPE_PAD_ADDED, slot);
}

// An unplugged pad's held buttons go up first: nothing else would ever release them.
void hovPadRemoved(const SDL_ControllerDeviceEvent &device) {
    const int slot = hovPadSlot(device.which);
    if (slot < 0)
        return;
    for (int b = 0; b < HOV_PAD_BUTTONS; b++)
        hovPadButtonSet(slot, b, false);
    SDL_GameControllerClose(pads[slot].controller);
    pads[slot] = Pad{};
    hovPadEvent(HOV_EVENT_TYPE_PAD_REMOVED, slot);
}

void hovPadButton(const SDL_ControllerButtonEvent &button, bool down) {
    const int slot = hovPadSlot(button.which);
    if (slot >= 0)
        hovPadButtonSet(slot, button.button, down);
}

void hovPadAxis(const SDL_ControllerAxisEvent &axis) {
    const int slot = hovPadSlot(axis.which);
    if (slot < 0 || (axis.axis != SDL_CONTROLLER_AXIS_LEFTX && axis.axis != SDL_CONTROLLER_AXIS_LEFTY))
        return;
    HOV_EVENT event{};
    event.type = HOV_EVENT_TYPE_PAD_AXIS;
    event.joystick = HOV_EVENT_JOYSTICK{
        axis.axis == SDL_CONTROLLER_AXIS_LEFTX ? HOV_PAD_AXIS_LEFTX : HOV_PAD_AXIS_LEFTY, axis.value, slot, 0};
    hov_event_push(event);
}

// Releases every key still down, as their key-ups would: a window that loses the keyboard
// hears no more releases, and a key must not stay held while the player is away.
void hovKeysRelease() {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
        const unsigned int keysym = hov_sdl.key_down[sc];
        if (!keysym)
            continue;
        hov_sdl.key_down[sc] = 0;
        const unsigned int scancode = hovScancodeKey(static_cast<SDL_Scancode>(sc));
        if (keysym == ~0u) {  // it had no code of its own; its release says 0
            hovPush(HOV_EVENT_TYPE_KEYUP, 0, 0, scancode);
            continue;
        }
        if (keysym < HOV_KEY_TABLE_SIZE)
            hov_common.sdl_keys[keysym] = 0;
        hovPush(HOV_EVENT_TYPE_KEYUP, keysym, 0, scancode);
    }
    hov_sdl.modifiers = 0;
}

struct WindowActivity {
    Uint8 sdl_event;
    int app_active;  // HOV_ACTIVE_STATE
    int gain;
};

// The window events that change whether the window is on screen or has the keyboard. SDL
// reports an unmapped window as hidden and brings a minimised one back as restored, shown or
// maximised, depending on the window manager.
constexpr WindowActivity window_activity[] = {
    {SDL_WINDOWEVENT_FOCUS_GAINED, HOV_ACTIVE_FOCUS, 1}, {SDL_WINDOWEVENT_FOCUS_LOST, HOV_ACTIVE_FOCUS, 0},
    {SDL_WINDOWEVENT_MINIMIZED, HOV_ACTIVE_SHOWN, 0},    {SDL_WINDOWEVENT_HIDDEN, HOV_ACTIVE_SHOWN, 0},
    {SDL_WINDOWEVENT_RESTORED, HOV_ACTIVE_SHOWN, 1},     {SDL_WINDOWEVENT_SHOWN, HOV_ACTIVE_SHOWN, 1},
    {SDL_WINDOWEVENT_MAXIMIZED, HOV_ACTIVE_SHOWN, 1},
};

void hovWindowEvent(const SDL_WindowEvent &w) {
    for (const WindowActivity &a : window_activity) {
        if (a.sdl_event != w.event)
            continue;
        if (a.app_active == HOV_ACTIVE_FOCUS && !a.gain)
            hovKeysRelease();
        HOV_EVENT event{};
        event.type = HOV_EVENT_TYPE_ACTIVE;
        event.active = HOV_EVENT_WIN_ACTIVE{a.gain, a.app_active};
        hov_event_push(event);
        return;
    }
}

void hovEvent(const SDL_Event &e) {
    if (e.type == SDL_TEXTINPUT) {
        hovText(e.text);
        return;
    }
    hovPendingFlush();
    switch (e.type) {
    case SDL_KEYDOWN:
        hovKeyDown(e.key);
        break;
    case SDL_KEYUP:
        hovKeyUp(e.key);
        break;
    case SDL_MOUSEMOTION:
        hovMouseMove(e.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
        hovMouseButton(e.button, HOV_EVENT_TYPE_MOUSEBTN_DOWN);
        break;
    case SDL_MOUSEBUTTONUP:
        hovMouseButton(e.button, HOV_EVENT_TYPE_MOUSEBTN_UP);
        break;
    case SDL_MOUSEWHEEL:
        hovMouseWheel(e.wheel);
        break;
    case SDL_JOYAXISMOTION:
        hovJoystickAxis(e.jaxis);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        hovPadAdded(e.cdevice);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        hovPadRemoved(e.cdevice);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        hovPadButton(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
        hovPadAxis(e.caxis);
        break;
    case SDL_WINDOWEVENT:
        hovWindowEvent(e.window);
        break;
    case SDL_QUIT: {
        HOV_EVENT event{};
        event.type = HOV_EVENT_TYPE_QUIT;
        hov_event_push(event);
        break;
    }
    default:
        break;
    }
}

}  // namespace

unsigned int hov_keysym_translate(int sdl_keycode) {
    if (sdl_keycode > 0 && sdl_keycode < 128)
        return static_cast<unsigned int>(sdl_keycode);
    for (const KeyPair &k : key_table)
        if (k.sdl == sdl_keycode)
            return k.hov;
    return 0;
}

void hov_event_loop() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        hovEvent(e);
    hovPendingFlush();
}

void hov_input_grab(HOV_INPUT_GRAB grab) {
    if (grab == HOV_INPUT_GRAB_GRAB)
        SDL_CaptureMouse(SDL_TRUE);
    else if (grab == HOV_INPUT_GRAB_RELEASE)
        SDL_CaptureMouse(SDL_FALSE);
}

void hov_input_unicode(int enable) {
    hov_sdl.unicode_key = enable != 0;
    if (!hov_sdl.video_ready)
        return;
    if (enable)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

unsigned int hov_keys_modifiers() {
    return hov_sdl.modifiers;
}

const char *hov_key_name_get(int sym) {
    SDL_Keycode keycode = SDLK_UNKNOWN;
    if (sym >= static_cast<int>(HOV_KEY_PAD_A) && sym < static_cast<int>(HOV_KEY_PAD_A) + HOV_PAD_BUTTONS)
        return pad_button_names[sym - HOV_KEY_PAD_A];
    if (sym == HOV_KEY_PAD_ADDED)
        return "Pad Added";
    if (sym == HOV_KEY_PAD_REMOVED)
        return "Pad Removed";
    if (sym > static_cast<int>(HOV_KEY_SCANCODE_BASE) &&
        sym < static_cast<int>(HOV_KEY_SCANCODE_BASE) + SDL_NUM_SCANCODES) {
        // What the current layout prints on the key there, else the position's own name.
        const auto sc = static_cast<SDL_Scancode>(sym - HOV_KEY_SCANCODE_BASE);
        const char *name = SDL_GetKeyName(SDL_GetKeyFromScancode(sc));
        if (!*name)
            name = SDL_GetScancodeName(sc);
        return *name ? name : "unknown";
    }
    if (sym > 0 && sym < 128) {
        keycode = sym;
    } else if (sym >= static_cast<int>(HOV_KEY_UNTRANSLATED_BASE) &&
               sym < static_cast<int>(HOV_KEY_UNTRANSLATED_BASE) + SDL_NUM_SCANCODES) {
        keycode = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sym - HOV_KEY_UNTRANSLATED_BASE));
    } else {
        for (const KeyPair &k : key_table)
            if (static_cast<int>(k.hov) == sym)
                keycode = k.sdl;
    }
    const char *name = keycode == SDLK_UNKNOWN ? "" : SDL_GetKeyName(keycode);
    return *name ? name : "unknown";
}

int hov_joystick_num() {
    int n = SDL_NumJoysticks();
    return n < 0 ? 0 : (n > HOV_JOYSTICKS_MAX ? HOV_JOYSTICKS_MAX : n);
}

HOV_JOYSTICK *hov_joystick_open(int js_id) {
    if (js_id < 0 || js_id >= HOV_JOYSTICKS_MAX)
        return nullptr;
    if (!joysticks[js_id])
        joysticks[js_id] = SDL_JoystickOpen(js_id);
    return reinterpret_cast<HOV_JOYSTICK *>(joysticks[js_id]);
}

const char *hov_joystick_name(int i) {
    const char *name = SDL_JoystickNameForIndex(i);
    return name ? name : "";
}

void hov_joystick_enable(HOV_ENBOOL enable) {
    SDL_JoystickEventState(enable == HOV_ENBOOL_ENABLE ? SDL_ENABLE : SDL_IGNORE);
}

int hov_pads_open(const char *mappings, size_t len) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return 0;
    if (mappings && len > 0 && len <= static_cast<size_t>(INT_MAX))
        if (SDL_RWops *rw = SDL_RWFromConstMem(mappings, static_cast<int>(len)))
            SDL_GameControllerAddMappingsFromRW(rw, 1);
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        hovPadOpen(i);
    return hov_pad_count();
}

int hov_pad_count() {
    int count = 0;
    for (const Pad &pad : pads)
        count += pad.controller != nullptr;
    return count;
}
