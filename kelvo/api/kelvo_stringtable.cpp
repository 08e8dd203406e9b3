// kelvo_stringtable: the exported string-table functions; each forwards unchanged.
#include "stringtable.h"

// The handle is the STRINGTABLE pointer with its type erased, which is why the functions below can
// cast it straight back. Pass them nothing but a result of this call.
extern "C" void *kl_stringtable_open(const char *fname) {
    return stringtableOpen(fname);
}

extern "C" void *kl_stringtable_close(void *stringtable) {
    return stringtableClose(static_cast<STRINGTABLE *>(stringtable));
}

extern "C" int kl_stringtable_section_load(void *stringtable, const char *section) {
    return stringtableLoadSection(static_cast<STRINGTABLE *>(stringtable), section);
}

extern "C" int kl_stringtable_section_unload(void *stringtable, const char *section) {
    return stringtableUnloadSection(static_cast<STRINGTABLE *>(stringtable), section);
}

// Unlike the table itself, the section list crosses with its real type, and as const, so callers
// can read it but not edit it.
extern "C" const KELVO_STRINGTABLE_SEC_LIST *kl_stringtable_section_list(void *stringtable) {
    return stringtableSectionList(static_cast<STRINGTABLE *>(stringtable));
}

extern "C" const char *kl_stringtable_entry(void *stringtable, const char *entry) {
    return stringtableGetEntry(static_cast<STRINGTABLE *>(stringtable), entry);
}
