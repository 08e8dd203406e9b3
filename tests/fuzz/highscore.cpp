// Fuzz target: the highscore file as the game reads it at start-up. Each input becomes
// highscore.txt in the write directory; the load must keep every name within its entry, and
// the table saved with a new entry must read back as it was saved.
#include "highscore.h"
#include "kelvo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// What the game's entry module provides to the highscore module.
KELVO_PLATFORM platform;
GAME_FONT font;
void gamestate(GAMESTATE) {}
GAMESTATE gamestate_current() {
    return GAMESTATE_MENU;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = kl_init_partial("quorvane-fuzz") != nullptr;
    if (!started)
        return 0;
    KELVO_FILE *f = kl_file_open("highscore.txt", "wb");
    if (!f)
        return 0;
    kl_file_write(data, size, f);
    kl_file_close(f);
    highscore_init();
    for (const HIGHSCORE &e : highscore_table)
        if (std::memchr(e.name, 0, sizeof e.name) == nullptr)
            std::abort();
    highscore_add(1, "fuzz");
    if (highscore.save_failed)
        return 0;
    // What a save wrote reads back as the same table, each name whole.
    HIGHSCORE saved[HIGHSCORE_ENTRIES];
    std::memcpy(saved, highscore_table, sizeof saved);
    highscore_init();
    for (int i = 0; i < HIGHSCORE_ENTRIES && saved[i].score != 0; i++)
        if (highscore_table[i].score != saved[i].score || std::strcmp(highscore_table[i].name, saved[i].name) != 0)
            std::abort();
    return 0;
}
