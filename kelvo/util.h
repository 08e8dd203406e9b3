// util: the sine table (tenths of a degree, 16.16 fixed point), byte order, path
// translation, integer lists and the byte-sum name hash shared across the library.
#pragma once

#include <cstddef>

constexpr int UTIL_SINE_STEPS = 3600;

struct UTIL {
    int sine[UTIL_SINE_STEPS];
};

union KELVO_ENDIAN_CONVERT {
    unsigned int i;
    unsigned char c[4];
};

void utilInit();
void utilSineTableFill(int *sine);
int utilSine(int angle);
unsigned int utilHtonl(unsigned int val);
unsigned int utilNtohl(unsigned int val);
void utilBlockToHostEndian(unsigned int *block, int elements);
char *utilPathTranslate(const char *path);
int utilStringToIntArray(const char *str, const char *delimiter, int *dest, int max_tokens);
unsigned int utilStringSum(const char *str);

// Inflates one zlib stream of `in_len` bytes into exactly `out_len` bytes. -1 when the
// stream is damaged, yields another size, or a length is too large for the decoder.
int utilInflateExact(const void *in, size_t in_len, void *out, size_t out_len);
// Whether `out_len` bytes could come from `in_len` compressed bytes: deflate never
// expands more than 1032 to 1, so a larger claim is a damaged or hostile length.
bool utilInflatePlausible(unsigned long long in_len, unsigned long long out_len);
