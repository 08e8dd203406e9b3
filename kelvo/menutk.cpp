// menutk: widgets that own their record, their copy of the option text, their text surface
// and (text input) their code-point array; the text input edits the caller's buffer in place
// and never writes past the capacity it was given. Buttons come from the input state, the
// highlight is drawn by the render module, the text by a text surface.
#include "menutk.h"

#include "hov.h"
#include "kelvo.h"
#include "render_buffers.h"
#include "utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Entry 1 is chosen when a creator's color argument is 1, and entry 0 for every other value. Entry
// 1 also serves as the backing behind selected text in menutkDrawSelection, so changing it affects
// more than the menu highlights.
constexpr MENUTK_COLOR highlight_scheme[2] = {
    {0.8f, 0.65f, 0.2f, 1.0f},  // amber
    {0.4f, 0.0f, 0.0f, 1.0f},   // dark red
};

// Both limits are compared with a strict greater-than in menutkInputV. A held direction has to
// outlast the delay before repeating starts, and from then on a step needs more than the shorter
// time since the last one.
constexpr int AUTOREPEAT_STEP_MS = 59;
constexpr int AUTOREPEAT_DELAY_MS = 999;

// The record is zeroed because menutkFail may hand a half-built one to menutkDestroy, which must
// find null in the pointers that were not filled yet.
MENUTK_ENTRY *menutkAlloc() {
    auto *menu = static_cast<MENUTK_ENTRY *>(std::malloc(sizeof(MENUTK_ENTRY)));
    if (!menu) {
        hov_report("Unable to malloc, probably out of RAM\n");
        return nullptr;
    }
    std::memset(menu, 0, sizeof *menu);
    return menu;
}

// The steps every creator shares: origin, granularity, a fresh waiting state.
void menutkCommonInit(MENUTK_ENTRY *menu, int orientation, int x, int y) {
    const VIDEO &v = kelvo->video;
    menu->orientation = orientation;
    menu->swgran = v.swgran;
    menu->shgran = v.shgran;
    // Converts pixels to GL's -1 to 1 range, with pixel 0,0 at the top left. With a granularity of
    // 0.003125, x = 320 gives 320 * 0.003125 - 1 = 0, the middle of the screen. y is turned round
    // because GL's axis points up.
    menu->x = static_cast<float>(x) * v.swgran - 1.0f;
    menu->y = 1.0f - static_cast<float>(y) * v.shgran;
    menu->waiting = 1;
    menu->selection = 0;
    menu->change = 1;
    menu->hidden = 0;
    menu->top_sel = 0;
    // -1 stands for no skipped row. Spin buttons reuse this field for a text width, and
    // menutkSpinbuttonCreate overwrites it.
    menu->skip_option = -1;
    menu->autorep = 0;
    // The starting point from which menutkInputV measures how long a direction has been held.
    menu->time = kl_time_get();
    menu->xi = x;
    menu->yi = y;
}

void menutkHighlightSize(MENUTK_ENTRY *menu, int w, int h) {
    // The corners are stored top left, top right, bottom left, bottom right, the order
    // menutkDrawBox passes on for a strip. Heights are negative because the box hangs down from
    // its origin.
    float gw = static_cast<float>(w) * menu->swgran;
    float gh = static_cast<float>(h) * menu->shgran;
    menu->hl.box = MENUTK_BOX{0.0f, 0.0f, gw, 0.0f, 0.0f, -gh, gw, -gh};
}

void menutkHighlightMove(MENUTK_ENTRY *menu, int px, int py) {
    // The position is relative to the menu's own origin, so moving the highlight leaves menu->x
    // and menu->y alone. Positive py means further down.
    menu->hl.x = static_cast<float>(px) * menu->swgran;
    menu->hl.y = -static_cast<float>(py) * menu->shgran;
}

void menutkHighlightColor(MENUTK_ENTRY *menu, MENUTK_COLOR c) {
    for (MENUTK_COLOR &corner : menu->hl.color)
        corner = c;
}

void menutkColorScheme(MENUTK_ENTRY *menu, int color) {
    menutkHighlightColor(menu, highlight_scheme[color == 1 ? 1 : 0]);
}

