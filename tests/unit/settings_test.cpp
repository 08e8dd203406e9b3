// The settings file: its text both ways, damaged lines skipped one by one with the rest kept,
// and its place in the per-user settings directory.
#include "rididoda.h"
#include "settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// Checks the settings text by a round trip, by input with one damaged line at a time, and by a
// real save and load. The first two tests go through parse(), which feeds a string to
// settings_parse() and gathers in a Parsed the settings read, the number of lines skipped and the
// messages printed. The last one works on the global settings and a file on disk, so its steps
// depend on each other: what one step leaves in the global or the file is what the next reads.
struct Parsed {
    SETTINGS s;
    int skipped;
    std::string said;
};

Parsed parse(const std::string &text) {
    // The parser reports to a FILE it is given, so a temporary file collects the messages; it must
    // be rewound before they can be read back from the start.
    FILE *err = std::tmpfile();
    Parsed p{};
    p.skipped = settings_parse(text.c_str(), &p.s, err);
    std::rewind(err);
    // The character is held in an int so that EOF stays distinct from every byte value.
    for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err))
        p.said += static_cast<char>(c);
    std::fclose(err);
    return p;
}

TEST(Settings, TheWrittenTextReadsBackTheSame) {
    SETTINGS s = settings_defaults();
    s.music_volume = 0;
    s.effects_volume = 77;
    s.fullscreen = 1;
    s.scale = 3;
    s.classic = 1;
    const unsigned int fire[SETTINGS_KEYS] = {HOV_KEY_x, 0x2000 + 27, 0, 0x1002};  // a gap drops out, the order stays
    std::copy(std::begin(fire), std::end(fire), s.keys[PLAY_FIRE]);
    Parsed p = parse(settings_format(s));
    EXPECT_EQ(p.skipped, 0) << p.said;
    EXPECT_EQ(p.s.music_volume, 0);
    EXPECT_EQ(p.s.effects_volume, 77);
    EXPECT_EQ(p.s.fullscreen, 1);
    EXPECT_EQ(p.s.scale, 3);
    EXPECT_EQ(p.s.classic, 1);
    EXPECT_EQ(p.s.keys[PLAY_FIRE][0], static_cast<unsigned>(HOV_KEY_x));
    EXPECT_EQ(p.s.keys[PLAY_FIRE][1], 0x2000u + 27);
    // The written slots {x, 0x2000 + 27, 0, 0x1002} come back packed: 0x1002 moves from slot 3 to
    // slot 2 and slot 3 reads 0.
    EXPECT_EQ(p.s.keys[PLAY_FIRE][2], 0x1002u);
    EXPECT_EQ(p.s.keys[PLAY_FIRE][3], 0u);
    EXPECT_EQ(p.s.keys[PLAY_JUMP][0], HOV_KEY_SCANCODE_BASE + 29u) << "the defaults written too: z's place";
    EXPECT_EQ(p.s.keys[PLAY_JUMP][1], static_cast<unsigned>(HOV_KEY_PAD_A));
    EXPECT_EQ(settings_format(p.s).find(settings_action_name(PLAY_GRENADE)) != std::string::npos, true);
}

TEST(Settings, EachDamagedLineIsSkippedWithOneLineAndTheRestKept) {
    const SETTINGS defaults = settings_defaults();
    struct Case {
        std::string line;
        const char *why;
    };
    const Case cases[] = {
        {"music_volume = 129", "a bad value"},  {"music_volume = -1", "a bad value"},
        {"music_volume = 12x", "a bad value"},  {"music_volume =", "a bad value"},
        {"fullscreen = 2", "a bad value"},      {"classic = on", "a bad value"},
        {"scale = 99999999999", "a bad value"}, {"volume = 3", "an unknown setting"},
        {"music_volume 64", "no '='"},          {"key_fire = x", "bad keys"},
        {"key_fire = 1 2 3 4 5", "bad keys"},   {"key_fire =", "bad keys"},
        {"key_fire = 0", "bad keys"},           {"scale = 2" + std::string(300, ' '), "too long"},
    };
    for (const Case &c : cases) {
        Parsed p = parse("effects_volume = 5\n" + c.line + "\r\nscale = 2\n");
        EXPECT_EQ(p.skipped, 1) << c.line;
        EXPECT_EQ(p.said,
                  std::string("quorvane: settings.txt line 2 skipped (") + c.why + "); its setting keeps the default\n")
            << c.line;
        EXPECT_EQ(p.s.effects_volume, 5) << "the line before stays: " << c.line;
        EXPECT_EQ(p.s.scale, 2) << "the line after stays: " << c.line;
        // Where the damaged line names another setting, these two checks show that the error did
        // not spill over into the volume or the fire keys.
        EXPECT_EQ(p.s.music_volume, defaults.music_volume) << c.line;
        EXPECT_EQ(p.s.keys[PLAY_FIRE][0], defaults.keys[PLAY_FIRE][0]) << c.line;
    }
    Parsed quiet = parse("# a comment\n\n   \nfullscreen = 1");
    EXPECT_EQ(quiet.skipped, 0);
    EXPECT_EQ(quiet.said, "");
    EXPECT_EQ(quiet.s.fullscreen, 1) << "a last line without its newline counts";
}

// The file lives in the settings directory; without one the defaults stand silently.
TEST(Settings, SavedSettingsComeBackAtTheNextStart) {
    ASSERT_NE(kl_init_partial("quorvane"), nullptr);
    // The capture starts after initialisation, so only what settings_load() prints is compared.
    testing::internal::CaptureStderr();
    settings_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no file: defaults, silently";
    EXPECT_EQ(settings.music_volume, SETTINGS_VOLUME_MAX);
    settings.music_volume = 40;
    settings.keys[PLAY_FIRE][1] = HOV_KEY_f;
    ASSERT_EQ(settings_save(), 0);
    // A std::string cannot be built from a null pointer, so XDG_CONFIG_HOME must be set by the
    // time this runs.
    const std::string path = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorvane/settings.txt";
    EXPECT_NE(testsupport::readFile(path).find("music_volume = 40\n"), std::string::npos);
    // Putting the defaults back first proves that the 40 read below comes from the file and is not
    // left over from the assignment above.
    settings = settings_defaults();
    settings_load();
    EXPECT_EQ(settings.music_volume, 40);
    settings_volumes_apply();
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_MUSIC), 40) << "the mixer takes the saved volume";
    EXPECT_EQ(kl_sound_volume_get(KELVO_SOUND_EFFECTS), SETTINGS_VOLUME_MAX);
    EXPECT_EQ(settings.keys[PLAY_FIRE][1], static_cast<unsigned>(HOV_KEY_f));

    // A damaged line says so once at start-up and keeps the default; the others come back.
    testsupport::writeFile(path, "music_volume = 40\neffects_volume = loud\n");
    testing::internal::CaptureStderr();
    settings_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quorvane: settings.txt line 2 skipped (a bad value); its setting keeps the default\n");
    EXPECT_EQ(settings.music_volume, 40);
    EXPECT_EQ(settings.effects_volume, SETTINGS_VOLUME_MAX);
}

}  // namespace
