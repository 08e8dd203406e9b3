// bitwise: powers of two for texture sizes; values above 2^31 have no 32-bit power and give 0.
#include "bitwise.h"

unsigned int bitwiseRoundUpToPow2(unsigned int val) {
    if (val > 0x80000000u)
        return 0;
    unsigned int pow = 1;
    while (pow < val)
        pow <<= 1;
    return pow;
}

unsigned int bitwiseGetPower(unsigned int val) {
    unsigned int pow = bitwiseRoundUpToPow2(val);
    unsigned int exponent = 0;
    while (pow > 1) {
        pow >>= 1;
        exponent++;
    }
    return exponent;
}