char *menutkStrdup(const char *s) {
    // The copy belongs to the menu and is freed by menutkDestroy. A failed allocation gives null,
    // which each creator checks before it uses the text.
    size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

int menutkCountOptions(const char *s) {
    // Newlines separate options, so there is one more option than newlines: "A\nB\nC" gives 3. An
    // empty string still counts as one option, and a trailing newline adds an empty last one.
    int n = 1;
    for (; *s; s++)
        if (*s == '\n')
            n++;
    return n;
}

// A finished creation that could not get its text or surface gives everything back.
MENUTK_ENTRY *menutkFail(MENUTK_ENTRY *menu) {
    hov_report("Unable to malloc, probably out of RAM\n");
    // menutkDestroy returns null, so a creator can return this result directly as its failure
    // value.
    return menutkDestroy(menu);
}

void menutkConsume(unsigned int bit) {
    // Takes the single bit an input handler acted on and converts it back to the key mask
    // kl_keys_set expects, the reverse of the conversion in menutkButtons.
    kl_keys_set(inputWordToKeys(bit));
}

unsigned int menutkButtons() {
    return inputKeysToWord(kl_keys_get());
}

int menutkGlyphWidth(const MENUTK_ENTRY *menu, unsigned int cp) {
    return textGetGlyphWidth(menu->font, cp);
}

// Appends the bytes [from, to) of a UTF-8 text, one character at a time.
void menutkAppendRange(TEXT_SURFACE *surface, const char *from, const char *to) {
    while (from < to && *from) {
        if (*from == '\n') {
            textSurfaceAppendCodepoint(surface, '\n');
            from++;
            continue;
        }
        from += textSurfaceAppendChar(surface, from);
    }
}

// Start of row `row` of the option text (its terminator when there are fewer rows).
const char *menutkRowStart(const char *s, int row) {
    // The pointer moves on after the newline is counted, so it ends on the first byte of the row:
    // row 1 of "AB\nCD" is found at index 3. A row of 0 or less returns s unchanged.
    for (; row > 0 && *s; s++)
        if (*s == '\n')
            row--;
    return s;
}

void menutkHighlightToRow(MENUTK_ENTRY *menu) {
    // The distance is counted from the first visible row, so top_sel must be up to date before
    // this runs. With selection 5, top_sel 3 and an advance of 20 the highlight sits 40 pixels
    // down. A cancelled menu (-2) keeps its highlight where it was.
    if (menu->selection >= 0)
        menutkHighlightMove(menu, 0, menu->advance * (menu->selection - menu->top_sel));
}

// ---- horizontal -----------------------------------------------------------------------------

void menutkHorizontalHighlight(MENUTK_ENTRY *menu) {
    // Options differ in width, so both size and position are worked out again from the option text
    // whenever the selection changes. A null font counts as zero for the three metrics.
    const TEXT_FONT *f = menu->font;
    int ascent = f ? f->ascent : 0, descent = f ? f->descent : 0, height = f ? f->font_height : 0;
    menutkHighlightSize(menu, menutkOptionWidth(menu, menu->selection) + 8, ascent - descent + 4);
    menutkHighlightMove(menu, menutkOptionPosition(menu, menu->selection) - ascent + height - 4, 0);
}

void menutkInputH(MENUTK_ENTRY *menu) {
    // At most one button is handled per call, in the order B, A, Right, Left, and only that one is
    // consumed. B accepts by ending the wait with the selection kept, A cancels with -2, and the
    // two directions wrap round at the ends.
    unsigned int keys = menutkButtons();
    unsigned int used;
    if (keys & INPUT_BIT_B) {
        used = INPUT_BIT_B;
        menu->waiting = 0;
    } else if (keys & INPUT_BIT_A) {
        used = INPUT_BIT_A;
        menu->waiting = 0;
        menu->selection = -2;
    } else if (keys & INPUT_BIT_RIGHT) {
        used = INPUT_BIT_RIGHT;
        menu->selection = menu->selection + 1 >= menu->options ? 0 : menu->selection + 1;
    } else if (keys & INPUT_BIT_LEFT) {
        used = INPUT_BIT_LEFT;
        menu->selection = menu->selection <= 0 ? menu->options - 1 : menu->selection - 1;
    } else {
        return;
    }
    menutkConsume(used);
    menu->change = 1;
    // After a cancel the selection is -2, which names no option to measure.
    if (menu->selection >= 0)
        menutkHorizontalHighlight(menu);
}

// ---- vertical -------------------------------------------------------------------------------

int menutkStepDown(const MENUTK_ENTRY *menu) {
    // The skipped row is tested before and after the wrap, as it may be the last row or the first.
    // With 5 options and row 4 skipped, row 3 goes to 4, 5, then 0. With row 0 skipped, row 4 goes
    // to 5, 0, then 1. If no row can be selected the result may be out of range, and menutkInputV
    // then drops it.
    int s = menu->selection + 1;
    if (s == menu->skip_option)
        s++;
    if (s >= menu->options)
        s = 0;
    if (s == menu->skip_option)
        s++;
    return s;
}

int menutkStepUp(const MENUTK_ENTRY *menu) {
    // Mirrors menutkStepDown. When nothing is skipped, skip_option is -1, so going up from row 0
    // first matches it and becomes -2. That is still below 0, and with 5 options the wrap gives
    // row 4 as it should.
    int s = menu->selection - 1;
    if (s == menu->skip_option)
        s--;
    if (s < 0)
        s = menu->options - 1;
    if (s == menu->skip_option)
        s--;
    return s;
}

void menutkInputV(MENUTK_ENTRY *menu) {
    unsigned int now = kl_time_get();
    // Unsigned subtraction gives the right interval even when the clock has wrapped past its
    // maximum.
    unsigned int elapsed = now - menu->time;
    unsigned int keys = menutkButtons();
    // Two views of the input are needed: keys holds the presses that menutkConsume can take away,
    // while held tells whether a direction is still down. A press steps at once; a held direction
    // steps only when repeat is true.
    unsigned int held = kelvo->input.key;
    bool repeat = menu->autorep == 1 && elapsed > AUTOREPEAT_STEP_MS;
    unsigned int used;
    int next = menu->selection;
    if (keys & INPUT_BIT_B) {
        used = INPUT_BIT_B;
        menu->waiting = 0;
    } else if (keys & INPUT_BIT_A) {
        used = INPUT_BIT_A;
        menu->waiting = 0;
        next = -2;
    } else if ((keys & INPUT_BIT_DOWN) || ((held & INPUT_BIT_DOWN) && repeat)) {
        used = INPUT_BIT_DOWN;
        next = menutkStepDown(menu);
    } else if ((keys & INPUT_BIT_UP) || ((held & INPUT_BIT_UP) && repeat)) {
        used = INPUT_BIT_UP;
        next = menutkStepUp(menu);
    } else {
        // With repeat true this branch is reached only when neither direction is held, so
        // repeating ends. Otherwise time stays at the last call without a held direction, until
        // one has been held for over 999 ms; then autorep becomes 1 and time restarts for the
        // first repeated step.
        bool direction_held = (held & (INPUT_BIT_UP | INPUT_BIT_DOWN)) != 0;
        if (repeat) {
            menu->autorep = 0;
        } else if (menu->autorep == 0 && elapsed > AUTOREPEAT_DELAY_MS && direction_held) {
            menu->time = now;
            menu->autorep = 1;
        } else if (!direction_held) {
            menu->autorep = 0;
            menu->time = now;
        }
        return;
    }
    // A menu too small to step in (every row skipped) keeps its selection.
    if (next == -2 || (next >= 0 && next < menu->options))
        menu->selection = next;
    menutkConsume(used);
    // This may change top_sel, from which menutkHighlightToRow below places the highlight, so the
    // two calls must stay in this order.
    menutkTopSelRecalc(menu);
    // While repeating, each step restarts the clock, which spaces the steps. Before that the clock
    // is left alone, so a first press does not lengthen the delay before repeating.
    if (menu->autorep == 1)
        menu->time = now;
    menu->change = 1;
    menutkHighlightToRow(menu);
}

// ---- spin button ----------------------------------------------------------------------------

void menutkSpinbuttonFill(MENUTK_ENTRY *menu) {
    // The whole line is laid out again on each change, so the old one has to be cleared first.
    textResetSurface(menu->text);
    std::string line = menutkSpinbuttonLine(menu);
    menutkAppendRange(menu->text, line.c_str(), line.c_str() + line.size());
}

void menutkInputSpin(MENUTK_ENTRY *menu) {
    unsigned int keys = menutkButtons();
    // The shared record is reused here: options holds the maximum, advance the step and selection
    // the value itself. The sums are done in long long so that a value near the end of int's range
    // plus a step cannot overflow.
    long long value = menu->selection, lo = menu->min, hi = menu->options, step = menu->advance;
    unsigned int used;
    if (keys & INPUT_BIT_B) {
        used = INPUT_BIT_B;
        menu->waiting = 0;
    } else if (keys & INPUT_BIT_A) {
        used = INPUT_BIT_A;
        menu->waiting = 0;
        value = -2;
    } else if (keys & INPUT_BIT_UP) {
        used = INPUT_BIT_UP;
        // A step that would pass the maximum stops on it, and only a further press wraps to the
        // minimum. With a maximum of 100 and a step of 10, 95 goes to 100 and then to min. Down
        // works the same way towards the minimum.
        value = value == hi ? lo : (value + step > hi ? hi : value + step);
    } else if (keys & INPUT_BIT_DOWN) {
        used = INPUT_BIT_DOWN;
        value = value == lo ? hi : (value - step < lo ? lo : value - step);
    } else if (keys & INPUT_BIT_RIGHT) {
        used = INPUT_BIT_RIGHT;
        // Right jumps to half the maximum, so 7 gives 3, or to the minimum if that is higher.
        long long half = hi >= 0 ? hi / 2 : -((-hi + 1) / 2);
        value = half < lo ? lo : half;
    } else {
        return;
    }
    menu->selection = static_cast<int>(value);
    menutkConsume(used);
    menu->change = 1;
    menutkSpinbuttonFill(menu);
}

// ---- text input -----------------------------------------------------------------------------

int menutkTextCapacity(const MENUTK_ENTRY *menu) {
    // The layout functions below use this number in two ways: as a limit on characters, and
    // doubled as the field's width in pixels. That matches menutkTextinputCreate, which asks for a
    // surface of field_len / 2.
    return menu->text ? menu->text->len : 0;
}

void menutkTextRemove(MENUTK_ENTRY *menu, int at) {
    // The byte count must be reduced first, because the move overwrites the code point being
    // removed.
    menu->textinput_buf_use -= utf8EncodedLength(menu->codepoint[at]);
    // The count includes the closing 0. With 3 code points and at = 1, two entries move down: the
    // last code point and the 0.
    std::memmove(&menu->codepoint[at], &menu->codepoint[at + 1],
                 sizeof(unsigned int) * static_cast<size_t>(menu->codepoint_use - at));
    menu->codepoint_use--;
}

void menutkTextInsert(MENUTK_ENTRY *menu, int at, unsigned int cp) {
    // Makes room by moving the tail and its closing 0 up one place. The array has buff_len entries
    // and a character takes at least one byte, so the caller's check on bytes also keeps this move
    // inside the array.
    std::memmove(&menu->codepoint[at + 1], &menu->codepoint[at],
                 sizeof(unsigned int) * static_cast<size_t>(menu->codepoint_use - at + 1));
    menu->codepoint[at] = cp;
    menu->codepoint_use++;
    menu->textinput_buf_use += utf8EncodedLength(cp);
}

// A code point that stands for a character: no control code (C0, Delete, C1), no surrogate,
// nothing past Unicode's range, all of which UTF-8 cannot carry or a name should not hold.
bool menutkTextIsCharacter(unsigned int k) {
    return k > 31 && !(k >= 0x7F && k <= 0x9F) && !(k >= 0xD800 && k <= 0xDFFF) && k <= 0x10FFFF;
}

// One typed key: Return accepts, Backspace removes before the cursor, a printable character
// is inserted when its bytes still fit, nothing at all lets the cursor blink.
void menutkTextKey(MENUTK_ENTRY *menu, unsigned int k) {
    if (k == HOV_KEY_RETURN) {
        menu->waiting = 0;
        menu->cursor_display = 0;
    } else if (k == 0) {
        // Shows the cursor during the second half of each second: at 1700 ms it is on, at 2300 ms
        // it is off.
        menu->cursor_display = menu->waiting == 1 && kl_time_get() % 1000 >= 500 ? 1 : 0;
    } else if (k == HOV_KEY_BACKSPACE) {
        // At the start of the text there is nothing before the cursor, so Backspace leaves the
        // text as it is.
        if (menu->selection > 0) {
            menutkTextRemove(menu, menu->selection - 1);
            menu->selection--;
        }
    } else if (menutkTextIsCharacter(k) && menu->textinput_buf_use + utf8EncodedLength(k) <= menu->options) {
        // The limit is counted in bytes, not characters, and options already leaves out the
        // terminator. In an 8-byte buffer with 6 bytes used, a two-byte character would need 8 of
        // the 7 usable bytes and is refused.
        menutkTextInsert(menu, menu->selection, k);
        menu->selection++;
    }
}

void menutkTextClear(MENUTK_ENTRY *menu) {
    // Empties only the code points. The caller's buffer changes later in the same menutkInputText
    // call, when the nonzero key reaches menutkTextStore.
    menu->codepoint[0] = 0;
    menu->codepoint_use = 0;
    menu->textinput_buf_use = 0;
    menu->selection = 0;
    menu->top_sel = 0;
}

// A typed key while the whole text is selected: Backspace or Delete clears it, a printable
// character replaces it, Return keeps it; any of them ends the selection. Other codes leave
// it. The result is the key the editing step takes next.
unsigned int menutkTextSelectedKey(MENUTK_ENTRY *menu, unsigned int k) {
    if (!menu->select_all || menu->selection < 0 || k == 0)
        return k;
    if (k == HOV_KEY_RETURN) {
        menu->select_all = 0;
        return k;
    }
    bool erase = k == HOV_KEY_BACKSPACE || k == HOV_KEY_DELETE;
    if (!erase && !menutkTextIsCharacter(k))
        return k;
    // The text is emptied here and the new character is inserted later by menutkTextKey, at
    // position 0. With "abc" selected, typing x leaves "x".
    menu->select_all = 0;
    menutkTextClear(menu);
    // A Backspace at the start removes nothing, but still stores the now empty text.
    return erase ? static_cast<unsigned int>(HOV_KEY_BACKSPACE) : k;
}

// The buttons while editing; false when none matched.
bool menutkTextButtons(MENUTK_ENTRY *menu) {
    // The return value tells menutkInputText whether to lay the text out again, since moving the
    // cursor may scroll it.
    unsigned int keys = menutkButtons();
    unsigned int used;
    if (keys & INPUT_BIT_B) {
        used = INPUT_BIT_B;
        menu->waiting = 0;
        menu->cursor_display = 0;
    } else if (keys & INPUT_BIT_A) {
        used = INPUT_BIT_A;
        menu->waiting = 0;
        menu->cursor_display = 0;
        // Cancelling reports -2 but does not undo edits: what earlier keys stored in the caller's
        // buffer stays there.
        menu->selection = -2;
    } else if (keys & INPUT_BIT_LEFT) {
        used = INPUT_BIT_LEFT;
        if (menu->selection > 0)
            menu->selection--;
    } else if (keys & INPUT_BIT_RIGHT) {
        used = INPUT_BIT_RIGHT;
        // The cursor may stand one place past the last character, which is where text is appended.
        if (menu->selection < menu->codepoint_use)
            menu->selection++;
    } else {
        return false;
    }
    // Moving the cursor, accepting or cancelling ends a selection; the cursor sits at the
    // selection's end, so Left steps back from there.
    menu->select_all = 0;
    menutkConsume(used);
    return true;
}

// Scrolls the visible window back by about half a field when the cursor reaches its start.
void menutkTextScrollBack(MENUTK_ENTRY *menu) {
    // Capacity in pixels is half the room, so the walk back stops after about half a field. With a
    // capacity of 50, glyphs 10 wide and top_sel 8, five glyphs are passed and top_sel becomes 3.
    int capacity = menutkTextCapacity(menu);
    int i = menu->top_sel, sum = 0;
    while (i > 0 && sum < capacity) {
        i--;
        sum += menutkGlyphWidth(menu, menu->codepoint[i]);
    }
    menu->top_sel = i;
    // The window must not begin after the cursor, or the cursor would be out of view.
    if (menu->selection >= 0 && menu->top_sel > menu->selection)
        menu->top_sel = menu->selection;
}

// Pixels the visible text takes, as the fill lays it out.
int menutkTextVisibleWidth(const MENUTK_ENTRY *menu) {
    // These stop conditions must match those in menutkTextFill, otherwise the selection box would
    // be wider or narrower than the text drawn over it.
    int capacity = menutkTextCapacity(menu), room = 2 * capacity, sum = 0;
    for (int i = menu->top_sel, n = 0; n < capacity && i < menu->codepoint_use && menu->codepoint[i]; i++, n++) {
        int w = menutkGlyphWidth(menu, menu->codepoint[i]);
        if (sum + w >= room)
            break;
        sum += w;
    }
    return sum;
}

// First index past the visible text; codepoint_use + 1 when the end and a cursor fit.
int menutkTextVisibleEnd(const MENUTK_ENTRY *menu) {
    // With a capacity of 50 the room is 100, and glyphs 10 wide give an end 9 places past top_sel,
    // because a glyph that would exactly fill the room is already left out.
    int room = 2 * menutkTextCapacity(menu);
    int i = menu->top_sel, sum = 0;
    while (i < menu->codepoint_use) {
        int w = menutkGlyphWidth(menu, menu->codepoint[i]);
        if (sum + w >= room)
            return i;
        sum += w;
        i++;
    }
    // Room for the cursor after the last character is tested with the width of code point 0, the
    // same width menutkTextPlaceCursor gives it there. The extra 1 tells the caller that no
    // scrolling is needed.
    if (sum + menutkGlyphWidth(menu, 0) < room)
        return menu->codepoint_use + 1;
    return i;
}

void menutkTextPlaceCursor(MENUTK_ENTRY *menu) {
    if (menu->selection >= 0) {
        // The cursor is as wide as the character it stands on, and at the end of the text it takes
        // the width of code point 0.
        unsigned int under = menu->selection < menu->codepoint_use ? menu->codepoint[menu->selection] : 0;
        int height = menu->font ? menu->font->font_height : 0;
        menutkHighlightSize(menu, menutkGlyphWidth(menu, under), height);
    }
    // Starts 2 pixels in, the same offset menutkDrawSelection gives its box, so the two line up.
    int x = 2;
    for (int i = menu->top_sel; i < menu->selection && i < menu->codepoint_use; i++)
        x += menutkGlyphWidth(menu, menu->codepoint[i]);
    menutkHighlightMove(menu, menu->selection == -2 ? 0 : x, 0);
}

void menutkTextFill(MENUTK_ENTRY *menu) {
    int capacity = menutkTextCapacity(menu), room = 2 * capacity;
    textResetSurface(menu->text);
    int sum = 0;
    for (int i = menu->top_sel, n = 0; n < capacity && i < menu->codepoint_use && menu->codepoint[i]; i++, n++) {
        int w = menutkGlyphWidth(menu, menu->codepoint[i]);
        if (sum + w >= room)
            break;
        // Only whole glyphs that fit are added; the code points from there on stay in the array
        // and appear once the window scrolls.
        textSurfaceAppendCodepoint(menu->text, menu->codepoint[i]);
        sum += w;
    }
}

// Encodes the code points into the caller's buffer, never past its capacity.
void menutkTextStore(MENUTK_ENTRY *menu) {
    int used = 0;
    for (int i = 0; i < menu->codepoint_use; i++) {
        // Encoding stops before the first character that does not fit, so the text is cut between
        // characters and not inside one.
        int n = utf8Encode(menu->codepoint[i], menu->textinput_buf + used, menu->options - used);
        if (n == 0 || used + n > menu->options)
            break;
        used += n;
    }
    // used is at most options, which is buff_len - 1, so the terminator falls inside the caller's
    // buffer.
    menu->textinput_buf[used] = '\0';
}

// The next key: one handed in by the program first, oldest first, else the oldest one typed.
// Keys handed in wait for the first loop call, which only places the cursor; what was typed
// on the keyboard before it is dropped.
unsigned int menutkTextNextKey(MENUTK_ENTRY *menu) {
    if (menu->selection == -1) {
        inputTypedClear();
        return 0;
    }
    if (menu->typed_use == 0)
        return inputTypedPop();
    unsigned int k = menu->typed[0];
    // The count is lowered first, so it already equals the number of keys left to move down.
    menu->typed_use--;
    std::memmove(menu->typed, menu->typed + 1, sizeof(unsigned int) * static_cast<size_t>(menu->typed_use));
    return k;
}

void menutkInputText(MENUTK_ENTRY *menu) {
    // One call handles at most one key. The key is first settled against a selection, then edits
    // the code points, then the buttons move the cursor, and only after that are scrolling, cursor
    // box and surface worked out, since each depends on the final text and cursor.
    unsigned int k = menutkTextSelectedKey(menu, menutkTextNextKey(menu));
    if (k == HOV_KEY_DELETE && menu->selection >= 0) {
        if (menu->selection < menu->codepoint_use) {
            // Delete is carried out as a Backspace from one place further right. In "abc" with the
            // cursor at 1, the cursor goes to 2, index 1 is removed, and the cursor returns to 1
            // with "ac" left.
            menu->selection++;
            k = HOV_KEY_BACKSPACE;
        } else {
            // At the end of the text Delete has nothing to remove, so it is treated as no key.
            k = 0;
        }
    }
    bool redraw = true;
    if (menu->selection != -1) {
        menutkTextKey(menu, k);
        redraw = menutkTextButtons(menu);
    }
    // True when the cursor has reached the start of the visible part, and also for -1 and -2.
    // Position 0 is left out because there is nothing before it to scroll to.
    if (menu->selection <= menu->top_sel && menu->selection != 0) {
        // The first call only places the cursor: the key typed in that frame is dropped.
        if (menu->selection == -1)
            menu->selection = menu->select_all ? menu->codepoint_use : 0;
        menutkTextScrollBack(menu);
        redraw = true;
    }
    // When the cursor has passed the visible end, the window moves on by half of what it shows:
    // with top_sel 0, an end of 9 and the cursor at 9, top_sel becomes 4. This runs after the
    // scroll back, because it needs the new top_sel.
    int end = menutkTextVisibleEnd(menu);
    if (menu->selection >= end && menu->selection <= menu->codepoint_use && end != menu->codepoint_use + 1)
        menu->top_sel += (end - menu->top_sel) / 2;
    menutkTextPlaceCursor(menu);
    // With no key and no button the surface still holds the right text, so just the cursor box was
    // updated.
    if (!redraw && k == 0)
        return;
    menutkTextFill(menu);
    // Moving the cursor does not alter the text, so the buffer is written only after a key. Return
    // counts as one, so accepting stores the text as well.
    if (k != 0)
        menutkTextStore(menu);
    menu->change = 1;
}

void menutkDrawBox(const MENUTK_ENTRY *menu, const MENUTK_HIGHLIGHT &hl) {
    const MENUTK_BOX &b = hl.box;
    // The corners and the colors below must keep the same order, since color i belongs to corner
    // i.
    const float corners[8] = {b.x1, b.y1, b.x2, b.y2, b.x3, b.y3, b.x4, b.y4};
    float colors[16];
    for (int i = 0; i < 4; i++) {
        colors[i * 4 + 0] = hl.color[i].r;
        colors[i * 4 + 1] = hl.color[i].g;
        colors[i * 4 + 2] = hl.color[i].b;
        colors[i * 4 + 3] = hl.color[i].a;
    }
    renderColorStrip(corners, colors, menu->x + hl.x, menu->y + hl.y, -hl.x, -hl.y);
}

// The selected text sits on a dark box, so the text drawn over it stays readable; the
// cursor does not blink meanwhile.
void menutkDrawSelection(MENUTK_ENTRY *menu) {
    // Works on a copy so the cursor's own box in menu->hl is still there when the selection ends.
    MENUTK_HIGHLIGHT box = menu->hl;
    for (MENUTK_COLOR &corner : box.color)
        corner = highlight_scheme[1];
    float w = static_cast<float>(menutkTextVisibleWidth(menu)) * menu->swgran;
    float h = static_cast<float>(menu->font ? menu->font->font_height : 0) * menu->shgran;
    box.box = MENUTK_BOX{0.0f, 0.0f, w, 0.0f, 0.0f, -h, w, -h};
    box.x = 2.0f * menu->swgran;
    box.y = 0.0f;
    menutkDrawBox(menu, box);
}

void menutkDrawHighlight(MENUTK_ENTRY *menu) {
    if (menu->orientation == MENUTK_TEXTINPUT && menu->select_all)
        menutkDrawSelection(menu);
    else
        menutkDrawBox(menu, menu->hl);
}

}  // namespace

