// menutk: the immediate-mode menu toolkit. A widget is made once and driven by one loop call
// per frame that reads the buttons (or typed keys), moves its highlight, draws itself and
// reports a choice. One record serves every kind: horizontal and vertical text menus,
// vertical shades, spin buttons and the one-line text input over a caller-owned buffer.
#pragma once

#include "text.h"

#include <string>

enum MENUTK_KIND {
    MENUTK_HORIZONTAL = 0,
    MENUTK_VERTICAL = 1,
    MENUTK_VERTICAL_SHADE = 2,
    MENUTK_SPINBUTTON = 3,
    MENUTK_TEXTINPUT = 4,
};

// Keys a program may hand a text input ahead of its loop calls (an on-screen keyboard).
constexpr int MENUTK_TYPED_MAX = 16;

struct MENUTK_COLOR {
    float r, g, b, a;
};

// Corners in GL units relative to the highlight position, in triangle-strip order.
struct MENUTK_BOX {
    float x1, y1, x2, y2, x3, y3, x4, y4;
};

struct MENUTK_HIGHLIGHT {
    MENUTK_COLOR color[4];  // one per corner, in the box's order
    MENUTK_BOX box;
    float x, y;  // offset from the widget origin, GL units
};

struct MENUTK_ENTRY {
    int orientation;  // MENUTK_KIND
    TEXT_FONT *font;
    char *str;        // own copy: options separated by "\n", or a spin button's label
    float x, y;       // origin, GL units
    int options;      // lists: option count; spin button: maximum; text input: capacity
    int selection;    // option, value or cursor; -2 after a cancel
    int waiting;      // 1 while taking input
    int advance;      // row height (vertical kinds) or step (spin button)
    int skip_option;  // unselectable row, -1 none; spin button: digits of the maximum
    int change;       // 1 when something changed since last reported
    int min;          // spin button minimum
    int hidden;
    unsigned int time;  // auto-repeat tick stamp
    int autorep;
    TEXT_SURFACE *text;  // null for shades
    MENUTK_HIGHLIGHT hl;
    float swgran, shgran;
    unsigned int *codepoint;  // text input: the text, zero-terminated
    int codepoint_use;
    char *textinput_buf;    // text input: the caller's buffer
    int textinput_buf_use;  // bytes the text takes encoded
    int top_sel;            // first visible row, or first visible code point
    int xi, yi;             // text input pixel position
    int cursor_display;
    int option_space;                      // horizontal gap between options, pixels
    int scroll_threshold;                  // visible rows; 0 all, negative none filled
    int select_all;                        // text input: the whole text is selected, to be kept or replaced
    unsigned int typed[MENUTK_TYPED_MAX];  // text input: keys handed in, taken one per loop call
    int typed_use;
};

MENUTK_ENTRY *menutkHorisontalCreate(const char *options, int x, int y, TEXT_FONT *font, int color, int max_w);
MENUTK_ENTRY *menutkVerticalCreate(const char *options, int x, int y, TEXT_FONT *font, int menuw, int textskip_x,
                                   int color, int max_h);
MENUTK_ENTRY *menutkVerticalShadeCreate(int x, int y, int shade_h, int y_advance, int options, int shade_w, int color,
                                        int skip_option, int max_h);
MENUTK_ENTRY *menutkSpinbuttonCreate(const char *label, int x, int y, TEXT_FONT *font, int step, int min, int max);
MENUTK_ENTRY *menutkTextinputCreate(int x, int y, TEXT_FONT *font, char *buff, int buff_len, int field_len);
void menutkTextinputSelectAll(MENUTK_ENTRY *menu);
int menutkTextinputType(MENUTK_ENTRY *menu, unsigned int key);
int menutkSelectionSet(MENUTK_ENTRY *menu, int selection);
void menutkSelectionStop(MENUTK_ENTRY *menu);

void menutkVerticalShadeReduceSelectionsByOne(MENUTK_ENTRY *menu);
void menutkVerticalShadeIncreaseSelectionsByOne(MENUTK_ENTRY *menu);
void menutkShadeColor(MENUTK_ENTRY *menu, unsigned char r, unsigned char g, unsigned char b, unsigned char a);
int menutkMenuRoutine(MENUTK_ENTRY *menu);
void menutkWaitForNewSelection(MENUTK_ENTRY *menu);
int menutkPeek(MENUTK_ENTRY *menu, int *top_sel);
int menutkGetIfChanged(MENUTK_ENTRY *menu);
void menutkMenuHide(MENUTK_ENTRY *menu);
void menutkMenuUnhide(MENUTK_ENTRY *menu);
MENUTK_ENTRY *menutkDestroy(MENUTK_ENTRY *menu);

// Internal steps, visible for tests.
void menutkTopSelRecalc(MENUTK_ENTRY *menu);
int menutkOptionWidth(const MENUTK_ENTRY *menu, int option);
int menutkOptionPosition(const MENUTK_ENTRY *menu, int option);
std::string menutkSpinbuttonLine(const MENUTK_ENTRY *menu);
