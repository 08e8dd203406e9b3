// util: the sine table (tenths of a degree, 16.16 fixed point), byte order, path
// translation, integer lists and the byte-sum name hash shared across the library.
#pragma once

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
