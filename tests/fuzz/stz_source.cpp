// Fuzz target: the string-table compiler's reading of sources (sections, key = value
// lines, escapes, continued lines) and its writing, with the compiler's own code. A table
// it writes must read back: each section is loaded alone and every entry looked up must
// give the value the source holds; anything else is a finding.
#include "compiler_support.h"
#include "kelvo.h"
#include "stringtable.h"
#include "stz_source.h"
#include "test_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

void readBack(const std::string &path, const std::vector<stzsource::Section> &sections) {
    STRINGTABLE *st = stringtableOpen(path.c_str());
    if (!st || st->sections != sections.size())
        std::abort();
    for (const stzsource::Section &s : sections) {
        if (stringtableLoadSection(st, s.name.c_str()) != 0)
            std::abort();
        for (const stzsource::Entry &e : s.entries)
            if (std::strcmp(stringtableGetEntry(st, e.key.c_str()), e.value.c_str()) != 0)
                std::abort();
        stringtableUnloadSection(st, s.name.c_str());
    }
    stringtableClose(st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        if (!kl_init_partial("fuzz-stz-source"))
            std::abort();
        return testsupport::tempDir() + "/output.stz";
    }();
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    try {
        std::vector<stzsource::Section> sections = stzsource::parse(in, "source.txt");
        testsupport::writeFile(path, stzsource::compile(sections));
        readBack(path, sections);
    } catch (const compiler::SourceError &) {
        // A refused source: what the compiler reports to its user.
    }
    return 0;
}
