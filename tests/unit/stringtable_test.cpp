// String tables: what stzc writes the reader reads back (sections, entries, lookups,
// loading and unloading), and damaged tables built here byte by byte fail to open or to
// load without touching memory outside what they hold. stzc's errors name file and line.
#include "alloc_count.h"
#include "compiler_support.h"
#include "kelvo.h"
#include "process.h"
#include "stringtable.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using compiler::deflate;
using compiler::putWord;
using testsupport::buildDir;
using testsupport::readFile;
using testsupport::tempDir;
using testsupport::writeFile;

// One section as it lies in the file, with every field open to damage.
struct RawSection {
    // Written into a fixed field of 32 bytes: rawTable pads a shorter name and cuts a longer one.
    std::string name;
    std::string data;               // the string data, inflated
    std::vector<uint32_t> entries;  // sum, pos, val per entry
    // UINT32_MAX marks "work it out", so a test cannot claim that exact number here or in len. The
    // largest false claim is 0xfffffffe.
    uint32_t strings = UINT32_MAX;  // defaults: entries / 3
    uint32_t len = UINT32_MAX;      // defaults: data size
    std::string zdata, ztable;      // defaults: deflated data and table
    // Pads the name field with 'x' instead of zeros, so its 32 bytes hold no terminator.
    bool name_unterminated = false;
};

// Lays out magic and section count (8 bytes), then for each section a 48-byte header of four words
// and a 32-byte name, followed by the two deflated streams. Tests that cut or patch the result
// rely on these offsets. The sections come by value because missing streams are filled in on the
// copies.
std::string rawTable(std::vector<RawSection> sections, uint32_t count = UINT32_MAX) {
    std::string out;
    // The explicit length keeps the last byte: built from the bare literal, the string would stop
    // at the zero and hold three bytes.
    out += std::string("\x34\x11\xBF\x00", 4);
    // A count passed by the caller is written as it is, even when it disagrees with the sections
    // that follow.
    putWord(out, count == UINT32_MAX ? static_cast<uint32_t>(sections.size()) : count);
    for (RawSection &s : sections) {
        std::string table;
        for (uint32_t w : s.entries)
            putWord(table, w);
        // A stream set by the test is kept as it is, so it need not match data or even be a valid
        // stream. An empty one counts as not set.
        if (s.zdata.empty())
            s.zdata = deflate(s.data);
        if (s.ztable.empty())
            s.ztable = deflate(table);
        // The order of the words is entry count, deflated data size, inflated data size, deflated
        // table size. The two deflated sizes come from the streams really written, so a false one
        // has to be patched into the finished bytes.
        putWord(out, s.strings == UINT32_MAX ? static_cast<uint32_t>(s.entries.size() / 3) : s.strings);
        putWord(out, static_cast<uint32_t>(s.zdata.size()));
        putWord(out, s.len == UINT32_MAX ? static_cast<uint32_t>(s.data.size()) : s.len);
        putWord(out, static_cast<uint32_t>(s.ztable.size()));
        std::string name = s.name;
        name.resize(32, s.name_unterminated ? 'x' : '\0');
        out += name + s.zdata + s.ztable;
    }
    return out;
}

// A section of key/value pairs laid out the way a writer would.
RawSection section(const std::string &name, const std::vector<std::pair<std::string, std::string>> &kv) {
    RawSection s;
    s.name = name;
    for (const auto &[k, v] : kv) {
        // Both offsets are taken just before their string is appended. For {"key", "value"},
        // {"k2", "v2"} the data is 16 bytes long, the keys start at 0 and 10, and the values at 4
        // and 13.
        uint32_t pos = static_cast<uint32_t>(s.data.size());
        s.data += k + '\0';
        uint32_t val = static_cast<uint32_t>(s.data.size());
        s.data += v + '\0';
        // The sum is left at 0 for every entry, and the tests still expect these keys to be found,
        // so lookups must not depend on the stored sum.
        s.entries.insert(s.entries.end(), {0, pos, val});
    }
    return s;
}

