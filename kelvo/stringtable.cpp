// stringtable: owns each open table's section records, the open file handle and, per
// loaded section, its inflated string data and entry array. Every count and offset read
// from the file is checked against the file's size and the inflated data before use, so a
// damaged table fails to open or to load instead of reading or allocating beyond it.
#include "stringtable.h"

#include "filesystem.h"
#include "readers.h"
#include "util.h"

#include <cstdlib>
#include <cstring>

namespace {

bool readExact(void *buffer, size_t bytes, FILESYSTEM_FILE *fp) {
    return fsFileRead(buffer, bytes, fp) == bytes;
}

// Reads one section header and skips its data; false when the file ends before either.
bool readSectionHeader(STRINGTABLE_SECTION *s, FILESYSTEM_FILE *fp) {
    if (!readExact(&s->sec, sizeof(s->sec), fp))
        return false;
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(&s->sec), 4);
    if (!std::memchr(s->sec.name, 0, sizeof(s->sec.name)))
        return false;
    long long pos = fsFileTell(fp);
    if (pos < 0 || pos > 0xffffffffLL)
        return false;
    s->file_pos = static_cast<unsigned int>(pos);
    s->string = nullptr;
    s->strings = 0;
    s->string_data = nullptr;
    s->name_comp = utilStringSum(s->sec.name);
    long long skip = static_cast<long long>(s->sec.zlen) + s->sec.stringz;
    return pos + skip <= fp->size && fsFileSeek(fp, skip, 1) == 0;
}

STRINGTABLE *openFailed(STRINGTABLE *st) {
    std::free(st->section);
    std::free(st->sec_list.name);
    fsFileClose(st->fp);
    std::free(st);
    return nullptr;
}

// Offset of the last NUL in the string data, or -1: every string starting at or before it
// is terminated inside the data.
long long lastTerminator(const char *data, size_t len) {
    for (size_t i = len; i > 0; i--)
        if (data[i - 1] == 0)
            return static_cast<long long>(i - 1);
    return -1;
}

// Every size a section claims, checked before anything is allocated for it: within the
// caps, both compressed blocks inside the `room` bytes the file holds after the header,
// and each inflated size one its compressed block could reach.
bool sectionSizesFit(const STRINGTABLE_FILE_SECTION &sec, unsigned long long table_len, long long room) {
    if (sec.len > STRINGTABLE_BLOCK_MAX || table_len > STRINGTABLE_BLOCK_MAX || sec.zlen > STRINGTABLE_ZBLOCK_MAX ||
        sec.stringz > STRINGTABLE_ZBLOCK_MAX)
        return false;
    if (static_cast<long long>(sec.zlen) + sec.stringz > room)
        return false;
    return utilInflatePlausible(sec.zlen, sec.len) && utilInflatePlausible(sec.stringz, table_len);
}

}  // namespace

STRINGTABLE *stringtableOpen(const char *fname) {
    if (!fname)
        return nullptr;
    STRINGTABLE *st = static_cast<STRINGTABLE *>(std::malloc(sizeof(STRINGTABLE)));
    if (!st)
        return nullptr;
    st->section = nullptr;
    st->sec_list.name = nullptr;
    st->sec_list.names = 0;
    st->sections = 0;
    st->fp = fsFileOpen(fname, "rb");
    if (!st->fp) {
        std::free(st);
        return nullptr;
    }
    STRINGTABLE_FILE_MAIN head;
    if (!readExact(&head, sizeof(head), st->fp))
        return openFailed(st);
    utilBlockToHostEndian(reinterpret_cast<unsigned int *>(&head), 2);
    if (head.magic != STRINGTABLE_MAGIC)
        return openFailed(st);
    // Every section takes at least its header in the file.
    long long room = st->fp->size - static_cast<long long>(sizeof(head));
    if (static_cast<long long>(head.sections) * static_cast<long long>(sizeof(STRINGTABLE_FILE_SECTION)) > room)
        return openFailed(st);
    size_t count = head.sections ? head.sections : 1;
    st->section = static_cast<STRINGTABLE_SECTION *>(std::malloc(count * sizeof(STRINGTABLE_SECTION)));
    st->sec_list.name = static_cast<const char **>(std::malloc(count * sizeof(const char *)));
    if (!st->section || !st->sec_list.name)
        return openFailed(st);
    for (unsigned int i = 0; i < head.sections; i++) {
        if (!readSectionHeader(&st->section[i], st->fp))
            return openFailed(st);
        st->sec_list.name[i] = st->section[i].sec.name;
    }
    st->sections = head.sections;
    st->sec_list.names = head.sections;
    return st;
}