// ---- measures -------------------------------------------------------------------------------

int menutkOptionWidth(const MENUTK_ENTRY *menu, int option) {
    if (!menu || !menu->str)
        return 0;
    // A negative option, such as -2 after a cancel, measures the first row.
    const char *p = menutkRowStart(menu->str, option);
    int w = 0;
    while (*p && *p != '\n') {
        w += menutkGlyphWidth(menu, utf8GetChar(p));
        p += utf8GetValidatedCharLength(p);
    }
    return w;
}

int menutkOptionPosition(const MENUTK_ENTRY *menu, int option) {
    if (!menu || !menu->str)
        return 0;
    // Adds up the glyphs of the earlier options and one gap per newline. For "AB\nC" with glyphs
    // 10 wide and option_space 32, option 1 starts at 20 + 32 = 52.
    int pos = 0, row = 0;
    const char *p = menu->str;
    while (*p && row < option) {
        if (*p == '\n') {
            pos += menu->option_space;
            row++;
            p++;
            continue;
        }
        pos += menutkGlyphWidth(menu, utf8GetChar(p));
        p += utf8GetValidatedCharLength(p);
    }
    return pos;
}

std::string menutkSpinbuttonLine(const MENUTK_ENTRY *menu) {
    // Twelve bytes hold the longest int, -2147483648 with its 11 characters, and the terminator.
    char value[12];
    std::snprintf(value, sizeof value, "%i", menu->selection);
    std::string line = menu->str ? menu->str : "";
    line += " \xE2\x88\xA8 ";
    // Pads to the width of the maximum so the closing sign stays in place as digits come and go:
    // with a maximum of 100, the value 5 gets two extra spaces.
    int pad = menu->skip_option - static_cast<int>(std::strlen(value));
    if (pad > 0)
        line.append(static_cast<size_t>(pad), ' ');
    line += value;
    line += " \xE2\x88\xA7";
    return line;
}