class StringTable : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the bodies use the library
    // without checking it again.
    void SetUp() override { ASSERT_NE(kl_init_partial("st-test"), nullptr); }

    std::string put(const std::string &name, const std::string &bytes) {
        std::string path = tempDir() + "/" + name;
        writeFile(path, bytes);
        return path;
    }

    // Runs stzc on `source`; returns its exit status, what it printed in *err.
    int stzc(const std::string &source, const std::string &out, std::string *err = nullptr) {
        // The source is stored as src.txt each time, the name CompilerRejectsMalformedSources
        // looks for in the error messages.
        std::string src = put("src.txt", source);
        testsupport::RunResult r = testsupport::run({buildDir() + "/tools/stzc", src, out}, true);
        if (err)
            *err = r.output;
        return r.status;
    }

    // Returns the path of the table, which has one fixed name, so a second call in the same test
    // replaces the first table. EXPECT is used because ASSERT does not compile in a function that
    // returns a value.
    std::string compiled(const std::string &source) {
        std::string out = tempDir() + "/table.stz";
        std::string err;
        EXPECT_EQ(stzc(source, out, &err), 0) << err;
        return out;
    }
};

// A raw string, so the backslashes reach stzc untouched. The keys ab and ba have the same byte sum
// (97 + 98 = 195), k stands in two sections, and \s keeps blanks at the edges of a value where
// plain ones are trimmed.
const char *const SOURCE = R"(# models and friends
[alpha]
k = from alpha
ab = first
ba = second
spaced =   \spadded\s  
multi = line one\nline two
[empty]
[gamma]
k = from gamma
long = 1 2 \
       3 4
eq\=key = a = b
)";

TEST_F(StringTable, CompiledTableReadsBack) {
    std::string path = compiled(SOURCE);
    EXPECT_EQ(readFile(path).substr(0, 4), std::string("\x34\x11\xBF\x00", 4));
    void *st = kl_stringtable_open(path.c_str());
    ASSERT_NE(st, nullptr);

    // The list is complete before any section is loaded; it follows the order of the file and
    // includes the section without entries.
    const KELVO_STRINGTABLE_SEC_LIST *list = kl_stringtable_section_list(st);
    ASSERT_EQ(list->names, 3u);
    EXPECT_STREQ(list->name[0], "alpha");
    EXPECT_STREQ(list->name[1], "empty");
    EXPECT_STREQ(list->name[2], "gamma");

    // Kept in a variable because the EXPECT_EQ checks on it compare addresses: a failed lookup
    // must return the caller's own pointer, not a copy of the text.
    const char *key = "ab";
    EXPECT_EQ(kl_stringtable_entry(st, key), key) << "before loading, the key itself";
    ASSERT_EQ(kl_stringtable_section_load(st, "alpha"), 0);
    const char *ab = kl_stringtable_entry(st, key);
    EXPECT_STREQ(ab, "first");
    EXPECT_STREQ(kl_stringtable_entry(st, "ba"), "second") << "same byte sum, told apart";
    EXPECT_STREQ(kl_stringtable_entry(st, "spaced"), " padded ");
    EXPECT_STREQ(kl_stringtable_entry(st, "multi"), "line one\nline two");
    EXPECT_EQ(kl_stringtable_section_load(st, "alpha"), 0);
    // Compares pointers, not text: loading a loaded section again must leave values already handed
    // out where they are.
    EXPECT_EQ(kl_stringtable_entry(st, key), ab) << "reloading keeps the same values";

    ASSERT_EQ(kl_stringtable_section_load(st, "empty"), 0);
    ASSERT_EQ(kl_stringtable_section_load(st, "gamma"), 0);
    // Both sections holding k are loaded at this point, so the answer depends on their order.
    // Unloading alpha below uncovers gamma's value.
    EXPECT_STREQ(kl_stringtable_entry(st, "k"), "from alpha") << "first section in the file wins";
    EXPECT_STREQ(kl_stringtable_entry(st, "long"), "1 2 3 4");
    EXPECT_STREQ(kl_stringtable_entry(st, "eq=key"), "a = b");
    EXPECT_EQ(kl_stringtable_section_unload(st, "alpha"), 0);
    EXPECT_STREQ(kl_stringtable_entry(st, "k"), "from gamma");
    EXPECT_EQ(kl_stringtable_entry(st, key), key) << "after unloading, the key again";
    EXPECT_EQ(kl_stringtable_section_unload(st, "alpha"), 0) << "unloading twice is allowed";

    // A null key gives the text "(NULL)" only with a table. Without one the key comes back
    // unchanged, so a null key then gives null.
    EXPECT_STREQ(kl_stringtable_entry(st, nullptr), "(NULL)");
    EXPECT_EQ(kl_stringtable_entry(nullptr, key), key);
    EXPECT_EQ(kl_stringtable_entry(nullptr, nullptr), nullptr);
    EXPECT_EQ(kl_stringtable_section_load(st, "nope"), -1);
    EXPECT_EQ(kl_stringtable_section_unload(st, "nope"), -1);
    EXPECT_EQ(kl_stringtable_section_load(nullptr, "alpha"), -1);
    EXPECT_EQ(kl_stringtable_section_list(nullptr), nullptr);
    EXPECT_EQ(kl_stringtable_close(st), nullptr);
    EXPECT_EQ(kl_stringtable_close(nullptr), nullptr);
}

