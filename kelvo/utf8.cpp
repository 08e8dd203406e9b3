// utf8: the library's text is UTF-8; these helpers never read past a string's terminator,
// because a continuation test stops at the NUL before looking further.
#include "utf8.h"

// Decodes, walks and encodes UTF-8 one character at a time. The lead byte gives a length, the
// validator checks the bytes behind it, and the validated length turns both into a step that the
// index, size and glyph counts add up. That step is zero only at the terminator, which ends each
// walk. Nothing is stored between calls.
static unsigned char utf8Byte(const char *str, int i) {
    return static_cast<unsigned char>(str[i]);
}

// Judges the lead byte alone: 0 means a continuation byte or 0xF8 and above, while the terminator
// counts as length 1.
int utf8GetCharLength(const char *str) {
    unsigned char b = utf8Byte(str, 0);
    if ((b & 0xC0) == 0x80)
        return 0;
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0;
}

int utf8Validate(const char *str) {
    int len = utf8GetCharLength(str);
    unsigned char lead = utf8Byte(str, 0);
    if (len == 0 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4)
        return -1;
    for (int i = 1; i < len; i++)
        if ((utf8Byte(str, i) & 0xC0) != 0x80)
            return -1;  // also true for the terminator, so the scan never passes it
    return 0;
}

unsigned int utf8GetChar(const char *str) {
    static constexpr unsigned char lead_mask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    int len = utf8GetCharLength(str);
    if (len == 0 || utf8Validate(str) < 0)
        return 0xFFFD;
    // The lead's payload goes on top, then six bits per byte: E2 82 AC gives 0x2000 | 0x80 | 0x2C
    // = 0x20AC.
    unsigned int ch = (utf8Byte(str, 0) & lead_mask[len]) << (6 * (len - 1));
    for (int i = 1; i < len; i++)
        ch |= static_cast<unsigned int>(utf8Byte(str, i) & 0x3F) << (6 * (len - 1 - i));
    // F4 90 80 80 passes validation yet decodes to 0x110000, so the range is checked here too.
    return ch > 0x10FFFF ? 0xFFFD : ch;
}

int utf8GetValidatedCharLength(const char *str) {
    // Must come first, since the terminator would otherwise get length 1 and walks would run past
    // it.
    if (!*str)
        return 0;
    int len = utf8GetCharLength(str);
    if (len == 0 || utf8Validate(str) < 0)
        return 1;
    return len;
}

// A position equal to the character count yields the terminator's offset; only positions beyond it
// give -1.
int utf8FindCharIndex(const char *str, unsigned int pos) {
    int offset = 0;
    for (unsigned int passed = 0; passed < pos; passed++) {
        int step = utf8GetValidatedCharLength(str + offset);
        if (step == 0)
            return -1;
        offset += step;
    }
    return offset;
}

const char *utf8FindStartByCharacterPos(const char *str, unsigned int pos) {
    int offset = utf8FindCharIndex(str, pos);
    return offset < 0 ? nullptr : str + offset;
}

// Unlike the index search, a count beyond the end stops at the terminator and returns the whole
// size.
int utf8CountedStringSize(const char *str, unsigned int chars) {
    int offset = 0;
    for (unsigned int i = 0; i < chars; i++) {
        int step = utf8GetValidatedCharLength(str + offset);
        if (step == 0)
            break;
        offset += step;
    }
    return offset;
}

int utf8GetGlyphsInString(const char *str) {
    int count = 0;
    for (int step; (step = utf8GetValidatedCharLength(str)) != 0; str += step)
        count++;
    return count;
}

int utf8EncodedLength(unsigned int ch) {
    if (ch <= 0x7F)
        return 1;
    if (ch <= 0x7FF)
        return 2;
    if (ch <= 0xFFFF)
        return 3;
    return 4;
}

int utf8Encode(unsigned int ch, char *str, int buf_len) {
    int n = utf8EncodedLength(ch);
    if (n == 1) {
        str[0] = static_cast<char>(ch);
        return 1;
    }
    if (n > buf_len)
        return 0;
    for (int k = n - 1; k >= 1; k--)
        str[k] = static_cast<char>(0x80 | ((ch >> (6 * (n - 1 - k))) & 0x3F));
    // The cast keeps the low byte: for n = 3, 0xFF << 5 leaves 0xE0, and 0x20AC adds 2 to make
    // 0xE2.
    str[0] = static_cast<char>((0xFFu << (8 - n)) | (ch >> (6 * (n - 1))));
    return n;
}