// ---- creation -------------------------------------------------------------------------------

MENUTK_ENTRY *menutkHorisontalCreate(const char *options, int x, int y, TEXT_FONT *font, int color, int max_w) {
    if (!options)
        return nullptr;
    MENUTK_ENTRY *menu = menutkAlloc();
    if (!menu)
        return nullptr;
    menutkCommonInit(menu, MENUTK_HORIZONTAL, x, y);
    menu->font = font;
    menu->options = menutkCountOptions(options);
    menu->str = menutkStrdup(options);
    // A byte count is never less than the number of characters in UTF-8 text, so it can serve as
    // the surface's size.
    int length = static_cast<int>(std::strlen(options));
    menu->text =
        static_cast<TEXT_SURFACE *>(textMakeRenderSurface(length + 10, font, TEXT_NO_LINE_LIMIT, x + 4, y + 2, NORMAL));
    if (!menu->str || !menu->text)
        return menutkFail(menu);
    int height = font ? font->font_height : 0;
    // Must equal the skip used for each newline below, or menutkOptionPosition would place the
    // highlight beside the text.
    menu->option_space = 2 * height;
    for (const char *p = menu->str; *p;) {
        if (*p == '\n') {
            textSurfaceSkip(menu->text, 2 * height);
            p++;
        } else {
            p += textSurfaceAppendChar(menu->text, p);
        }
    }
    menu->scroll_threshold = max_w;
    // Called here for the box's size; the next line replaces its position with the menu's origin.
    menutkHorizontalHighlight(menu);
    menutkHighlightMove(menu, 0, 0);
    menutkColorScheme(menu, color);
    return menu;
}