TEST_F(StringTable, FoundThroughTheSearchOrder) {
    std::string path = compiled("[s]\nname = value\n");
    // The table is copied below the write directory and then opened by its relative name, so the
    // open has to search that directory.
    std::string copy = std::string(kelvo->fs.write_dir) + "/sub/t.stz";
    writeFile(copy, readFile(path));
    void *st = kl_stringtable_open("sub/t.stz");
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(kl_stringtable_section_load(st, "s"), 0);
    EXPECT_STREQ(kl_stringtable_entry(st, "name"), "value");
    kl_stringtable_close(st);
    EXPECT_EQ(kl_stringtable_open("no/such.stz"), nullptr);
}

TEST_F(StringTable, HandBuiltTableRules) {
    // Duplicate sections and keys can only come from other writers: the first wins.
    RawSection a = section("dup", {{"x", "1"}, {"x", "2"}});
    RawSection b = section("dup", {{"y", "3"}});
    // No entries and no data: both stated counts are 0, while both streams are still valid
    // deflated streams of nothing.
    RawSection empty;
    empty.name = "none";
    empty.data = "";
    void *st = kl_stringtable_open(put("h.stz", rawTable({a, b, empty})).c_str());
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(kl_stringtable_section_load(st, "dup"), 0);
    EXPECT_STREQ(kl_stringtable_entry(st, "x"), "1");
    EXPECT_STREQ(kl_stringtable_entry(st, "y"), "y") << "the second [dup] is never loaded by name";
    EXPECT_EQ(kl_stringtable_section_load(st, "none"), 0);
    // A section with nothing in it must still count as loaded, and loading it again must not be
    // taken for a failure.
    EXPECT_EQ(kl_stringtable_section_load(st, "none"), 0);
    EXPECT_EQ(kl_stringtable_section_unload(st, "none"), 0);
    kl_stringtable_close(st);
}

TEST_F(StringTable, DamagedHeadersFailToOpen) {
    // The undamaged table from which most of the cases are made. It is opened first, below, so
    // that a refusal of the others can be put down to their damage.
    std::string good = rawTable({section("s", {{"a", "b"}})});
    std::string swapped = good;
    std::memcpy(swapped.data(), "\x00\xBF\x11\x34", 4);
    // The lambda is called on the spot, because the flag has to be set on the section before
    // rawTable lays it out.
    std::string unterminated = rawTable({[] {
        RawSection s = section("s", {{"a", "b"}});
        s.name_unterminated = true;
        return s;
    }()});
    RawSection huge = section("s", {{"a", "b"}});
    huge.zdata = deflate(huge.data);
    std::string beyond = rawTable({huge});
    // Index 12 lies past the magic, the section count and the entry count, on the top byte of the
    // deflated data size. A small size thus becomes at least 0x7f000000, almost 2 GiB.
    beyond[8 + 4] = '\x7f';  // zlen now points far past the end of the file
    // The false count of 0x10000000 sections, at 48 header bytes each, needs 0x300000000 bytes.
    // That product is 0 when cut to 32 bits, so a size check done in 32 bits would let it pass.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"magic stored least significant byte first", swapped},
        {"empty file", ""},
        {"header cut short", good.substr(0, 6)},
        {"section header cut short", good.substr(0, 30)},
        {"section data cut short", good.substr(0, good.size() - 1)},
        {"more sections than the file holds", rawTable({section("s", {{"a", "b"}})}, 0x10000000u)},
        {"section name without its terminator", unterminated},
        {"section data beyond the end", beyond},
    };
    void *st = kl_stringtable_open(put("good.stz", good).c_str());
    ASSERT_NE(st, nullptr);
    kl_stringtable_close(st);
    for (const Case &c : cases)
        EXPECT_EQ(kl_stringtable_open(put("bad.stz", c.bytes).c_str()), nullptr) << c.what;
}

