/* The public header compiles as plain C. */
#include "rididoda.h"

int rididoda_header_compiles_as_c(void) {
    KELVO_KEYS keys = kl_keys_zero();
    return keys.a + HOV_KEY_F1;
}