int stringtableFindSection(STRINGTABLE *st, const char *section) {
    if (!st || !section)
        return -1;
    unsigned int sum = utilStringSum(section);
    for (unsigned int i = 0; i < st->sections; i++)
        if (st->section[i].name_comp == sum && std::strcmp(st->section[i].sec.name, section) == 0)
            return static_cast<int>(i);
    return -1;
}

int stringtableLoadSection(STRINGTABLE *st, const char *section) {
    int index = stringtableFindSection(st, section);
    if (index < 0)
        return -1;
    STRINGTABLE_SECTION *s = &st->section[index];
    if (s->string_data)
        return 0;
    const STRINGTABLE_FILE_SECTION &sec = s->sec;
    unsigned long long table_len = static_cast<unsigned long long>(sec.strings) * sizeof(STRINGTABLE_FILE_ENTRY);
    if (!sectionSizesFit(sec, table_len, st->fp->size - s->file_pos))
        return -1;
    if (fsFileSeek(st->fp, s->file_pos, 0) != 0)
        return -1;

    auto zdata = ownedBlock<char>(sec.zlen);
    auto data = ownedBlock<char>(sec.len);
    auto ztable = ownedBlock<char>(sec.stringz);
    auto table = ownedBlock<unsigned int>(table_len);
    auto entries = ownedBlock<STRINGTABLE_ENTRY>(sec.strings * sizeof(STRINGTABLE_ENTRY));
    if (!zdata || !data || !ztable || !table || !entries)
        return -1;
    if (!readExact(zdata.get(), sec.zlen, st->fp) || !readExact(ztable.get(), sec.stringz, st->fp))
        return -1;
    if (utilInflateExact(zdata.get(), sec.zlen, data.get(), sec.len) != 0 ||
        utilInflateExact(ztable.get(), sec.stringz, table.get(), table_len) != 0)
        return -1;
    zdata.reset();
    ztable.reset();

    utilBlockToHostEndian(table.get(), static_cast<int>(sec.strings * 3));
    long long last = lastTerminator(data.get(), sec.len);
    for (unsigned int i = 0; i < sec.strings; i++) {
        unsigned int pos = table.get()[i * 3 + 1];
        unsigned int val = table.get()[i * 3 + 2];
        if (static_cast<long long>(pos) > last || static_cast<long long>(val) > last)
            return -1;
        STRINGTABLE_ENTRY &e = entries.get()[i];
        e.name = data.get() + pos;
        e.value = data.get() + val;
        e.key = utilStringSum(e.name);
    }
    s->string = entries.release();
    s->string_data = data.release();
    s->strings = sec.strings;
    return 0;
}

int stringtableUnloadSection(STRINGTABLE *st, const char *section) {
    int index = stringtableFindSection(st, section);
    if (index < 0)
        return -1;
    STRINGTABLE_SECTION *s = &st->section[index];
    std::free(s->string);
    std::free(s->string_data);
    s->string = nullptr;
    s->string_data = nullptr;
    s->strings = 0;
    return 0;
}

const char *stringtableGetEntry(STRINGTABLE *st, const char *key) {
    if (!st)
        return key;
    if (!key)
        return "(NULL)";
    unsigned int sum = utilStringSum(key);
    for (unsigned int i = 0; i < st->sections; i++) {
        const STRINGTABLE_SECTION &s = st->section[i];
        for (unsigned int j = 0; j < s.strings; j++)
            if (s.string[j].key == sum && std::strcmp(s.string[j].name, key) == 0)
                return s.string[j].value;
    }
    return key;
}

const STRINGTABLE_SEC_LIST *stringtableSectionList(STRINGTABLE *st) {
    return st ? &st->sec_list : nullptr;
}

STRINGTABLE *stringtableClose(STRINGTABLE *st) {
    if (!st)
        return nullptr;
    for (unsigned int i = 0; i < st->sections; i++) {
        std::free(st->section[i].string);
        std::free(st->section[i].string_data);
    }
    std::free(st->section);
    std::free(st->sec_list.name);
    fsFileClose(st->fp);
    std::free(st);
    return nullptr;
}
