// utf8: decoding, walking and encoding NUL-terminated UTF-8. Lenient: a malformed byte is
// a character of its own, one byte long, so walking always progresses and stops at the NUL.
#pragma once

int utf8GetCharLength(const char *str);
int utf8Validate(const char *str);
unsigned int utf8GetChar(const char *str);
int utf8GetValidatedCharLength(const char *str);
int utf8FindCharIndex(const char *str, unsigned int pos);
const char *utf8FindStartByCharacterPos(const char *str, unsigned int pos);
int utf8CountedStringSize(const char *str, unsigned int chars);
int utf8GetGlyphsInString(const char *str);
int utf8EncodedLength(unsigned int ch);
int utf8Encode(unsigned int ch, char *str, int buf_len);
