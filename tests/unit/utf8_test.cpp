// UTF-8 decoding, walking and encoding, including malformed input that must be stepped
// over one byte at a time without reading past the terminator.
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the UTF-8 helpers on literals spelled out as hex escapes and compares codes, byte steps,
// offsets and encoded bytes with fixed values. Decoding and stepping are checked side by side,
// because a walk reads a character and then advances by its validated length. The last test feeds
// the encoder's output back into the decoder. The tests share no state, so their order does not
// matter.
struct DecodeCase {
    const char *bytes;
    unsigned int code;
    int step;
};

TEST(Utf8, DecodesAndStepsWellFormedAndMalformedSequences) {
    const DecodeCase cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x88\xA8", 0x2228, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80", 0xFFFD, 1},  // lone continuation byte
        {"\xC3"
         "A",
         0xFFFD, 1},              // lead followed by a plain letter
        {"\xC0\x80", 0xFFFD, 1},  // C0 and C1 never start a sequence
        {"\xC1\xBF", 0xFFFD, 1},
        {"\xF5\x80\x80\x80", 0xFFFD, 1},
        {"\xF7\x80\x80\x80", 0xFFFD, 1},
        {"\xF8\x80\x80\x80\x80", 0xFFFD, 1},  // length 0
        {"\xFF", 0xFFFD, 1},
        {"\xC3", 0xFFFD, 1},  // cut short by the terminator
        {"", 0, 0},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(utf8GetChar(c.bytes), c.code);
        // A step of 0 marks the terminator alone; a malformed byte steps 1, so a walk keeps moving
        // and still knows where to stop.
        EXPECT_EQ(utf8GetValidatedCharLength(c.bytes), c.step);
    }
}

TEST(Utf8, MalformedLeadThenLetterReadsTheLetterNext) {
    // The literal is split because A is a hex digit: in one piece, the escape would swallow it.
    const char *s = "\xC3"
                    "A";
    int step = utf8GetValidatedCharLength(s);
    EXPECT_EQ(utf8GetChar(s + step), static_cast<unsigned int>('A'));
    // A cut-short sequence: one step, then the terminator.
    const char *cut = "\xC3";
    EXPECT_EQ(utf8GetValidatedCharLength(cut + utf8GetValidatedCharLength(cut)), 0);
}

// Unlike the validated length, this one is 1 for an empty string and 0 for a byte that cannot
// lead, such as 0x80, so the two cannot be swapped in a loop.
TEST(Utf8, LengthOfTheLeadByte) {
    EXPECT_EQ(utf8GetCharLength("\x80"), 0);
    EXPECT_EQ(utf8GetCharLength(""), 1);
    EXPECT_EQ(utf8GetCharLength("\xDF"), 2);
    EXPECT_EQ(utf8GetCharLength("\xEF"), 3);
    EXPECT_EQ(utf8GetCharLength("\xF4"), 4);
    EXPECT_EQ(utf8GetCharLength("\xF8"), 0);
}

TEST(Utf8, WalksStringsByCharacter) {
    const char *s = "a\xC3\xA9z";  // three characters, four bytes
    EXPECT_EQ(utf8GetGlyphsInString(s), 3);
    EXPECT_EQ(utf8FindCharIndex(s, 0), 0);
    EXPECT_EQ(utf8FindCharIndex(s, 2), 3);
    EXPECT_EQ(utf8FindCharIndex(s, 3), 4) << "the terminator's offset";
    EXPECT_EQ(utf8FindCharIndex(s, 4), -1);
    EXPECT_EQ(utf8FindStartByCharacterPos(s, 2), s + 3);
    EXPECT_EQ(utf8FindStartByCharacterPos(s, 4), nullptr);
    EXPECT_EQ(utf8CountedStringSize(s, 2), 3);
    EXPECT_EQ(utf8CountedStringSize(s, 99), 4) << "never passes the terminator";
    EXPECT_EQ(utf8GetGlyphsInString("\x80\x80\xC3"), 3) << "every bad byte is a character";
}

TEST(Utf8, EncodesWithinTheBuffer) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(utf8Encode(0xE9, buf, 1), 0);
    EXPECT_EQ(buf[0], 'x') << "nothing written when it does not fit";
    EXPECT_EQ(utf8Encode(0xE9, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "\xC3\xA9");
    EXPECT_EQ(utf8Encode('q', buf, 0), 1) << "one byte is written whatever the length";
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(utf8Encode(0x2228, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "\xE2\x88\xA8");
    EXPECT_EQ(utf8Encode(0x1F600, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "\xF0\x9F\x98\x80");
    // Both sides of each change in encoded length (0x7F is the last one-byte code, 0x80 the first
    // of two bytes), then the highest code point.
    for (unsigned int ch : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        // At most four bytes are written, so the zeroed fifth keeps the string terminated for
        // utf8GetChar.
        char out[5] = {};
        int n = utf8Encode(ch, out, 4);
        EXPECT_EQ(n, utf8EncodedLength(ch));
        EXPECT_EQ(utf8GetChar(out), ch) << "round trip of " << ch;
    }
}

}  // namespace
