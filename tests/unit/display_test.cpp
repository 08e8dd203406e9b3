// The game's command line and the window size it opens at.
#include "display.h"
#include "rididoda.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps all that one parse leaves behind. The text of both streams is copied into strings, so the
// temporary files are already closed when a test looks at it.
struct Parsed {
    DISPLAY_PARSE result;
    DISPLAY_OPTIONS options;
    std::string out, err;
};

// Takes over f and closes it, so a stream can be slurped once. A file from tmpfile is deleted by
// that close.
std::string slurp(FILE *f) {
    // The parser left the position after its own output. The rewind goes back to the start and is
    // also the positioning step C requires between writing a stream and reading it.
    std::rewind(f);
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// The arguments come by value because the program name is put in front and because argv needs
// writable characters.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quorvane");
    std::vector<char *> argv;
    // The pointers are taken after the insert, which may move the strings, and args must stay as
    // it is until the parse returns. No null pointer closes argv, so the parse has to go by the
    // count.
    for (std::string &a : args)
        argv.push_back(a.data());
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    Parsed p{};
    p.result = display_options_parse(static_cast<int>(argv.size()), argv.data(), &p.options, out, err);
    p.out = slurp(out);
    p.err = slurp(err);
    return p;
}

TEST(DisplayOptions, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        DISPLAY_OPTIONS want;
    };
    // Each row wants window width, window height, scale, fullscreen and classic in that order,
    // with 0 for what was not given. The fourth row puts a plain flag before an option with a
    // value and expects {1000, 480, 0, 1, 0}.
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{"--window", "1600x960"}, {1600, 960, 0, 0, 0}},
        {{"--scale", "3", "--fullscreen"}, {0, 0, 3, 1, 0}},
        {{"--fullscreen", "--window", "1000x480"}, {1000, 480, 0, 1, 0}},
        {{"--classic", "--scale", "2"}, {0, 0, 2, 0, 1}},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        // A failed parse stops the test here, with the parser's own message as the reason.
        ASSERT_EQ(p.result, DISPLAY_PARSE_RUN) << p.err;
        EXPECT_EQ(p.options.window_w, c.want.window_w);
        EXPECT_EQ(p.options.window_h, c.want.window_h);
        EXPECT_EQ(p.options.scale, c.want.scale);
        EXPECT_EQ(p.options.fullscreen, c.want.fullscreen);
        EXPECT_EQ(p.options.classic, c.want.classic);
        // Joining the two texts checks in one step that both streams stayed empty.
        EXPECT_EQ(p.out + p.err, "");
    }
}

