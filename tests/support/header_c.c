/* The public header compiles as plain C, and the names it had before its prefixes still
 * compile for programs built against them (they warn; the warning is not this file's
 * business). */
#undef RIDIDODA_NO_DEPRECATED
#include "rididoda.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int rididoda_header_compiles_as_c(void) {
    KELVO_KEYS keys = kl_keys_zero();
    return keys.a + HOV_KEY_F1;
}

int rididoda_old_names_still_compile(void) {
    FONT_ORIENTATION o = TEXT_O_TOP_TO_BOTTOM;
    FILESYSTEM_FILE *file = kl_file_open("x", "rb");
    int x = 0;
    textGlyphCoords(NULL, "a", &x, NULL, NULL, NULL, NULL);
    kl_file_close(file);
    return (int)o + x + KELVO_TEXT_O_TOP_TO_BOTTOM;
}
