// input: platform events become the logical button word through the key map, the mouse,
// two analog sticks, the last ASCII key and a stack of raw key presses and releases.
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

struct INPUT_RAW {
    INPUT_RAW_KEY raw[INPUT_RAW_MAX];
    unsigned int use;
};

struct INPUT_STRUCT {
    unsigned int key;         // KELVO_KEYS bits of everything held now
    unsigned int keypending;  // buttons consumed by the game; a subset of key after a poll
    unsigned int upper;       // bit 1 left shift held, bit 0 right shift held
    unsigned int lastkey;     // last pressed key with a code of 127 or less; 0 once read
    KELVO_MOUSE mouse;
    INPUT_MAP map;
    INPUT_JOYSTICK js;
    INPUT_RAW raw;
    unsigned int active;  // HOV_ACTIVE_ bits the window holds now; all of them at start
};

int inputInit();
void inputPoll();
void inputKeymapReset();
int inputInitJoystick();
void inputRawPush(int sym, int action, int unicode);
INPUT_RAW_KEY inputRawPop();
unsigned int inputASCIIPop();
int inputWindowFocused();

// The button word travels as KELVO_KEYS across the interface and as a plain word inside.
unsigned int inputKeysToWord(KELVO_KEYS keys);
KELVO_KEYS inputWordToKeys(unsigned int word);