MENUTK_ENTRY *menutkVerticalCreate(const char *options, int x, int y, TEXT_FONT *font, int menuw, int textskip_x,
                                   int color, int max_h) {
    if (!options)
        return nullptr;
    MENUTK_ENTRY *menu = menutkAlloc();
    if (!menu)
        return nullptr;
    menutkCommonInit(menu, MENUTK_VERTICAL, x, y);
    menu->font = font;
    menu->options = menutkCountOptions(options);
    menu->str = menutkStrdup(options);
    int length = static_cast<int>(std::strlen(options));
    menu->text =
        static_cast<TEXT_SURFACE *>(textMakeRenderSurface(length, font, TEXT_NO_LINE_LIMIT, x + textskip_x, y, NORMAL));
    if (!menu->str || !menu->text)
        return menutkFail(menu);
    menu->advance = font ? textFontGetHS(font) : 0;
    // Must be set before menutkTopSelRecalc, which reads it to decide how many rows to lay out.
    // That call is also what first fills the text surface.
    menu->scroll_threshold = max_h;
    menutkTopSelRecalc(menu);
    menutkHighlightSize(menu, menuw, menu->advance + 4);
    menutkHighlightMove(menu, 0, 0);
    menutkColorScheme(menu, color);
    return menu;
}

MENUTK_ENTRY *menutkVerticalShadeCreate(int x, int y, int shade_h, int y_advance, int options, int shade_w, int color,
                                        int skip_option, int max_h) {
    // A shade has no font, option text or surface of its own. It supplies the moving highlight,
    // and the caller gives the number of rows and their distance.
    MENUTK_ENTRY *menu = menutkAlloc();
    if (!menu)
        return nullptr;
    menutkCommonInit(menu, MENUTK_VERTICAL_SHADE, x, y);
    menu->options = options;
    menu->advance = y_advance;
    menu->skip_option = skip_option;
    menu->scroll_threshold = max_h;
    menutkHighlightSize(menu, shade_w, shade_h);
    menutkHighlightMove(menu, 0, 0);
    // Row 0 cannot be selected here, so the menu starts on row 1 with the highlight already one
    // row down.
    if (skip_option == 0) {
        menu->selection = 1;
        menutkHighlightMove(menu, 0, y_advance);
    }
    menutkColorScheme(menu, color);
    return menu;
}

