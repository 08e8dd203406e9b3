// Fuzz target: the string-table reader over arbitrary files. Every section is loaded,
// searched and unloaded; a damaged table may fail but must never read or allocate
// beyond what the file holds. Each input is tried twice: as it is, and read as a table
// whose section blocks are stored uncompressed (their sizes in place of the compressed
// ones), deflated here, so the fuzzer reaches the checks behind the inflation.
#include "fuzz_blocks.h"
#include "kelvo.h"
#include "stringtable.h"
#include "test_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using fuzzblocks::deflate;
using fuzzblocks::getWord;
using fuzzblocks::setWord;
using fuzzblocks::take;

// The input read with uncompressed section blocks, turned into a real table file.
std::string deflateBlocks(const std::string &in) {
    if (in.size() < 8)
        return in;
    std::string out = in.substr(0, 8);
    size_t pos = 8;
    while (pos + 48 <= in.size()) {
        std::string head = in.substr(pos, 48);
        pos += 48;
        std::string data = deflate(take(in, pos, getWord(head, 4)));
        std::string table = deflate(take(in, pos, getWord(head, 12)));
        setWord(head, 4, static_cast<uint32_t>(data.size()));
        setWord(head, 12, static_cast<uint32_t>(table.size()));
        out += head + data + table;
    }
    return out;
}

void readTable(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    STRINGTABLE *st = stringtableOpen(path.c_str());
    if (!st)
        return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        kl_init_partial("fuzz-stringtable");
        return testsupport::tempDir() + "/input.stz";
    }();
    std::string bytes(reinterpret_cast<const char *>(data), size);
    readTable(path, bytes);
    readTable(path, deflateBlocks(bytes));
    return 0;
}
