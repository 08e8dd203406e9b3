// Utilities: the sine table's rows, angle wrapping, byte order, integer lists, the byte sum
// and powers of two.
#include "bitwise.h"
#include "kelvo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Checks the utility functions against fixed values. The library is partly initialised once,
// before the fixture's first test, because the sine tests read the table through the kelvo global.
// The last test is a plain TEST and asks for no set-up.
class Util : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(kl_init_partial("rididoda-test"), nullptr); }
};

TEST_F(Util, SineTableRows) {
    const int *sine = kelvo->util.sine;
    // The index is an angle in tenths of a degree and the value its sine times 65536, cut toward
    // zero: 450 is 45 degrees, and 46340.95 is stored as 46340.
    const std::pair<int, int> rows[] = {{0, 0},       {1, 114},  {10, 1143},     {300, 32768}, {450, 46340},
                                        {900, 65536}, {1800, 0}, {2700, -65536}, {3599, -114}};
    for (auto [index, value] : rows)
        EXPECT_EQ(sine[index], value) << "sine[" << index << "]";
}

TEST_F(Util, SineTableUsesSinglePrecisionSteps) {
    // Counts the entries that a double-precision step of pi/1800 would change; a table built by
    // the double expression below would give 0.
    int differ = 0;
    for (int i = 0; i < 3600; i++) {
        int in_double = static_cast<int>(std::sin(i * 0.0017453292519943296) * 65536.0);
        differ += in_double != kelvo->util.sine[i];
    }
    EXPECT_EQ(differ, 23);
}

TEST_F(Util, SineWrapsAnglesBothWays) {
    const std::pair<int, int> cases[] = {{-900, -65536}, {1800, 0}, {7200 + 300, 32768}, {-1, -114},
                                         {-3600, 0},     {3600, 0}, {4500, 65536},       {-7199, 114}};
    for (auto [angle, value] : cases)
        EXPECT_EQ(kl_util_sin(angle), value) << "angle " << angle;
    // The lowest int has no positive counterpart, so the index is worked out unsigned: 2147483648
    // % 3600 is 848, giving entry 2752.
    EXPECT_EQ(kl_util_sin(-2147483647 - 1), kelvo->util.sine[3600 - 2147483648u % 3600]);
}

TEST_F(Util, ByteOrder) {
    unsigned int block[2] = {0x01020304u, 0xA0B0C0D0u};
    kl_util_endian_convert(block, 0);
    EXPECT_EQ(block[0], 0x01020304u);
    kl_util_endian_convert(block, 1);
    EXPECT_EQ(block[0], 0x04030201u);
    EXPECT_EQ(block[1], 0xA0B0C0D0u) << "only the first element converted";
    unsigned int word = kl_util_htonl(0x11223344u);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&word);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(kl_util_ntohl(word), 0x11223344u);
}

TEST_F(Util, PathTranslateCopies) {
    const char *path = "one/two/three";
    char *copy = kl_util_path_translate(path);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, path);
    EXPECT_STREQ(copy, "one/two/three");
    std::free(copy);
}

TEST_F(Util, IntegerListCountsDelimitersPassed) {
    struct Case {
        const char *text, *delim;
        int max, result;
        std::vector<int> values;
    };
    // The result counts delimiters, not values: "1 2 3" stores three numbers and returns 2.
    // Prefixes choose the base, so 0x10 is 16 and 010 is 8.
    const Case cases[] = {
        {"1 2 3", " ", 10, 2, {1, 2, 3}},
        {"1 2 3 4", " ", 2, 2, {1, 2}},
        {"0x10,010,9", ",", 3, 2, {16, 8, 9}},
        {"1  2", " ", 10, 2, {1, 2, 2}},  // successive delimiters are not merged
        {"7", ",", 5, 0, {7}},
        {"5,6", ",", 0, 0, {}},
    };
    for (const Case &c : cases) {
        int dest[12];
        // -99 marks untouched slots; max is at most 10, so 12 slots leave room to look one past
        // the last value.
        std::fill(std::begin(dest), std::end(dest), -99);
        EXPECT_EQ(kl_util_string_to_int_array(c.text, c.delim, dest, c.max), c.result) << c.text;
        for (size_t i = 0; i < c.values.size(); i++)
            EXPECT_EQ(dest[i], c.values[i]) << c.text << " value " << i;
        EXPECT_EQ(dest[c.values.size()], -99) << c.text << ": nothing written past the values";
    }
}

TEST_F(Util, NothingConvertedKeepsTheOldValue) {
    // The x converts to nothing but still uses up its slot, so 3 lands in dest[1].
    int dest[2] = {41, 42};
    EXPECT_EQ(kl_util_string_to_int_array("x,3", ",", dest, 2), 1);
    EXPECT_EQ(dest[0], 41);
    EXPECT_EQ(dest[1], 3);
}

TEST(UtilPure, StringSumAndPowersOfTwo) {
    EXPECT_EQ(utilStringSum("abc"), 294u);
    EXPECT_EQ(utilStringSum(""), 0u);
    EXPECT_EQ(utilStringSum("\xFF\xFF"), 510u) << "bytes are unsigned";
    // Each row is a value, the power of two at or above it, and that power's exponent: 65 gives
    // 128 and 7. Above 0x80000000 the next power does not fit in 32 bits, and both results are 0.
    const std::tuple<unsigned int, unsigned int, unsigned int> rows[] = {
        {0, 1, 0},           {1, 1, 0},          {3, 4, 2}, {64, 64, 6}, {65, 128, 7}, {0x80000000u, 0x80000000u, 31},
        {0x80000001u, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (auto [val, pow, exponent] : rows) {
        EXPECT_EQ(bitwiseRoundUpToPow2(val), pow) << val;
        EXPECT_EQ(bitwiseGetPower(val), exponent) << val;
    }
}

}  // namespace
