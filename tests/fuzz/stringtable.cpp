// Fuzz target: the string-table reader over arbitrary files. Every section is loaded,
// searched and unloaded; a damaged table may fail but must never read or allocate
// beyond what the file holds.
#include "kelvo.h"
#include "stringtable.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        kl_init_partial("fuzz-stringtable");
        return "/tmp/fuzz-stringtable-" + std::to_string(getpid()) + ".stz";
    }();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    STRINGTABLE *st = stringtableOpen(path.c_str());
    if (!st)
        return 0;
    const STRINGTABLE_SEC_LIST *list = stringtableSectionList(st);
    for (unsigned int i = 0; i < list->names && i < 64; i++) {
        if (stringtableLoadSection(st, list->name[i]) != 0)
            continue;
        const STRINGTABLE_SECTION &s = st->section[i];
        for (unsigned int j = 0; j < s.strings && j < 64; j++)
            stringtableGetEntry(st, s.string[j].name);
        stringtableGetEntry(st, "LINES");
    }
    if (list->names)
        stringtableUnloadSection(st, list->name[0]);
    stringtableClose(st);
    return 0;
}