TEST_F(StringTable, DamagedSectionsFailToLoad) {
    // Applies one change to a sound section of two entries before rawTable deflates it. Counts and
    // sizes the change leaves alone are worked out from the changed data, so dropping the last
    // terminator also lowers the stated size from 16 to 15, and only the terminator is wrong.
    auto with = [](auto change) {
        RawSection s = section("s", {{"key", "value"}, {"k2", "v2"}});
        change(s);
        return s;
    };
    // The entry words run sum, pos, val, so entries[1] is the first key's offset and entries[5]
    // the second value's. Setting the latter to the data size, 16, points one past the last byte.
    struct Case {
        const char *what;
        RawSection s;
    } cases[] = {
        {"string data that does not inflate", with([](RawSection &s) { s.zdata = std::string(12, '\x55'); })},
        {"entry table that does not inflate", with([](RawSection &s) { s.ztable = "x"; })},
        {"string data longer than stated", with([](RawSection &s) {
             s.len -= 0;
             s.len = static_cast<uint32_t>(s.data.size() - 1);
         })},
        {"string data shorter than stated",
         with([](RawSection &s) { s.len = static_cast<uint32_t>(s.data.size() + 1); })},
        {"more entries than the table holds", with([](RawSection &s) { s.strings = 3; })},
        {"key offset outside the data", with([](RawSection &s) { s.entries[1] = 1000; })},
        {"value offset outside the data",
         with([](RawSection &s) { s.entries[5] = static_cast<uint32_t>(s.data.size()); })},
        {"last string without its terminator", with([](RawSection &s) { s.data.pop_back(); })},
        {"a size no stream of this length can inflate to", with([](RawSection &s) { s.len = 0xfffffff0u; })},
        {"an entry count no table of this length can hold", with([](RawSection &s) { s.strings = 0x7ffffff0u; })},
    };
    for (Case &c : cases) {
        // The sound section comes first and shares the key "key" with the damaged one. The open
        // must succeed, since this damage shows only when the section is loaded.
        void *st = kl_stringtable_open(put("d.stz", rawTable({section("ok", {{"key", "fine"}}), c.s})).c_str());
        ASSERT_NE(st, nullptr) << c.what;
        EXPECT_EQ(kl_stringtable_section_load(st, "s"), -1) << c.what;
        // A failed load must not leave the section marked as loaded, or this second call would
        // return 0.
        EXPECT_EQ(kl_stringtable_section_load(st, "s"), -1) << c.what << " (again)";
        // Only the damaged section has k2, so getting the key back shows that none of its entries
        // were kept.
        EXPECT_STREQ(kl_stringtable_entry(st, "k2"), "k2") << c.what;
        EXPECT_EQ(kl_stringtable_section_load(st, "ok"), 0) << c.what;
        EXPECT_STREQ(kl_stringtable_entry(st, "key"), "fine") << c.what;
        kl_stringtable_close(st);
    }
}

