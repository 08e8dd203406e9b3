// stringtable: read-only tables of key-value strings in named sections, each section a
// pair of zlib streams loaded and dropped on demand. Opening reads only the headers; the
// file stays open with the table so sections can be loaded later.
#pragma once

#include "rididoda.h"

struct KELVO_FILE;  // the file layer's FILESYSTEM_FILE
using FILESYSTEM_FILE = KELVO_FILE;

constexpr unsigned int STRINGTABLE_MAGIC = 0x3411BF00u;
constexpr unsigned int STRINGTABLE_NAME_LEN = 32;
// The most either block of a section (string data, entry table) may inflate to. Model
// tables need a few KiB; a larger claim is refused before anything is allocated for it.
constexpr unsigned int STRINGTABLE_BLOCK_MAX = 16u << 20;
// A compressed block: incompressible data comes out a little larger than it went in.
constexpr unsigned int STRINGTABLE_ZBLOCK_MAX = STRINGTABLE_BLOCK_MAX + (STRINGTABLE_BLOCK_MAX >> 3);

// The file's records, big-endian on disk.
struct STRINGTABLE_FILE_MAIN {
    unsigned int magic;
    unsigned int sections;
};

struct STRINGTABLE_FILE_SECTION {
    unsigned int strings;  // entries in the section
    unsigned int zlen;     // compressed string data
    unsigned int len;      // string data once inflated
    unsigned int stringz;  // compressed entry table
    char name[STRINGTABLE_NAME_LEN];
};

struct STRINGTABLE_FILE_ENTRY {
    unsigned int sum;  // not trusted: the reader sums the key itself
    unsigned int pos;  // key offset in the string data
    unsigned int val;  // value offset in the string data
};

static_assert(sizeof(STRINGTABLE_FILE_MAIN) == 8);
static_assert(sizeof(STRINGTABLE_FILE_SECTION) == 48);
static_assert(sizeof(STRINGTABLE_FILE_ENTRY) == 12);

typedef KELVO_STRINGTABLE_SEC_LIST STRINGTABLE_SEC_LIST;

struct STRINGTABLE_ENTRY {
    unsigned int key;  // byte sum of name
    const char *name;
    const char *value;
};

struct STRINGTABLE_SECTION {
    STRINGTABLE_FILE_SECTION sec;  // counts in host order
    unsigned int file_pos;         // the byte after the section header
    unsigned int name_comp;        // byte sum of sec.name
    STRINGTABLE_ENTRY *string;     // null while unloaded
    unsigned int strings;          // 0 while unloaded
    char *string_data;             // null while unloaded
};

struct STRINGTABLE {
    STRINGTABLE_SECTION *section;
    unsigned int sections;
    FILESYSTEM_FILE *fp;
    STRINGTABLE_SEC_LIST sec_list;
};

STRINGTABLE *stringtableOpen(const char *fname);
STRINGTABLE *stringtableClose(STRINGTABLE *st);
int stringtableLoadSection(STRINGTABLE *st, const char *section);
int stringtableUnloadSection(STRINGTABLE *st, const char *section);
int stringtableFindSection(STRINGTABLE *st, const char *section);
const char *stringtableGetEntry(STRINGTABLE *st, const char *key);
const STRINGTABLE_SEC_LIST *stringtableSectionList(STRINGTABLE *st);
