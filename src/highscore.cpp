// highscore: owns the table of five entries and the highscore screen's surfaces and name
// input. The table is read once at start-up; each new entry is saved at once, or while
// another program holds the lock in the frames after, never stopping the game to wait.
// Another copy of the game may save too, so a save takes the write dir's lock, reads the
// table on disk again, enters this game's unsaved entries into it and replaces the file
// whole (through the file layer: synced, then renamed). The write dir's table, when it holds
// one, is the only one read. A table on disk that cannot be read is set aside as
// highscore.txt.damaged (or .damaged.1 and on, when earlier ones are there), never written
// over. Start-up removes what killed saves left behind.
// The screen gives each name and score a text of its own, so a long name pushes its score
// right and a name too long for the window is shortened there (never in the table).
#include "highscore.h"

#include "title.h"

#include <algorithm>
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
constexpr unsigned int HIGHSCORE_LOCK_WAIT_MS = 2000;  // a save's wait for the lock, across frames
constexpr int HIGHSCORE_QUIT_WAIT_MS = 500;            // the last try as the game ends
constexpr int HIGHSCORE_TIDY_WAIT_MS = 100;            // start-up's: it must never stall

// The screen: rows from (40, 150), scores at column 500 unless a name reaches past it, and
// nothing past the right margin.
constexpr int TABLE_X = 40;
constexpr int TABLE_Y = 150;
constexpr int TABLE_SCORE_COLUMN = 500;
constexpr int TABLE_RIGHT = 792;
constexpr int NOTICE_X = 40;
constexpr int NOTICE_Y = 400;
constexpr const char *ENTRY_DEFAULT_NAME = "zibu.";
// The name field: the text input's place and width, and the box drawn around it, clear of
// the text's rows (and of the prompt's descenders above), with a cursor bar at the caret.
constexpr int ENTRY_X = 100, ENTRY_Y = 200, ENTRY_FIELD_W = 400;
constexpr int ENTRY_BOX_SIDE = 14, ENTRY_BOX_TOP = 3, ENTRY_BOX_BOTTOM = 11;
constexpr int ENTRY_BOX_LINE = 2, ENTRY_CURSOR_W = 2;
constexpr unsigned int ENTRY_FIELD_RECTS = 5;  // four sides and the cursor
constexpr const char *NAME_CUT_MARK = "...";

// The name the last accepted entry of this run stored; the next entry starts with it.
char entry_name_last[HIGHSCORE_NAME_LEN];
bool entry_finished = true;    // a finished entry enters its score once, however often asked
bool entry_cancelled = false;  // the next loop ends the entry as a cancel does

// A save waits for the lock across frames, so the game goes on drawing and reading keys
// while another program holds it; after HIGHSCORE_LOCK_WAIT_MS it fails as any save can.
struct SAVE_JOB {
    bool pending;
    unsigned int started;  // kl_time_get when the save began
};
SAVE_JOB save_job = {false, 0};

// Entries this game added that are not on disk yet (a save failed, or is to come); a table of
// their own, so they keep their order.
HIGHSCORE highscore_unsaved[HIGHSCORE_ENTRIES];

enum HIGHSCORE_READ { HIGHSCORE_READ_OK, HIGHSCORE_READ_DAMAGED, HIGHSCORE_READ_NONE };