// Bytes no compressor can shrink, so a block of them stays as long as it is.
std::string noise(size_t n) {
    std::string out(n, '\0');
    uint32_t x = 0x12345678u;
    for (char &c : out) {
        // The arithmetic wraps modulo 2^32, which is defined for unsigned types, and the fixed
        // start gives the same bytes on every run. The top byte is used because the low byte of
        // such a generator repeats after at most 256 steps, which deflate could shrink.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// A section at the cap loads; one past it, or claiming more than any section may hold, is
// refused before anything of the claimed size is allocated: the largest allocation the
// load makes stays below what the section claims.
TEST_F(StringTable, SectionSizesAreCappedBeforeAllocating) {
    // 16 MiB, or 16777216 bytes. It has to agree with the limit the loader applies, as the first
    // two cases sit on either side of it.
    const uint32_t cap = 16u << 20;
    RawSection at_cap = section("s", {{"key", "value"}});
    // The zeros go after the real strings, so the offsets stay valid and the data still ends in a
    // terminator. Size is then the only thing that sets the two cap cases apart.
    at_cap.data.resize(cap, '\0');
    RawSection past_cap = at_cap;
    past_cap.data.resize(cap + 1, '\0');
    // A stream of 4.2 MB may plausibly inflate to the 4 GiB a header can claim.
    RawSection huge = section("s", {{"key", "value"}});
    huge.len = 0xfffffffeu;
    // Deflate expands at most about 1032 to 1, and 4200000 * 1032 = 4334400000 is above the
    // claimed 4294967294. A check on that ratio alone would accept the claim, so the cap has to
    // refuse it.
    huge.zdata = deflate(noise(4200000));
    RawSection entries = section("s", {{"key", "value"}});
    entries.strings = 0x10000000u;  // 3 GiB of entry table
    // Here too the ratio allows the claim: 3200000 * 1032 = 3302400000 is above 0x10000000 * 12 =
    // 3221225472.
    entries.ztable = deflate(noise(3200000));
    struct Case {
        const char *what;
        RawSection s;
        int result;
        // Bytes the header claims, read only for the refused cases. The ull suffixes matter:
        // 0x10000000 * 12 does not fit an int.
        unsigned long long claimed;
    } cases[] = {
        {"string data at the cap", at_cap, 0, 0},
        {"string data one byte past the cap", past_cap, -1, cap + 1ull},
        {"string data of 4 GiB", huge, -1, 0xfffffffeull},
        {"entry table of 3 GiB", entries, -1, 0x10000000ull * 12},
    };
    for (Case &c : cases) {
        void *st = kl_stringtable_open(put("cap.stz", rawTable({c.s})).c_str());
        ASSERT_NE(st, nullptr) << c.what;
        // Reset for each case, or the largest allocation of an earlier one would be compared with
        // this claim.
        testsupport::alloc_largest = 0;
        // Counting covers the load alone. Building the table, opening it and gtest's own messages
        // allocate too, which is why the result is stored and checked after counting stops.
        testsupport::alloc_counting = true;
        int result = kl_stringtable_section_load(st, "s");
        testsupport::alloc_counting = false;
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_STREQ(kl_stringtable_entry(st, "key"), "value") << c.what;
        } else {
            EXPECT_LT(testsupport::alloc_largest.load(), c.claimed) << c.what;
        }
        kl_stringtable_close(st);
    }
}

TEST_F(StringTable, CompilerRejectsMalformedSources) {
    struct Case {
        const char *source;
        int line;
        const char *says;
    } cases[] = {
        {"k = v\n", 1, "before the first [section]"},
        {"[a]\n\n# c\nnot an entry\n", 4, "expected 'key = value'"},
        {"[a\n", 1, "closing ']'"},
        {"[]\n", 1, "empty section name"},
        {"[0123456789012345678901234567890123]\n", 1, "longer than 31"},
        {"[a]\n[a]\n", 2, "appears twice"},
        {"[a]\nk = 1\nk = 2\n", 3, "appears twice"},
        {"[a]\n = v\n", 2, "empty key"},
        {"[a]\nk = \\q\n", 2, "unknown escape"},
        {"[a]\nk = v \\\n", 2, "continued line at the end"},
    };
    for (const Case &c : cases) {
        std::string err;
        std::string out = tempDir() + "/bad.stz";
        // Every case writes to the same path, so a file left there earlier would spoil the check
        // that a failed run leaves no output.
        std::remove(out.c_str());
        EXPECT_EQ(stzc(c.source, out, &err), 1) << c.source;
        EXPECT_NE(err.find("src.txt:" + std::to_string(c.line) + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.source;
    }
    // Run directly, since the stzc helper passes a source and an output path.
    testsupport::RunResult help = testsupport::run({buildDir() + "/tools/stzc", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("key = value"), std::string::npos);
}

}  // namespace