MENUTK_ENTRY *menutkSpinbuttonCreate(const char *label, int x, int y, TEXT_FONT *font, int step, int min, int max) {
    MENUTK_ENTRY *menu = menutkAlloc();
    if (!menu)
        return nullptr;
    menutkCommonInit(menu, MENUTK_SPINBUTTON, x, y);
    menu->font = font;
    menu->str = menutkStrdup(label ? label : "");
    char digits[12];
    // snprintf returns the length without the terminator, so a maximum of 250 gives 3.
    // menutkSpinbuttonLine pads to this width.
    menu->skip_option = std::snprintf(digits, sizeof digits, "%i", max);
    menu->selection = min;
    menu->advance = step;
    menu->options = max;
    menu->min = min;
    // Tested before the surface is made, because the surface's size comes from the length of this
    // copy.
    if (!menu->str)
        return menutkFail(menu);
    int length = static_cast<int>(std::strlen(menu->str));
    // The 5 covers the two signs and three spaces that menutkSpinbuttonLine puts around the value.
    menu->text = static_cast<TEXT_SURFACE *>(
        textMakeRenderSurface(length + 2 * menu->skip_option + 5, font, TEXT_NO_LINE_LIMIT, x, y, NORMAL));
    if (!menu->text)
        return menutkFail(menu);
    menutkSpinbuttonFill(menu);
    return menu;
}

