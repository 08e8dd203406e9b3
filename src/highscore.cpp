// highscore: owns the table of five entries and the highscore screen's surfaces and name
// input. The table is read once at start-up; each new entry is saved at once. Another copy
// of the game may save too, so a save takes the write dir's lock, reads the table on disk
// again, enters this game's unsaved entries into it and replaces the file whole (through the
// file layer: synced, then renamed). A table on disk that cannot be read is set aside as
// highscore.txt.damaged (or .damaged.1 and on, when earlier ones are there), never written over.
#include "highscore.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

HIGHSCORE_STORAGE highscore;
HIGHSCORE highscore_table[HIGHSCORE_ENTRIES];

namespace {

constexpr const char *HIGHSCORE_FILE = "highscore.txt";
constexpr const char *HIGHSCORE_FILE_DAMAGED = "highscore.txt.damaged";
constexpr const char *HIGHSCORE_LOCK = "highscore.lock";
constexpr int HIGHSCORE_DAMAGED_KEPT = 99;  // earlier damaged tables kept beside the first
constexpr size_t HIGHSCORE_LINE = 64;

// Entries this game added that are not on disk yet (a save failed, or is to come); a table of
// their own, so they keep their order.
HIGHSCORE highscore_unsaved[HIGHSCORE_ENTRIES];

enum HIGHSCORE_READ { HIGHSCORE_READ_OK, HIGHSCORE_READ_DAMAGED, HIGHSCORE_READ_NONE };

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

void highscore_clear(HIGHSCORE *table) {
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
        table[i].score = 0;
        table[i].name[0] = '\0';
    }
}

// The entry that a new score would replace: the lowest, the topmost among equals.
int highscore_lowest(const HIGHSCORE *table) {
    int low = 0;
    for (int i = 1; i < HIGHSCORE_ENTRIES; i++)
        if (table[i].score < table[low].score)
            low = i;
    return low;
}

// Stable: an entry moves up only past lower scores, so among equals the older stays above.
void highscore_sort(HIGHSCORE *table) {
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++)
        for (int j = i; j > 0 && table[j].score > table[j - 1].score; j--) {
            HIGHSCORE t = table[j];
            table[j] = table[j - 1];
            table[j - 1] = t;
        }
}

// Enters a score in its place when it beats the lowest; false when it does not.
bool highscore_enter(HIGHSCORE *table, int score, const char *name) {
    int low = highscore_lowest(table);
    if (table[low].score >= score)
        return false;
    table[low].score = score;
    highscore_name_copy(table[low].name, name);
    highscore_sort(table);
    return true;
}

// One line of the file; the rest of a line longer than the buffer is passed over, so it
// never turns into an entry of its own. The result is the bytes in `line`.
size_t highscore_read_line(KELVO_FILE *f, char *line) {
    size_t n = kl_file_gets(line, HIGHSCORE_LINE, f);
    if (n > 0 && line[n - 1] != '\n') {
        char rest[HIGHSCORE_LINE];
        size_t m;
        while ((m = kl_file_gets(rest, sizeof rest, f)) > 0 && rest[m - 1] != '\n') {
        }
    }
    return n;
}

