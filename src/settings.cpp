// settings: the settings file's text, both ways, and its place on disk.
#include "settings.h"

#include "rididoda.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

SETTINGS settings = settings_defaults();

namespace {

constexpr const char *SETTINGS_FILE = "settings.txt";
constexpr size_t SETTINGS_LINE_MAX = 256;  // longer lines are no lines of ours

constexpr const char *action_names[PLAY_ACTIONS] = {
    "key_left", "key_right",   "key_aim_up", "key_aim_down", "key_jump",
    "key_fire", "key_grenade", "key_pause",  "key_leave",
};

// Letters by their place on the keyboard (USB positions of z, x and c on a US layout), so
// they sit together on every layout; the rest by what they are. Then the pad: d-pad, A jump,
// X or B fire, Y or the right shoulder grenade, Start pause, Back leave.
constexpr unsigned int KEY_AT_Z = HOV_KEY_SCANCODE_BASE + 29, KEY_AT_X = HOV_KEY_SCANCODE_BASE + 27,
                       KEY_AT_C = HOV_KEY_SCANCODE_BASE + 6;
constexpr unsigned int default_keys[PLAY_ACTIONS][SETTINGS_KEYS] = {
    {HOV_KEY_LEFT, HOV_KEY_PAD_DPAD_LEFT},
    {HOV_KEY_RIGHT, HOV_KEY_PAD_DPAD_RIGHT},
    {HOV_KEY_UP, HOV_KEY_PAD_DPAD_UP},
    {HOV_KEY_DOWN, HOV_KEY_PAD_DPAD_DOWN},
    {KEY_AT_Z, HOV_KEY_PAD_A},
    {KEY_AT_X, HOV_KEY_PAD_X, HOV_KEY_PAD_B},
    {KEY_AT_C, HOV_KEY_PAD_Y, HOV_KEY_PAD_RIGHTSHOULDER},
    {HOV_KEY_RETURN, HOV_KEY_PAD_START},
    {HOV_KEY_ESCAPE, HOV_KEY_PAD_BACK},
};

// The library's button each action drives in play.
constexpr KELVO_BUTTON action_buttons[PLAY_ACTIONS] = {
    KELVO_BUTTON_LEFT, KELVO_BUTTON_RIGHT, KELVO_BUTTON_UP,    KELVO_BUTTON_DOWN,   KELVO_BUTTON_L,
    KELVO_BUTTON_A,    KELVO_BUTTON_B,     KELVO_BUTTON_START, KELVO_BUTTON_SELECT,
};

// A whole decimal number in [lo, hi], the whole word.
bool number_read(const std::string &word, long lo, long hi, long *value) {
    if (word.empty() || word.size() > 10 || !std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The keys of one action: one to SETTINGS_KEYS codes, space-separated.
bool keys_read(const std::string &value, unsigned int keys[SETTINGS_KEYS]) {
    unsigned int read[SETTINGS_KEYS] = {};
    size_t at = 0;
    int n = 0;
    while (at < value.size()) {
        size_t end = value.find(' ', at);
        std::string word = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? value.size() : end + 1;
        if (word.empty())
            continue;
        long code;
        if (n == SETTINGS_KEYS || !number_read(word, 1, 0x7FFFFFFF, &code))
            return false;
        read[n++] = static_cast<unsigned int>(code);
    }
    if (n == 0)
        return false;
    std::memcpy(keys, read, sizeof read);
    return true;
}

// One "name = value" line into the settings; the reason it cannot be, or null.
const char *line_read(const std::string &line, SETTINGS *s) {
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return "no '='";
    const std::string name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    struct Number {
        const char *name;
        int *field;
        long lo, hi;
    };
    const Number numbers[] = {
        {"music_volume", &s->music_volume, 0, SETTINGS_VOLUME_MAX},
        {"effects_volume", &s->effects_volume, 0, SETTINGS_VOLUME_MAX},
        {"fullscreen", &s->fullscreen, 0, 1},
        {"scale", &s->scale, 0, SETTINGS_SCALE_MAX},
        {"classic", &s->classic, 0, 1},
    };
    for (const Number &n : numbers) {
        if (name != n.name)
            continue;
        long v;
        if (!number_read(value, n.lo, n.hi, &v))
            return "a bad value";
        *n.field = static_cast<int>(v);
        return nullptr;
    }
    for (int a = 0; a < PLAY_ACTIONS; a++)
        if (name == action_names[a])
            return keys_read(value, s->keys[a]) ? nullptr : "bad keys";
    return "an unknown setting";
}

}  // namespace

SETTINGS settings_defaults() {
    SETTINGS s{};
    s.music_volume = SETTINGS_VOLUME_MAX;
    s.effects_volume = SETTINGS_VOLUME_MAX;
    std::memcpy(s.keys, default_keys, sizeof s.keys);
    return s;
}

const char *settings_action_name(PLAY_ACTION action) {
    return action >= 0 && action < PLAY_ACTIONS ? action_names[action] : "";
}

int settings_parse(const char *text, SETTINGS *out, FILE *err) {
    *out = settings_defaults();
    int skipped = 0, number = 0;
    for (const char *p = text; p && *p;) {
        const char *end = std::strchr(p, '\n');
        std::string line(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        p = end ? end + 1 : nullptr;
        number++;
        std::string t = trimmed(line);
        if (t.empty() || t[0] == '#')
            continue;
        const char *why = line.size() > SETTINGS_LINE_MAX ? "too long" : line_read(t, out);
        if (why) {
            skipped++;
            std::fprintf(err, "quorvane: settings.txt line %d skipped (%s); its setting keeps the default\n", number,
                         why);
        }
    }
    return skipped;
}

std::string settings_format(const SETTINGS &s) {
    std::string text = "# quorvane settings: one \"name = value\" a line; keys are key codes\n";
    char line[160];
    std::snprintf(line, sizeof line,
                  "music_volume = %d\neffects_volume = %d\nfullscreen = %d\nscale = %d\nclassic = %d\n", s.music_volume,
                  s.effects_volume, s.fullscreen, s.scale, s.classic);
    text += line;
    for (int a = 0; a < PLAY_ACTIONS; a++) {
        text += action_names[a];
        text += " =";
        for (unsigned int code : s.keys[a])
            if (code) {
                text += ' ';
                text += std::to_string(code);
            }
        text += "\n";
    }
    return text;
}

void settings_keys_bind() {
    for (int a = 0; a < PLAY_ACTIONS; a++)
        for (int slot = 0; slot < SETTINGS_KEYS; slot++)
            kl_keybinding_set(action_buttons[a], slot, settings.keys[a][slot]);
}

void settings_volumes_apply() {
    kl_sound_volume_set(KELVO_SOUND_MUSIC, settings.music_volume);
    kl_sound_volume_set(KELVO_SOUND_EFFECTS, settings.effects_volume);
}

void settings_load() {
    size_t len = 0;
    char *text = kl_config_read(SETTINGS_FILE, &len);
    if (!text) {
        settings = settings_defaults();
        return;
    }
    // A NUL inside the file ends the text early; the lines after it stay unread, as damage.
    if (std::strlen(text) != len)
        std::fprintf(stderr, "quorvane: settings.txt is not all text; what follows its first NUL is skipped\n");
    settings_parse(text, &settings, stderr);
    std::free(text);
}

int settings_save() {
    const std::string text = settings_format(settings);
    if (kl_config_replace(SETTINGS_FILE, text.data(), text.size()) == 0)
        return 0;
    std::fprintf(stderr, "quorvane: settings not saved\n");
    return -1;
}
