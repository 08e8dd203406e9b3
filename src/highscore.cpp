// highscore: owns the table of five entries and the highscore screen's surfaces and name
// input. The table is read once at start-up and saved after every new entry, through the
// file layer into the per-user directory; a save writes a new file and renames it over the
// old one, so a save cut short never leaves a damaged table behind.
#include "highscore.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HIGHSCORE_STORAGE highscore;
HIGHSCORE highscore_table[HIGHSCORE_ENTRIES];

namespace {

constexpr const char *HIGHSCORE_FILE = "highscore.txt";
constexpr const char *HIGHSCORE_FILE_NEW = "highscore.txt.new";
constexpr size_t HIGHSCORE_LINE = 64;

// Copies at most 31 bytes of a name, cut before a character that would not fit whole.
void highscore_name_copy(char *dest, const char *src) {
    size_t n = std::strlen(src);
    if (n > HIGHSCORE_NAME_LEN - 1) {
        n = HIGHSCORE_NAME_LEN - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            n--;
    }
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

// The entry that a new score would replace: the lowest, the topmost among equals.
int highscore_lowest() {
    int low = 0;
    for (int i = 1; i < HIGHSCORE_ENTRIES; i++)
        if (highscore_table[i].score < highscore_table[low].score)
            low = i;
    return low;
}

// Stable: an entry moves up only past lower scores, so among equals the older stays above.
void highscore_sort() {
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++)
        for (int j = i; j > 0 && highscore_table[j].score > highscore_table[j - 1].score; j--) {
            HIGHSCORE t = highscore_table[j];
            highscore_table[j] = highscore_table[j - 1];
            highscore_table[j - 1] = t;
        }
}

// One line of the file; the rest of a line longer than the buffer is passed over, so it
// never turns into an entry of its own.
bool highscore_read_line(KELVO_FILE *f, char *line) {
    size_t n = kl_file_gets(line, HIGHSCORE_LINE, f);
    if (n == 0)
        return false;
    if (line[n - 1] != '\n') {
        char rest[HIGHSCORE_LINE];
        size_t m;
        while ((m = kl_file_gets(rest, sizeof rest, f)) > 0 && rest[m - 1] != '\n') {
        }
    }
    return true;
}

}  // namespace

void highscore_parse_line(const char *line, HIGHSCORE *entry) {
    const char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(p, &end, 0);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return;
    entry->score = static_cast<int>(value);
    p = end;
    // The score and the name are parted by white space, as "%i %s" reads them.
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    size_t n = 0;
    while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])))
        n++;
    char name[HIGHSCORE_LINE];
    if (n >= sizeof name)
        n = sizeof name - 1;
    std::memcpy(name, p, n);
    name[n] = '\0';
    highscore_name_copy(entry->name, name);
}

int highscore_init() {
    // Started again (the tests do), it gives back what the last start made.
    highscore.enter_name = kl_text_surface_free(highscore.enter_name);
    highscore.name = kl_menu_free(highscore.name);
    highscore.title = kl_text_surface_free(highscore.title);
    highscore.text = kl_text_surface_free(highscore.text);

    highscore.enter_name = kl_text_surface_new(font.vectroid, 600, 400, 150, 160);
    kl_text_surface_string_append(highscore.enter_name, "New highscore! Enter your name");
    highscore.name_buff[0] = '\0';
    highscore.name = kl_menu_textinput_new(100, 200, font.vectroid, highscore.name_buff, 32, 400);
    for (HIGHSCORE &entry : highscore_table) {
        entry.score = 0;
        entry.name[0] = '\0';
    }
    highscore.title = kl_text_surface_new(font.univox, 64, 800, 16, 16);
    kl_text_surface_string_append(highscore.title, "highscores");
    highscore.text = kl_text_surface_new(font.vectroid, 600, 800, 40, 150);

    KELVO_FILE *f = kl_file_open(HIGHSCORE_FILE, "rb");
    if (!f) {
        std::fprintf(stderr, "Warning: Unable to open highscore table\n");
        return 0;
    }
    char line[HIGHSCORE_LINE];
    for (int i = 0; i < HIGHSCORE_ENTRIES && !kl_file_eof(f); i++) {
        if (!highscore_read_line(f, line))
            break;
        highscore_parse_line(line, &highscore_table[i]);
    }
    kl_file_close(f);
    // A damaged line leaves an empty entry; the entries in use come first all the same.
    highscore_sort();
    return 1;
}

void highscore_save() {
    KELVO_FILE *f = kl_file_open(HIGHSCORE_FILE_NEW, "wb");
    if (!f) {
        std::fprintf(stderr, "Error: Unable to save highscore table\n");
        return;
    }
    bool written = true;
    for (int i = 0; i < HIGHSCORE_ENTRIES && highscore_table[i].score != 0; i++) {
        char line[HIGHSCORE_LINE];
        int n = std::snprintf(line, sizeof line, "%i %s\n", highscore_table[i].score, highscore_table[i].name);
        size_t len = static_cast<size_t>(n);
        if (n < 0 || len >= sizeof line || kl_file_write(line, len, f) != len)
            written = false;
    }
    if (kl_file_flush(f) != 0)
        written = false;
    kl_file_close(f);
    if (!written || kl_file_rename(HIGHSCORE_FILE_NEW, HIGHSCORE_FILE) != 0)
        std::fprintf(stderr, "Error: Unable to save highscore table\n");
}

int highscore_is_new(int highscore_nn) {
    return highscore_table[highscore_lowest()].score < highscore_nn ? 1 : 0;
}

void highscore_add(int highscore_nn, const char *name) {
    int low = highscore_lowest();
    if (highscore_table[low].score >= highscore_nn)
        return;
    highscore_table[low].score = highscore_nn;
    highscore_name_copy(highscore_table[low].name, name ? name : "");
    highscore_sort();
    highscore_save();
}

void highscore_render() {
    kl_text_surface_draw(highscore.title);
    kl_text_surface_reset(highscore.text);
    for (int i = 0; i < HIGHSCORE_ENTRIES && highscore_table[i].score != 0; i++) {
        char digits[HIGHSCORE_LINE];
        kl_text_surface_string_append(highscore.text, highscore_table[i].name);
        kl_text_surface_offset_next_set(highscore.text, 500);
        std::snprintf(digits, sizeof digits, "%.8i\n", highscore_table[i].score);
        kl_text_surface_string_append(highscore.text, digits);
    }
    kl_text_surface_draw(highscore.text);
}

void highscore_handle(KELVO_KEYS *keys, KELVO_MOUSE *) {
    if (keys->select || keys->start)
        gamestate(GAMESTATE_MENU);
}