// Terminates a caller's text at the capacity, before a character the cut would split.
static void menutkTextCut(char *buff, int capacity) {
    // The capacity is buff_len - 1, so this index is the buffer's last byte and may be read and
    // written.
    const auto at = static_cast<size_t>(capacity);
    if (std::memchr(buff, '\0', at))
        return;
    size_t end = at;
    // Bytes of the form 10xxxxxx continue a character. With a capacity of 4 and a buffer holding
    // "abc" followed by a two-byte character, index 4 is such a byte, so the cut moves back to
    // index 3 and leaves "abc".
    if ((static_cast<unsigned char>(buff[at]) & 0xC0) == 0x80) {
        while (end > 0 && (static_cast<unsigned char>(buff[end]) & 0xC0) == 0x80)
            end--;
    }
    buff[end] = '\0';
}

MENUTK_ENTRY *menutkTextinputCreate(int x, int y, TEXT_FONT *font, char *buff, int buff_len, int field_len) {
    // A buffer with no room even for its terminator cannot be edited.
    if (!buff || buff_len < 1)
        return nullptr;
    MENUTK_ENTRY *menu = menutkAlloc();
    if (!menu)
        return nullptr;
    menutkCommonInit(menu, MENUTK_TEXTINPUT, x, y);
    menu->font = font;
    menu->text = static_cast<TEXT_SURFACE *>(
        textMakeRenderSurface(field_len > 0 ? field_len / 2 : 0, font, TEXT_NO_LINE_LIMIT, x, y, NORMAL));
    // One entry per byte of the buffer is enough: each character takes at least one byte, and the
    // terminator's byte pays for the closing 0.
    menu->codepoint = static_cast<unsigned int *>(std::malloc(sizeof(unsigned int) * static_cast<size_t>(buff_len)));
    if (!menu->text || !menu->codepoint)
        return menutkFail(menu);
    menu->cursor_display = 0;
    menu->options = buff_len - 1;
    // The buffer remains the caller's and is not freed with the menu. It has to outlive the menu,
    // since later keys are stored into it.
    menu->textinput_buf = buff;
    // Must come before the loop below, which relies on finding a terminator.
    menutkTextCut(buff, menu->options);
    // The text already there, as far as it fits once encoded again (a malformed byte becomes
    // the three-byte replacement character).
    const char *p = buff;
    int n = 0, bytes = 0;
    while (*p && n < menu->options) {
        unsigned int cp = utf8GetChar(p);
        // The encoded length is counted instead of the bytes read, because the two differ for
        // malformed input: one bad byte takes three when stored again.
        int len = utf8EncodedLength(cp);
        if (bytes + len > menu->options)
            break;
        menu->codepoint[n++] = cp;
        bytes += len;
        p += utf8GetValidatedCharLength(p);
    }
    menu->codepoint[n] = 0;
    menu->codepoint_use = n;
    menu->textinput_buf_use = bytes;
    const VIDEO &v = kelvo->video;
    menutkHighlightColor(menu, MENUTK_COLOR{v.tint_r, v.tint_g, v.tint_b, v.tint_a});
    menutkHighlightSize(menu, 0, 0);
    menutkHighlightMove(menu, 0, 0);
    // Marks the cursor as not placed yet. The first menutkMenuRoutine call that handles input
    // replaces it with 0, or with the end of the text if everything is selected.
    menu->selection = -1;
    menu->str = nullptr;
    menu->select_all = 0;
    return menu;
}

void menutkTextinputSelectAll(MENUTK_ENTRY *menu) {
    if (!menu || menu->orientation != MENUTK_TEXTINPUT)
        return;
    // Empty text has nothing to select, so the request clears the flag and returns.
    menu->select_all = menu->codepoint_use > 0 ? 1 : 0;
    if (!menu->select_all)
        return;
    // Before the first loop call the cursor is placed there, at the end.
    if (menu->selection != -1)
        menu->selection = menu->codepoint_use;
    menu->cursor_display = 0;
    menu->change = 1;
}

int menutkTextinputType(MENUTK_ENTRY *menu, unsigned int key) {
    // Key 0 is refused because the editing step reads it as no key. The result is 1 when the key
    // was queued and 0 when it was refused, for example because the queue is full or the input is
    // not waiting.
    if (!menu || menu->orientation != MENUTK_TEXTINPUT || menu->waiting != 1 || key == 0 ||
        menu->typed_use >= MENUTK_TYPED_MAX)
        return 0;
    menu->typed[menu->typed_use++] = key;
    return 1;
}

// ---- shared operations ----------------------------------------------------------------------

void menutkTopSelRecalc(MENUTK_ENTRY *menu) {
    // The number of visible rows, with 0 meaning no limit. With 4 rows, top_sel 0 and selection 5,
    // the window moves to 5 - 4 + 1 = 2 so the selection is its last row. Going back up to row 1
    // makes that row the first.
    int rows = menu->scroll_threshold;
    if (rows > 0) {
        if (menu->selection - menu->top_sel >= rows)
            menu->top_sel = menu->selection - rows + 1;
        if (menu->selection >= 0 && menu->selection < menu->top_sel)
            menu->top_sel = menu->selection;
    }
    if (menu->orientation != MENUTK_VERTICAL || !menu->text || !menu->str || rows < 0)
        return;
    // Only plain vertical menus keep their rows in the surface. The text is laid out again here,
    // so calling this after any change of selection is enough to keep it in step with top_sel.
    textResetSurface(menu->text);
    if (rows == 0) {
        menutkAppendRange(menu->text, menu->str, menu->str + std::strlen(menu->str));
        return;
    }
    const char *from = menutkRowStart(menu->str, menu->top_sel);
    // Counting on from the first visible row gives the start of the row after the window, or the
    // terminator if fewer rows are left.
    const char *to = menutkRowStart(from, rows);
    // The row's own newline ends the fill; it is not drawn.
    if (to > from && to[-1] == '\n')
        to--;
    menutkAppendRange(menu->text, from, to);
}

void menutkVerticalShadeReduceSelectionsByOne(MENUTK_ENTRY *menu) {
    // Only shades count their rows this way, and a shade keeps at least one row.
    if (!menu || menu->orientation != MENUTK_VERTICAL_SHADE || menu->options <= 1)
        return;
    // The last row is about to go, so a selection on it moves up first: with 5 rows, selection 4
    // becomes 3.
    if (menu->selection == menu->options - 1)
        menu->selection--;
    menu->options--;
    menu->change = 1;
    menutkHighlightToRow(menu);
}