bool highscore_is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A name as the table keeps it: blanks on either side dropped (the file's line ends with
// them, and the blank after the score parts it from the name), then at most 31 bytes, cut
// before a character that would not fit whole. A name reads back from the file as it was
// entered, blanks inside it and all.
void highscore_name_copy(char *dest, const char *src) {
    while (highscore_is_blank(*src))
        src++;
    size_t n = std::strlen(src);
    if (n > HIGHSCORE_NAME_LEN - 1) {
        n = HIGHSCORE_NAME_LEN - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            n--;
    }
    while (n > 0 && highscore_is_blank(src[n - 1]))
        n--;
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
        if (!highscore_is_blank(bytes[i]))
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

// Whether the working dir or the data dir holds something under the name.
bool highscore_elsewhere(const std::string &name) {
    auto *list = static_cast<KELVO_DIR_LIST *>(kl_file_list(".", 0x1, nullptr));
    bool found = false;
    for (const KELVO_DIR_LIST *e = list; e && !found; e = e->next)
        found = !e->writeable && name == e->fname;
    kl_file_list_free(list);
    return found;
}

// The table's file for reading. A table the write dir holds is the one read, or none: a copy
// in the working dir is only for a write dir without one, never a stand-in for a table there
// that cannot be read (a save would write the copy over it). The search order finds the
// write dir's first, so only with a copy elsewhere is it opened in an update mode, which
// opens the write dir's file and no other (a table there that may be read but not written
// then counts as one that cannot be read).
KELVO_FILE *highscore_open() {
    if (highscore_in_write_dir(HIGHSCORE_FILE) && highscore_elsewhere(HIGHSCORE_FILE))
        return kl_file_open(HIGHSCORE_FILE, "r+b");
    return kl_file_open(HIGHSCORE_FILE, "rb");
}

HIGHSCORE_READ highscore_read_file(HIGHSCORE *table) {
    KELVO_FILE *f = highscore_open();
    if (!f) {
        highscore_clear(table);
        return HIGHSCORE_READ_NONE;
    }
    HIGHSCORE_READ result = highscore_read(f, table);
    kl_file_close(f);
    return result;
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

// Under `lock` (-1: none was had), this game's unsaved entries saved; the table in memory is
// then the one on disk. A save that fails says so; the table keeps the entries, and the next
// save tries them again.
bool highscore_save_locked(int lock) {
    HIGHSCORE merged[HIGHSCORE_ENTRIES];
    bool saved = lock >= 0 && highscore_save_merged(merged);
    kl_file_unlock(lock);
    highscore.save_failed = saved ? 0 : 1;
    if (!saved) {
        std::fprintf(stderr, "Error: Unable to save highscore table\n");
        return false;
    }
    std::memcpy(highscore_table, merged, sizeof merged);
    highscore_clear(highscore_unsaved);
    return true;
}

// Leftovers of saves that were cut short (a killed game) are removed at start-up, under the
// lock, so none is taken from a save running now; while another game holds the lock they
// wait for a later start.
void highscore_tidy() {
    int lock = kl_file_lock_timeout(HIGHSCORE_LOCK, HIGHSCORE_TIDY_WAIT_MS);
    if (lock >= 0)
        kl_file_replace_tidy(HIGHSCORE_FILE);
    kl_file_unlock(lock);
}

// The last chance of entries not on disk yet when the game ends (a quit, or the window closed).
void highscore_at_exit() {
    if (highscore_unsaved[0].score != 0)
        highscore_save(HIGHSCORE_QUIT_WAIT_MS);
}

int highscore_row_advance() {
    int advance = kl_font_glyph_hs(font.vectroid);
    return advance > 0 ? advance : 32;
}

// `text` as it fits in `room` pixels: whole, or cut before a character and marked with
// "...". At most `size` - 1 bytes; `size` leaves room for the mark.
void highscore_text_fit(const char *text, int room, char *out, size_t size) {
    size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    if (kl_font_string_w(font.vectroid, out) <= room)
        return;
    const size_t mark = std::strlen(NAME_CUT_MARK);
    n = std::min(n, size - 1 - mark);
    for (;;) {
        // Back to the start of a character: continuation bytes are 10xxxxxx.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            n--;
        std::memcpy(out, text, n);
        std::memcpy(out + n, NAME_CUT_MARK, mark + 1);
        if (n == 0 || kl_font_string_w(font.vectroid, out) <= room)
            return;
        n--;
    }
}

// Row i of the table: the name, and the score at its column or one blank after the name.
void highscore_row_fill(int i) {
    const HIGHSCORE &entry = highscore_table[i];
    char digits[HIGHSCORE_LINE];
    std::snprintf(digits, sizeof digits, "%.8i", entry.score);
    const int space = kl_font_string_w(font.vectroid, " ");
    const int score_w = kl_font_string_w(font.vectroid, digits);
    char shown[HIGHSCORE_NAME_LEN + 4];
    highscore_text_fit(entry.name, TABLE_RIGHT - TABLE_X - space - score_w, shown, sizeof shown);
    const int column = std::max(TABLE_SCORE_COLUMN, kl_font_string_w(font.vectroid, shown) + space);
    kl_text_surface_reset(highscore.row_name[i]);
    kl_text_surface_string_append(highscore.row_name[i], shown);
    kl_text_surface_reset(highscore.row_score[i]);
    kl_text_surface_offset_next_set(highscore.row_score[i], column);
    kl_text_surface_string_append(highscore.row_score[i], digits);
}

void highscore_surfaces_free() {
    highscore.enter_name = kl_text_surface_free(highscore.enter_name);
    highscore.name = kl_menu_free(highscore.name);
    highscore.field = kl_render_rect_free(highscore.field);
    highscore.title = kl_text_surface_free(highscore.title);
    highscore.not_saved = kl_text_surface_free(highscore.not_saved);
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
        highscore.row_name[i] = kl_text_surface_free(highscore.row_name[i]);
        highscore.row_score[i] = kl_text_surface_free(highscore.row_score[i]);
    }
}

void highscore_surfaces_make() {
    // One line wide enough for the whole prompt: a narrower one wraps it onto the name field.
    highscore.enter_name = kl_text_surface_new(font.vectroid, 600, 650, 150, 160);
    kl_text_surface_string_append(highscore.enter_name, "New highscore! Enter your name");
    highscore.name =
        kl_menu_textinput_new(ENTRY_X, ENTRY_Y, font.vectroid, highscore.name_buff, HIGHSCORE_NAME_LEN, ENTRY_FIELD_W);
    highscore.field = kl_render_rect_new(ENTRY_FIELD_RECTS);
    highscore.title = kl_text_surface_new(font.univox, 64, 800, 16, 16);
    kl_text_surface_string_append(highscore.title, "highscores");
    title_register(highscore.title, "highscores", 16, 20, 24);
    highscore.not_saved = kl_text_surface_new(font.vectroid, 64, 800, NOTICE_X, NOTICE_Y);
    kl_text_surface_string_append(highscore.not_saved, "highscore not saved");
    for (int i = 0; i < HIGHSCORE_ENTRIES; i++) {
        int y = TABLE_Y + i * highscore_row_advance();
        highscore.row_name[i] = kl_text_surface_new(font.vectroid, 64, 800, TABLE_X, y);
        highscore.row_score[i] = kl_text_surface_new(font.vectroid, 64, 800, TABLE_X, y);
    }
}

// The name an entry that ended with `result` stores: typed, or after a cancel the one it
// started with; an empty one or one opening with a control code becomes the default. A name
// opening with a character beyond ASCII (é, ü) is kept as typed.
void highscore_entry_name(int result, char *name) {
    highscore_name_copy(name, result == -2 ? entry_name_last : highscore.name_buff);
    const auto first = static_cast<unsigned char>(name[0]);
    if (first < 32 || first == 127)
        std::memcpy(name, ENTRY_DEFAULT_NAME, std::strlen(ENTRY_DEFAULT_NAME) + 1);
}

// The byte where the code point `index` of a UTF-8 text starts (its end, past the last).
size_t highscore_utf8_offset(const char *text, int index) {
    size_t at = 0;
    for (int i = 0; i < index && text[at]; i++) {
        at++;
        while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            at++;
    }
    return at;
}

// Where the field's cursor stands, in window pixels: as the text input places it, two pixels
// past the visible text before it. -1 before the field's first frame or after a cancel.
int highscore_entry_cursor_x() {
    int top = 0;
    const int at = kl_menu_peek(highscore.name, &top);
    if (at < 0 || top < 0 || top > at)
        return -1;
    const size_t from = highscore_utf8_offset(highscore.name_buff, top);
    const size_t to = highscore_utf8_offset(highscore.name_buff, at);
    const std::string before(highscore.name_buff + from, to - from);
    return std::min(ENTRY_X + 2 + kl_font_string_w(font.vectroid, before.c_str()), ENTRY_X + ENTRY_FIELD_W);
}

}  // namespace

bool highscore_parse_line(const char *line, HIGHSCORE *entry) {
    const char *p = line;
    while (highscore_is_blank(*p))
        p++;
    // Decimal only: a hand-edited "010" is ten, and "0x10" is no score at all.
    char *end = nullptr;
    errno = 0;
    long long value = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    if (*end && !highscore_is_blank(*end))
        return false;
    entry->score = static_cast<int>(value);
    highscore_name_copy(entry->name, end);
    return true;
}

int highscore_init() {
    // Started again (the tests do), it gives back what the last start made.
    highscore_surfaces_free();
    highscore.name_buff[0] = '\0';
    entry_name_last[0] = '\0';
    entry_finished = true;
    entry_cancelled = false;
    highscore.save_failed = 0;
    highscore_surfaces_make();
    highscore_clear(highscore_table);
    highscore_clear(highscore_unsaved);
    save_job.pending = false;
    // Once per process, however often it starts.
    static const bool exit_save_registered = std::atexit(highscore_at_exit) == 0;
    (void)exit_save_registered;
    highscore_tidy();

    HIGHSCORE_READ read = highscore_read_file(highscore_table);
    if (read == HIGHSCORE_READ_OK)
        return 1;
    // No table at all is a first run. One that is there and cannot be read stays where it
    // is; the first save sets it aside.
    if (read == HIGHSCORE_READ_DAMAGED || highscore_in_write_dir(HIGHSCORE_FILE))
        std::fprintf(stderr, "Warning: Unable to open highscore table\n");
    return 0;
}

int highscore_save(int wait_ms) {
    save_job.pending = false;
    return highscore_save_locked(kl_file_lock_timeout(HIGHSCORE_LOCK, wait_ms)) ? 1 : 0;
}

void highscore_frame() {
    if (!save_job.pending)
        return;
    int lock = kl_file_lock_timeout(HIGHSCORE_LOCK, 0);
    if (lock < 0 && kl_time_get() - save_job.started < HIGHSCORE_LOCK_WAIT_MS)
        return;
    save_job.pending = false;
    highscore_save_locked(lock);
}

int highscore_save_pending() {
    return save_job.pending ? 1 : 0;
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
    save_job = {true, kl_time_get()};
    highscore_frame();
}

int highscore_texts(void **texts, int max) {
    int n = 0;
    auto add = [&](void *text) {
        if (n < max)
            texts[n++] = text;
    };
    add(highscore.title);
    for (int i = 0; i < HIGHSCORE_ENTRIES && highscore_table[i].score != 0; i++) {
        highscore_row_fill(i);
        add(highscore.row_name[i]);
        add(highscore.row_score[i]);
    }
    if (highscore.save_failed)
        add(highscore.not_saved);
    return n;
}

void highscore_render() {
    void *texts[2 * HIGHSCORE_ENTRIES + 2];
    int n = highscore_texts(texts, 2 * HIGHSCORE_ENTRIES + 2);
    for (int i = 0; i < n; i++)
        title_or_text_draw(texts[i]);
}

// Return or Escape goes back to the menu; the keys come from the raw stack, so the key map
// in force does not matter.
void highscore_handle(KELVO_KEYS *, KELVO_MOUSE *) {
    if (screen_press_first(screen_presses_take(), screen_key_leaves))
        gamestate(GAMESTATE_MENU);
}

void highscore_entry_begin() {
    highscore.name = kl_menu_free(highscore.name);
    std::memcpy(highscore.name_buff, entry_name_last, sizeof entry_name_last);
    highscore.name =
        kl_menu_textinput_new(ENTRY_X, ENTRY_Y, font.vectroid, highscore.name_buff, HIGHSCORE_NAME_LEN, ENTRY_FIELD_W);
    kl_menu_textinput_select_all(highscore.name);
    // The name takes the characters the keyboard's layout types, not the keys' own codes.
    kl_input_unicode(1);
    entry_finished = false;
    entry_cancelled = false;
}

void highscore_entry_field_draw() {
    if (entry_finished || !highscore.field)
        return;
    const int x1 = ENTRY_X - ENTRY_BOX_SIDE, x2 = ENTRY_X + ENTRY_FIELD_W + ENTRY_BOX_SIDE;
    const int height = std::max(kl_font_glyph_h(font.vectroid), 1);
    const int y1 = ENTRY_Y - ENTRY_BOX_TOP, y2 = ENTRY_Y + height + ENTRY_BOX_BOTTOM;
    KELVO_RECT *r = highscore.field;
    kl_render_rect_move(r, 0, x1, y1, x2, y1 + ENTRY_BOX_LINE);
    kl_render_rect_move(r, 1, x1, y2 - ENTRY_BOX_LINE, x2, y2);
    kl_render_rect_move(r, 2, x1, y1, x1 + ENTRY_BOX_LINE, y2);
    kl_render_rect_move(r, 3, x2 - ENTRY_BOX_LINE, y1, x2, y2);
    const int cursor = highscore_entry_cursor_x();
    int rects = 4;
    if (cursor >= 0) {
        kl_render_rect_move(r, 4, cursor, ENTRY_Y, cursor + ENTRY_CURSOR_W, ENTRY_Y + height);
        rects = 5;
    }
    kl_render_rect_draw(r, rects);
}

void highscore_entry_cancel() {
    entry_cancelled = !entry_finished;
}

int highscore_entry_loop(int new_score) {
    if (entry_finished)
        return 1;
    int result = entry_cancelled ? -2 : kl_menu_loop(highscore.name);
    entry_cancelled = false;
    if (result == -1)
        return 0;
    entry_finished = true;
    kl_input_unicode(0);
    char name[HIGHSCORE_NAME_LEN];
    highscore_entry_name(result, name);
    if (result != -2)
        std::memcpy(entry_name_last, name, sizeof name);
    highscore_add(new_score, name);
    return 1;
}
