// util: the sine table and small stateless helpers. The table is built with single-precision
// steps on purpose: the stored values must match those files and games were made with.
#include "util.h"

#include "kelvo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <stb_image.h>

// Fills and reads a sine table kept in the global kelvo state, and offers independent helpers for
// byte order, strings and zlib data. Initialisation writes through the kelvo pointer, so that must
// be set beforehand, and sine lookups need the filled table. The other helpers keep no state of
// their own.
void utilSineTableFill(int *sine) {
    for (int i = 0; i < UTIL_SINE_STEPS; i++) {
        // Volatile forces rounding to float at each step, even where the processor computes with
        // extra precision.
        volatile float angle = static_cast<float>(i * 0.0017453292519943296);
        volatile float s = static_cast<float>(std::sin(static_cast<double>(angle)));
        // The cast truncates toward zero; entry 900, a right angle, holds 65536.
        sine[i] = static_cast<int>(s * 65536.0f);
    }
}

void utilInit() {
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    utilSineTableFill(kelvo->util.sine);
}

int utilSine(int angle) {
    // Negating as unsigned is defined even for the smallest int. -900 becomes 2700, and -3600
    // becomes 3600, which the modulo below wraps to 0.
    if (angle < 0)
        angle = UTIL_SINE_STEPS - static_cast<int>((0u - static_cast<unsigned int>(angle)) % UTIL_SINE_STEPS);
    return kelvo->util.sine[angle % UTIL_SINE_STEPS];
}

// Shifts fix the byte order in memory, most significant first, whatever the host's order.
unsigned int utilHtonl(unsigned int val) {
    KELVO_ENDIAN_CONVERT out;
    out.c[0] = static_cast<unsigned char>(val >> 24);
    out.c[1] = static_cast<unsigned char>(val >> 16);
    out.c[2] = static_cast<unsigned char>(val >> 8);
    out.c[3] = static_cast<unsigned char>(val);
    return out.i;
}

unsigned int utilNtohl(unsigned int val) {
    KELVO_ENDIAN_CONVERT in;
    in.i = val;
    return (static_cast<unsigned int>(in.c[0]) << 24) | (static_cast<unsigned int>(in.c[1]) << 16) |
           (static_cast<unsigned int>(in.c[2]) << 8) | in.c[3];
}

// Expects big-endian words, so a big-endian host leaves them alone; the count is in words, not
// bytes.
void utilBlockToHostEndian(unsigned int *block, int elements) {
    if (kelvo->platform.platform & KELVO_PLATFORM_BIG_ENDIAN)
        return;
    for (int i = 0; i < elements; i++)
        block[i] = __builtin_bswap32(block[i]);
}

// The caller owns the returned copy and must free it; null means the allocation failed.
char *utilPathTranslate(const char *path) {
    size_t len = std::strlen(path);
    char *copy = static_cast<char *>(std::malloc(len + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, path, len + 1);
    // Linux already separates directories with '/', so the copy stays as it is.
    return copy;
}

int utilStringToIntArray(const char *str, const char *delimiter, int *dest, int max_tokens) {
    int count = 0;
    while (count < max_tokens) {
        // %i accepts prefixes, so "0x10" reads as 16 and "010" as 8; a token that is no number
        // leaves its entry unchanged.
        std::sscanf(str, "%i", &dest[count]);
        const char *next = std::strstr(str, delimiter);
        if (!next)
            break;
        count++;
        str = next + std::strlen(delimiter);
    }
    return count;
}

// Byte order does not matter: "ab" and "ba" both give 195, so equal sums do not prove equal names.
unsigned int utilStringSum(const char *str) {
    unsigned int sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(str); *p; p++)
        sum += *p;
    return sum;
}

bool utilInflatePlausible(unsigned long long in_len, unsigned long long out_len) {
    constexpr unsigned long long max_ratio = 1032;
    return out_len <= in_len * max_ratio;
}

int utilInflateExact(const void *in, size_t in_len, void *out, size_t out_len) {
    constexpr size_t int_max = 0x7fffffff;
    // The decoder takes int lengths, so larger ones must be refused before the casts.
    if (in_len > int_max || out_len > int_max)
        return -1;
    if (in_len == 0)
        return out_len == 0 ? 0 : -1;
    // The decoder writes nothing beyond `out_len` bytes and fails instead.
    int got = stbi_zlib_decode_buffer(static_cast<char *>(out), static_cast<int>(out_len),
                                      static_cast<const char *>(in), static_cast<int>(in_len));
    // The sign is tested first, because a negative failure code would turn into a huge size_t.
    return got >= 0 && static_cast<size_t>(got) == out_len ? 0 : -1;
}