void menutkVerticalShadeIncreaseSelectionsByOne(MENUTK_ENTRY *menu) {
    if (!menu || menu->orientation != MENUTK_VERTICAL_SHADE)
        return;
    menu->options++;
}

void menutkShadeColor(MENUTK_ENTRY *menu, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    if (!menu)
        return;
    menutkHighlightColor(menu, MENUTK_COLOR{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f});
}

int menutkMenuRoutine(MENUTK_ENTRY *menu) {
    if (!menu)
        return -2;
    // Input comes before the hidden test, so a hidden menu still reacts to buttons. It reports -1
    // even once accepted, and its result can be read from here only after it is shown again.
    if (menu->waiting == 1) {
        switch (menu->orientation) {
        case MENUTK_HORIZONTAL:
            menutkInputH(menu);
            break;
        case MENUTK_VERTICAL:
        case MENUTK_VERTICAL_SHADE:
            menutkInputV(menu);
            break;
        case MENUTK_SPINBUTTON:
            menutkInputSpin(menu);
            break;
        case MENUTK_TEXTINPUT:
            menutkInputText(menu);
            break;
        default:
            break;
        }
    }
    if (menu->hidden == 1)
        return -1;
    // A spin button has no highlight. A text input has one only while its cursor is in the visible
    // half of the blink or its text is selected.
    bool highlight = menu->orientation != MENUTK_SPINBUTTON &&
                     (menu->orientation != MENUTK_TEXTINPUT || menu->cursor_display || menu->select_all);
    if (highlight)
        menutkDrawHighlight(menu);
    const VIDEO &v = kelvo->video;
    // The highlight has been drawn by now, so the text that follows lies on top of it.
    renderTranslate(static_cast<float>(v.offset_x) * v.swgran, static_cast<float>(v.offset_y) * v.shgran);
    if (menu->orientation != MENUTK_VERTICAL_SHADE)
        textRender(menu->text);
    // -1 means still waiting. Once the wait is over this is the accepted option or value, or -2
    // for a cancel, and later calls return the same until menutkWaitForNewSelection is called.
    return menu->waiting == 1 ? -1 : menu->selection;
}

void menutkWaitForNewSelection(MENUTK_ENTRY *menu) {
    if (!menu)
        return;
    // A text input resumes with what is typed from now on, not what was typed meanwhile.
    if (menu->orientation == MENUTK_TEXTINPUT && menu->waiting != 1)
        inputTypedClear();
    menu->waiting = 1;
    menu->change = 1;
    // A cancelled menu has no usable selection left, so it starts again from the first one. An
    // accepted menu resumes where it was.
    if (menu->selection == -2) {
        menu->selection = 0;
        menu->top_sel = 0;
        // A spin button's value stays within its range.
        if (menu->orientation == MENUTK_SPINBUTTON) {
            menu->selection = menu->min;
            menutkSpinbuttonFill(menu);
        }
    }
    // After the reset above, the rows shown and the highlight must be brought back in line with
    // the selection, top_sel first.
    if (menu->orientation == MENUTK_VERTICAL || menu->orientation == MENUTK_VERTICAL_SHADE) {
        menutkTopSelRecalc(menu);
        menutkHighlightToRow(menu);
    }
}

// Lists take an option they can select, a spin button any value, clamped to its range.
int menutkSelectionSet(MENUTK_ENTRY *menu, int selection) {
    if (!menu)
        return -1;
    switch (menu->orientation) {
    case MENUTK_HORIZONTAL:
    case MENUTK_VERTICAL:
    case MENUTK_VERTICAL_SHADE:
        // A refused option returns -1 and leaves the menu as it was. The skip test belongs to
        // lists only, because a spin button keeps a text width in that field.
        if (selection < 0 || selection >= menu->options || selection == menu->skip_option)
            return -1;
        menu->selection = selection;
        if (menu->orientation == MENUTK_HORIZONTAL) {
            menutkHorizontalHighlight(menu);
        } else {
            menutkTopSelRecalc(menu);
            menutkHighlightToRow(menu);
        }
        break;
    case MENUTK_SPINBUTTON:
        // The clamped value is also what the caller gets back: with a maximum of 100, asking for
        // 150 sets and returns 100.
        menu->selection = selection < menu->min ? menu->min : (selection > menu->options ? menu->options : selection);
        menutkSpinbuttonFill(menu);
        break;
    default:
        // Text inputs end up here, since their selection is a cursor position.
        return -1;
    }
    menu->change = 1;
    return menu->selection;
}

void menutkSelectionStop(MENUTK_ENTRY *menu) {
    if (!menu)
        return;
    // Ends the wait as an accept would, so menutkMenuRoutine then returns the current selection
    // unless the menu is hidden.
    menu->waiting = 0;
    menu->cursor_display = 0;
}

int menutkPeek(MENUTK_ENTRY *menu, int *top_sel) {
    if (!menu)
        return -2;
    if (top_sel)
        *top_sel = menu->top_sel;
    return menu->selection;
}

int menutkGetIfChanged(MENUTK_ENTRY *menu) {
    if (!menu || !menu->change)
        return 0;
    // Reading the flag clears it, so one change is reported once even if several happened since
    // the last call. Menus are created with it set, so the first query returns 1.
    menu->change = 0;
    return 1;
}

void menutkMenuHide(MENUTK_ENTRY *menu) {
    if (menu)
        menu->hidden = 1;
}

void menutkMenuUnhide(MENUTK_ENTRY *menu) {
    if (menu)
        menu->hidden = 0;
}

MENUTK_ENTRY *menutkDestroy(MENUTK_ENTRY *menu) {
    if (!menu)
        return nullptr;
    // Releases what the menu owns, then the record that held the pointers. A text input's
    // textinput_buf is left alone because it is the caller's. Returning null lets a caller clear
    // its pointer in the same statement.
    textSurfaceDestroy(menu->text);
    std::free(menu->str);
    std::free(menu->codepoint);
    std::free(menu);
    return nullptr;
}
