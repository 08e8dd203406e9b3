// kelvo_input: the exported input operations over the context's input state.
#include "hov.h"
#include "kelvo.h"

// Held minus consumed: a button consumed while up (all of them, on a change of screen) must
// not read as pressed until the next poll drops it, as an exclusive or would have it.
extern "C" KELVO_KEYS kl_keys_get(void) {
    return inputWordToKeys(kelvo->input.key & ~kelvo->input.keypending);
}

extern "C" KELVO_KEYS kl_keys_zero(void) {
    return inputWordToKeys(0);
}

extern "C" void kl_keys_set(KELVO_KEYS button) {
    kelvo->input.keypending |= inputKeysToWord(button);
}

extern "C" void kl_keymapping_reset(void) {
    inputKeymapReset();
}

// Keys held under the old map would never clear their buttons under the new one, so the
// mapped buttons start up: a held key counts again once it is let go and pressed anew.
extern "C" void kl_keymapping_set(KELVO_INPUT_MAP map) {
    INPUT_STRUCT &in = kelvo->input;
    inputKeymapSet(map);
    in.keypending &= in.key;
}

extern "C" KELVO_INPUT_MAP kl_keymapping_get(void) {
    return inputKeymapGet();
}

extern "C" int kl_keybinding_set(int button, int slot, unsigned int code) {
    const int done = inputKeybindingSet(button, slot, code);
    kelvo->input.keypending &= kelvo->input.key;
    return done;
}

extern "C" unsigned int kl_keybinding_get(int button, int slot) {
    return inputKeybindingGet(button, slot);
}

extern "C" int kl_pad_count(void) {
    return hov_pad_count();
}

extern "C" void kl_input_grab(void) {
    hov_input_grab(HOV_INPUT_GRAB_GRAB);
}

extern "C" void kl_input_release(void) {
    hov_input_grab(HOV_INPUT_GRAB_RELEASE);
}

extern "C" KELVO_MOUSE kl_mouse_get(void) {
    KELVO_MOUSE mouse = kelvo->input.mouse;
    kelvo->input.mouse.wheel = 0;
    return mouse;
}

extern "C" void kl_joystick_get(int *js0_x, int *js0_y, int *js1_x, int *js1_y) {
    const INPUT_JOYSTICK &js = kelvo->input.js;
    if (js0_x)
        *js0_x = js.nub0_x;
    if (js0_y)
        *js0_y = js.nub0_y;
    if (js1_x)
        *js1_x = js.nub1_x;
    if (js1_y)
        *js1_y = js.nub1_y;
}

extern "C" void kl_key_raw_push(int sym, int action, int unicode) {
    inputRawPush(sym, action, unicode);
}

extern "C" void kl_key_raw_entry_push(KELVO_RAW_KEY key) {
    inputRawPushEntry(key);
}

extern "C" KELVO_RAW_KEY kl_key_raw_pop(void) {
    return inputRawPop();
}

extern "C" void kl_key_raw_clear(void) {
    kelvo->input.raw.use = 0;
    inputTypedClear();
}

extern "C" const char *kl_key_name_get(int sym) {
    return hov_key_name_get(sym);
}

extern "C" void kl_input_unicode(int enable) {
    inputTranslateSet(enable);
}

// Before start-up there is no window to lose, so nothing is away either.
extern "C" int kl_window_focused(void) {
    return kelvo ? inputWindowFocused() : 1;
}
