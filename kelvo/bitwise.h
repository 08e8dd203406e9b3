// bitwise: powers of two for texture sizes.
#pragma once

unsigned int bitwiseRoundUpToPow2(unsigned int val);
unsigned int bitwiseGetPower(unsigned int val);
