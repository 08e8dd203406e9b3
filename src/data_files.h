// data_files: the data files the game reads and what it needs each for, which of them the
// search order finds nowhere at start-up, and the one line on standard error that names the
// missing sounds. Without a model table, level, tileset or font there is no game to show;
// without a sound or the music the game plays silently for what is missing.
#pragma once

#include <cstdio>

enum DATA_NEED {
    DATA_ESSENTIAL,  // the game cannot run without it
    DATA_SOUND,      // heard only: the game goes on without it
};

struct DATA_FILE {
    const char *name;
    DATA_NEED need;
};

constexpr int DATA_FILES_MAX = 16;

// The files of one need found nowhere, in the table's order; the names are the table's.
struct DATA_MISSING {
    const char *name[DATA_FILES_MAX];
    int count;
};

// True when the search order finds a file of that name that opens for reading.
bool data_file_found(const char *name);
DATA_MISSING data_files_missing(DATA_NEED need);

// The missing names joined by ", " into `out` (cut to fit); "" when none are missing.
void data_missing_list(const DATA_MISSING &missing, char *out, int bytes);

// Says on `err` once, in one line, which sounds are missing and that the game plays without
// them; nothing when none are.
void data_sounds_missing_say(const DATA_MISSING &sounds, FILE *err);