bool highscore_blank(const char *bytes, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!std::isspace(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

// Reads a table file into `table` (cleared first). Damaged: something is written there, yet
// not one line gives an entry. A single line that does not parse only leaves its entry empty.
HIGHSCORE_READ highscore_read(KELVO_FILE *f, HIGHSCORE *table) {
    highscore_clear(table);
    bool parsed = false, blank = true;
    char line[HIGHSCORE_LINE];
    for (int i = 0; i < HIGHSCORE_ENTRIES && !kl_file_eof(f); i++) {
        size_t n = highscore_read_line(f, line);
        if (n == 0)
            break;
        blank = blank && highscore_blank(line, n);
        parsed = highscore_parse_line(line, &table[i]) || parsed;
    }
    // A damaged line leaves an empty entry; the entries in use come first all the same.
    highscore_sort(table);
    return parsed || blank ? HIGHSCORE_READ_OK : HIGHSCORE_READ_DAMAGED;
}

HIGHSCORE_READ highscore_read_file(HIGHSCORE *table) {
    KELVO_FILE *f = kl_file_open(HIGHSCORE_FILE, "rb");
    if (!f) {
        highscore_clear(table);
        return HIGHSCORE_READ_NONE;
    }
    HIGHSCORE_READ result = highscore_read(f, table);
    kl_file_close(f);
    return result;
}

// Whether the write dir holds something under the name, readable or not.
bool highscore_in_write_dir(const std::string &name) {
    unsigned int entries = 0;
    auto *list = static_cast<KELVO_DIR_LIST *>(kl_file_list("", 0x2, &entries));
    bool found = false;
    for (const KELVO_DIR_LIST *e = list; e && !found; e = e->next)
        found = e->writeable && name == e->fname;
    kl_file_list_free(list);
    return found;
}

// A name to set a damaged table aside under that holds no earlier one: highscore.txt.damaged,
// then .damaged.1 and on; empty when all are taken.
std::string highscore_damaged_name() {
    std::string name = HIGHSCORE_FILE_DAMAGED;
    for (int i = 1; i <= HIGHSCORE_DAMAGED_KEPT && highscore_in_write_dir(name); i++)
        name = std::string(HIGHSCORE_FILE_DAMAGED) + "." + std::to_string(i);
    return highscore_in_write_dir(name) ? std::string() : name;
}

// The table as saved now, into `table`. One on disk that cannot be read is moved aside
// first; false when that cannot be done, for then it must not be written over either.
bool highscore_read_saved(HIGHSCORE *table) {
    if (highscore_read_file(table) == HIGHSCORE_READ_OK || !highscore_in_write_dir(HIGHSCORE_FILE))
        return true;
    const std::string aside = highscore_damaged_name();
    if (aside.empty() || kl_file_rename(HIGHSCORE_FILE, aside.c_str()) != 0)
        return false;
    std::fprintf(stderr, "Warning: Damaged highscore table moved to %s\n", aside.c_str());
    return true;
}

bool highscore_write(const HIGHSCORE *table) {
    std::string text;
    for (int i = 0; i < HIGHSCORE_ENTRIES && table[i].score != 0; i++) {
        char line[HIGHSCORE_LINE];
        int n = std::snprintf(line, sizeof line, "%i %s\n", table[i].score, table[i].name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof line)
            return false;
        text.append(line, static_cast<size_t>(n));
    }
    return kl_file_replace(HIGHSCORE_FILE, text.data(), text.size()) == 0;
}

// Under the lock: what is on disk, with this game's unsaved entries entered in it.
bool highscore_save_merged(HIGHSCORE *merged) {
    if (!highscore_read_saved(merged))
        return false;
    for (int i = 0; i < HIGHSCORE_ENTRIES && highscore_unsaved[i].score != 0; i++)
        highscore_enter(merged, highscore_unsaved[i].score, highscore_unsaved[i].name);
    return highscore_write(merged);
}

}  // namespace

bool highscore_parse_line(const char *line, HIGHSCORE *entry) {
    const char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(p, &end, 0);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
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
    return true;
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
    highscore_clear(highscore_table);
    highscore_clear(highscore_unsaved);
    highscore.title = kl_text_surface_new(font.univox, 64, 800, 16, 16);
    kl_text_surface_string_append(highscore.title, "highscores");
    highscore.text = kl_text_surface_new(font.vectroid, 600, 800, 40, 150);

    if (highscore_read_file(highscore_table) == HIGHSCORE_READ_NONE) {
        std::fprintf(stderr, "Warning: Unable to open highscore table\n");
        return 0;
    }
    return 1;
}

void highscore_save() {
    int lock = kl_file_lock(HIGHSCORE_LOCK);
    HIGHSCORE merged[HIGHSCORE_ENTRIES];
    bool saved = lock >= 0 && highscore_save_merged(merged);
    kl_file_unlock(lock);
    if (!saved) {
        // The table in memory keeps the entries; the next save tries them again.
        std::fprintf(stderr, "Error: Unable to save highscore table\n");
        return;
    }
    std::memcpy(highscore_table, merged, sizeof merged);
    highscore_clear(highscore_unsaved);
}

int highscore_is_new(int highscore_nn) {
    return highscore_table[highscore_lowest(highscore_table)].score < highscore_nn ? 1 : 0;
}

void highscore_add(int highscore_nn, const char *name) {
    if (!name)
        name = "";
    if (!highscore_enter(highscore_table, highscore_nn, name))
        return;
    highscore_enter(highscore_unsaved, highscore_nn, name);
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