TEST(DisplayOptions, HelpAndVersionPrintAndStop) {
    Parsed help = parse({"--help"});
    EXPECT_EQ(help.result, DISPLAY_PARSE_DONE);
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with the usage line.
    EXPECT_EQ(help.out.rfind("usage: quorvane", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--fullscreen"), std::string::npos);
    // A valid option before it does not keep --version from ending the parse.
    Parsed version = parse({"--scale", "2", "--version"});
    EXPECT_EQ(version.result, DISPLAY_PARSE_DONE);
    EXPECT_EQ(version.out, std::string("quorvane ") + QUORVANE_VERSION_TEXT + "\n");
}

TEST(DisplayOptions, BadCommandLinesSayWhatAndShowTheUsage) {
    // A row fails by a missing value, a malformed or out-of-range number, or an unknown word. The
    // row with both --scale and --window holds two values that are fine alone and refused
    // together.
    const std::vector<std::string> cases[] = {
        {"--window"},
        {"--window", "1600"},
        {"--window", "x960"},
        {"--window", "1600x"},
        {"--window", "0x480"},
        {"--window", "-5x480"},
        {"--window", "1600x960x2"},
        {"--window", "99999x480"},
        {"--scale", "0"},
        {"--scale", "two"},
        {"--scale", "21"},
        {"--scale", "2", "--window", "800x480"},
        {"--fulscreen"},
        {"level2"},
    };
    for (const auto &args : cases) {
        Parsed p = parse(args);
        EXPECT_EQ(p.result, DISPLAY_PARSE_BAD) << args[0];
        EXPECT_EQ(p.err.rfind("quorvane: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find("usage: quorvane"), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "");
    }
}

// The first window fits the desktop's usable part: fit is the largest whole multiple inside
// 90% of it; a scale or size told is held to all of it.
TEST(DisplayOptions, TheFirstWindowIsTheLargestWholeMultipleInsideNinetyPercent) {
    struct Case {
        DISPLAY_OPTIONS options;
        int desktop_w, desktop_h, want_w, want_h;
    };
    const Case cases[] = {
        {{}, 1024, 768, 800, 480},   // the test display of old: nothing larger fits
        {{}, 1680, 1050, 800, 480},  // 1600 x 960 is more than 90% wide
        {{}, 1920, 1080, 1600, 960},
        {{}, 3840, 2160, 3200, 1920},
        {{}, 640, 480, 800, 480},                  // never smaller than the picture
        {{}, 0, 0, 800, 480},                      // no desktop known
        {{0, 0, 3, 0, 0}, 0, 0, 2400, 1440},       // as told when nothing is known
        {{0, 0, 2, 0, 0}, 1680, 1050, 1600, 960},  // as told where it fits
        {{0, 0, 4, 0, 0}, 1680, 1050, 1600, 960},  // 3200 x 1920 does not: the largest that does
        {{0, 0, 20, 0, 0}, 3840, 2160, 3200, 1920},
        {{0, 0, 3, 0, 0}, 1024, 768, 800, 480},  // 1 even where nothing fits
        {{1000, 480, 0, 0, 0}, 3840, 2160, 1000, 480},
        {{5000, 3000, 0, 0, 0}, 1680, 1050, 1680, 1008},  // shrunk to the width, shape kept
        {{1000, 4000, 0, 0, 0}, 1680, 1050, 262, 1050},   // to the height
        {{16384, 16384, 0, 0, 0}, 0, 0, 16384, 16384},
    };
    for (const Case &c : cases) {
        int w = 0, h = 0;
        display_window_size(c.options, c.desktop_w, c.desktop_h, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.desktop_w << "x" << c.desktop_h;
        EXPECT_EQ(h, c.want_h) << c.desktop_w << "x" << c.desktop_h;
    }
}

TEST(DisplayOptions, TheLargestScaleIsTheLargestWholeMultipleThatFits) {
    const int cases[][3] = {
        {1680, 1050, 2}, {1600, 960, 2}, {1599, 960, 1}, {3840, 2160, 4},
        {1024, 600, 1},  {640, 480, 1},  {0, 0, 20},     {100000, 100000, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(display_scale_max(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

// The full-screen keys leave the raw key stack before any screen reads it; every other key
// stays, in its order. (No window here: the switch itself fails quietly.)
TEST(DisplayKeys, F11AndAltReturnAreTakenAndTheRestKept) {
    ASSERT_NE(kl_init_partial("rididoda-test"), nullptr);
    // Entries left on the stack by an earlier test would otherwise be popped among the expected
    // ones.
    kl_key_raw_clear();
    // Each pair is a key and its action, 1 for down and 2 for up. Five of the twelve go: both F11
    // entries, the Return pair while left Alt is down, and the keypad Enter while right Alt is
    // down. The Return after left Alt came up stays.
    const int pushed[][2] = {
        {HOV_KEY_a, 1},      {HOV_KEY_F11, 1},      {HOV_KEY_F11, 2},  {HOV_KEY_LALT, 1},
        {HOV_KEY_RETURN, 1}, {HOV_KEY_RETURN, 2},   {HOV_KEY_LALT, 2}, {HOV_KEY_RETURN, 1},
        {HOV_KEY_RALT, 1},   {HOV_KEY_KP_ENTER, 1}, {HOV_KEY_RALT, 2}, {HOV_KEY_b, 1},
    };
    for (const auto &k : pushed)
        kl_key_raw_push(k[0], k[1], 0);
    // The answer is 1 although five entries are taken, so it is not their number.
    EXPECT_EQ(display_keys_take(), 1);
    // Newest first: what stays of the list above, backwards.
    const int kept[][2] = {
        {HOV_KEY_b, 1},    {HOV_KEY_RALT, 2}, {HOV_KEY_RALT, 1}, {HOV_KEY_RETURN, 1},
        {HOV_KEY_LALT, 2}, {HOV_KEY_LALT, 1}, {HOV_KEY_a, 1},
    };
    for (const auto &k : kept) {
        KELVO_RAW_KEY got = kl_key_raw_pop();
        EXPECT_EQ(got.keysym, k[0]);
        EXPECT_EQ(got.action, k[1]);
    }
    EXPECT_EQ(kl_key_raw_pop().keysym, 0) << "nothing else";
    // Both Alt keys were released above, so this Return must not count as Alt+Return. The 13 comes
    // back as the unicode field and shows the entry survived the pass whole.
    kl_key_raw_push(HOV_KEY_RETURN, 1, 13);
    EXPECT_EQ(display_keys_take(), 0) << "Return alone is a key like any other";
    EXPECT_EQ(kl_key_raw_pop().unicode, 13);
}

}  // namespace
