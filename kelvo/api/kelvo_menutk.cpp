// kelvo_menutk: the exported menu-toolkit operations. Widgets and fonts cross the interface
// as untyped handles; every operation forwards to the toolkit, which accepts null widgets.
#include "menutk.h"

namespace {

// The cast checks nothing at run time: a menu handle must be a pointer that one of the
// constructors below returned, because a font handle passed here would compile and be read as a
// MENUTK_ENTRY. Null stays null.
MENUTK_ENTRY *asMenu(void *menu) {
    return static_cast<MENUTK_ENTRY *>(menu);
}

// Separate from asMenu so that each forwarding call states which kind of handle it expects. The
// interface itself cannot tell the two apart.
TEXT_FONT *asFont(void *font) {
    return static_cast<TEXT_FONT *>(font);
}

}  // namespace

// The toolkit's fifth argument is fixed at 0 and not offered to callers. kl_menu_vertical_new and
// kl_menu_vertical_shade_new fix one argument at 0 in the same way.
extern "C" void *kl_menu_horizontal_new(const char *options, int x, int y, void *font, int max_w) {
    return menutkHorisontalCreate(options, x, y, asFont(font), 0, max_w);
}

extern "C" void *kl_menu_vertical_new(const char *options, int x, int y, void *font, int menuw, int textskip_x,
                                      int max_h) {
    return menutkVerticalCreate(options, x, y, asFont(font), menuw, textskip_x, 0, max_h);
}

// The order changes on the way through: shade_w is third here but sixth in the toolkit call, after
// options. All of these are ints, so the compiler would not notice two of them swapped.
extern "C" void *kl_menu_vertical_shade_new(int x, int y, int shade_w, int shade_h, int y_advance, int options,
                                            int skip_option, int max_h) {
    return menutkVerticalShadeCreate(x, y, shade_h, y_advance, options, shade_w, 0, skip_option, max_h);
}

extern "C" void kl_menu_vertical_shade_selections_reduce(void *menu) {
    menutkVerticalShadeReduceSelectionsByOne(asMenu(menu));
}

extern "C" void kl_menu_vertical_shade_selections_increase(void *menu) {
    menutkVerticalShadeIncreaseSelectionsByOne(asMenu(menu));
}

extern "C" void kl_menu_shade_color(void *menu, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    menutkShadeColor(asMenu(menu), r, g, b, a);
}

extern "C" int kl_menu_loop(void *menu) {
    return menutkMenuRoutine(asMenu(menu));
}

extern "C" void kl_menu_selection_wait(void *menu) {
    menutkWaitForNewSelection(asMenu(menu));
}

extern "C" int kl_menu_peek(void *menu, int *top_sel) {
    return menutkPeek(asMenu(menu), top_sel);
}

extern "C" int kl_menu_changed(void *menu) {
    return menutkGetIfChanged(asMenu(menu));
}

extern "C" void kl_menu_hide(void *menu) {
    menutkMenuHide(asMenu(menu));
}

extern "C" void kl_menu_show(void *menu) {
    menutkMenuUnhide(asMenu(menu));
}

extern "C" void *kl_menu_free(void *menu) {
    return menutkDestroy(asMenu(menu));
}

extern "C" void *kl_menu_spinbutton_new(const char *label, int x, int y, void *font, int step, int min, int max) {
    return menutkSpinbuttonCreate(label, x, y, asFont(font), step, min, max);
}

// buff_len and field_len are neighbouring ints passed on as given, so keep their order the same in
// both lists.
extern "C" void *kl_menu_textinput_new(int x, int y, void *font, char *buff, int buff_len, int field_len) {
    return menutkTextinputCreate(x, y, asFont(font), buff, buff_len, field_len);
}

extern "C" void kl_menu_textinput_select_all(void *menu) {
    menutkTextinputSelectAll(asMenu(menu));
}

extern "C" int kl_menu_textinput_type(void *menu, unsigned int key) {
    return menutkTextinputType(asMenu(menu), key);
}

extern "C" int kl_menu_selection_set(void *menu, int selection) {
    return menutkSelectionSet(asMenu(menu), selection);
}

extern "C" void kl_menu_selection_stop(void *menu) {
    menutkSelectionStop(asMenu(menu));
}
