// data_files: the table of the game's data files and the check that finds the missing ones
// through the library's own search order, so a file in any place the loaders look counts.
#include "data_files.h"

#include "rididoda.h"

#include <cstring>

namespace {

// Every file the start-up and the first game read; the level's tileset is named by the level.
constexpr DATA_FILE data_files[] = {
    {"models.stz", DATA_ESSENTIAL}, {"level0.klmz", DATA_ESSENTIAL},   {"level0_tiles.png", DATA_ESSENTIAL},
    {"univox.ttf", DATA_ESSENTIAL}, {"vectroid.ttf", DATA_ESSENTIAL},  {"explosion.ogg", DATA_SOUND},
    {"jump.ogg", DATA_SOUND},       {"shoot.ogg", DATA_SOUND},         {"enemy_kill.ogg", DATA_SOUND},
    {"powerup.ogg", DATA_SOUND},    {"powerup_small.ogg", DATA_SOUND}, {"music.mod", DATA_SOUND},
};
static_assert(sizeof data_files / sizeof data_files[0] <= DATA_FILES_MAX);

}  // namespace

bool data_file_found(const char *name) {
    KELVO_FILE *f = kl_file_open(name, "rb");
    kl_file_close(f);
    return f != nullptr;
}

DATA_MISSING data_files_missing(DATA_NEED need) {
    DATA_MISSING missing{};
    for (const DATA_FILE &f : data_files)
        if (f.need == need && !data_file_found(f.name))
            missing.name[missing.count++] = f.name;
    return missing;
}

void data_missing_list(const DATA_MISSING &missing, char *out, int bytes) {
    if (bytes <= 0)
        return;
    out[0] = '\0';
    for (int i = 0; i < missing.count; i++) {
        const size_t used = std::strlen(out);
        std::snprintf(out + used, static_cast<size_t>(bytes) - used, "%s%s", i ? ", " : "", missing.name[i]);
    }
}

void data_sounds_missing_say(const DATA_MISSING &sounds, FILE *err) {
    if (sounds.count == 0)
        return;
    char list[512];
    data_missing_list(sounds, list, sizeof list);
    std::fprintf(err, "quorvane: sound files missing, playing without them: %s\n", list);
}
