// input: platform events become the logical button word through the key bindings (and the
// pads' left sticks), the mouse, two analog sticks, the last ASCII key and a stack of raw key
// presses and releases.
// Everything lives in fixed arrays of the context; polling allocates nothing. It also keeps
// whether the window is on screen and has the keyboard; losing either lets go of every button.
#pragma once

#include "rididoda.h"

struct HOV_JOYSTICK;

typedef KELVO_INPUT_MAP INPUT_MAP;
typedef KELVO_RAW_KEY INPUT_RAW_KEY;

constexpr unsigned int INPUT_RAW_MAX = 4096;

// Bits of the button word (KELVO_KEYS) as the input state stores it.
enum INPUT_BUTTON_BIT : unsigned int {
    INPUT_BIT_LEFT = 1u << 0,
    INPUT_BIT_RIGHT = 1u << 1,
    INPUT_BIT_UP = 1u << 2,
    INPUT_BIT_DOWN = 1u << 3,
    INPUT_BIT_X = 1u << 4,
    INPUT_BIT_Y = 1u << 5,
    INPUT_BIT_A = 1u << 6,
    INPUT_BIT_B = 1u << 7,
    INPUT_BIT_START = 1u << 8,
    INPUT_BIT_SELECT = 1u << 9,
    INPUT_BIT_L = 1u << 10,
    INPUT_BIT_R = 1u << 11,
    INPUT_BIT_LMB = 1u << 12,
    INPUT_BIT_RMB = 1u << 13,
    INPUT_MODIFIER_SHIFT = 16,
};

struct INPUT_JOYSTICK {
    int nub0_x, nub0_y, nub1_x, nub1_y;
    HOV_JOYSTICK *nub0, *nub1;
    int nub0i, nub1i;
};

// A key held now, by both its codes: a binding may name either.
struct INPUT_HELD {
    unsigned int keysym, scancode;
};

constexpr unsigned int INPUT_HELD_MAX = 32;  // more keys at once than hands press; the rest are ignored
constexpr int INPUT_PADS_MAX = 8;            // the platform's pad slots
// Characters typed and not yet taken by a text input: a frame's worth of fast typing, many
// times over. Beyond it further characters are dropped.
constexpr unsigned int INPUT_TYPED_MAX = 64;

// A pad's left stick tilts a direction past this and lets go of it only back under the
// release level, so a stick resting near the edge does not flicker.
constexpr int INPUT_STICK_PRESS = 8000, INPUT_STICK_RELEASE = 6000;

struct INPUT_RAW {
    INPUT_RAW_KEY raw[INPUT_RAW_MAX];
    unsigned int use;
};

struct INPUT_STRUCT {
    unsigned int key;         // KELVO_KEYS bits of everything held now
    unsigned int keypending;  // buttons consumed by the game; a subset of key after a poll
    unsigned int upper;       // bit 1 left shift held, bit 0 right shift held
    unsigned int lastkey;     // last pressed key with a code of 127 or less; 0 once read
    unsigned int typed[INPUT_TYPED_MAX];  // characters typed and not yet taken, oldest first
    unsigned int typed_use;
    unsigned int translate;  // 1 while key-downs carry the characters they typed
    KELVO_MOUSE mouse;
    unsigned int bind[KELVO_BUTTON_COUNT][KELVO_KEYBINDING_SLOTS];  // slot 0 is the map's key
    INPUT_HELD held[INPUT_HELD_MAX];
    unsigned int held_use;
    unsigned int stick[INPUT_PADS_MAX];  // direction bits each pad's left stick holds
    INPUT_JOYSTICK js;
    INPUT_RAW raw;
    unsigned int active;  // HOV_ACTIVE_ bits the window holds now; all of them at start
};

int inputInit();
void inputPoll();
void inputKeymapReset();
void inputKeymapSet(const INPUT_MAP &map);
INPUT_MAP inputKeymapGet();
int inputKeybindingSet(int button, int slot, unsigned int code);
unsigned int inputKeybindingGet(int button, int slot);
// Opens the pads, with the mapping file of the write directory when there is one.
int inputPadsOpen();
int inputInitJoystick();
void inputRawPush(int sym, int action, int unicode);
// A whole entry, its key's position included, as the stack keeps it.
void inputRawPushEntry(const INPUT_RAW_KEY &key);
INPUT_RAW_KEY inputRawPop();
unsigned int inputASCIIPop();
// The oldest character typed and not yet taken (a code point, or HOV_KEY_RETURN,
// HOV_KEY_BACKSPACE, HOV_KEY_DELETE for those keys), 0 when none is left.
unsigned int inputTypedPop();
// Forgets every character typed so far.
void inputTypedClear();
// Character translation on or off, in the platform and in what key-downs type.
void inputTranslateSet(int enable);
int inputWindowFocused();

// The button word travels as KELVO_KEYS across the interface and as a plain word inside.
unsigned int inputKeysToWord(KELVO_KEYS keys);
KELVO_KEYS inputWordToKeys(unsigned int word);
