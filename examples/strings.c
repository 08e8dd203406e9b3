/* strings: a string table. strings.stz, compiled at build time by stzc from strings.txt,
 * holds one section per language; the example loads one, looks two keys up and prints them.
 * It needs no window: kl_init_partial starts the file layer alone. Run as "strings N LANG"
 * (the frame count is ignored); LANG is "en" or "de". */
#include <rididoda.h>
#include <stdio.h>

int main(int argc, char **argv) {
    const char *lang = argc > 2 ? argv[2] : "en";
    const KELVO_STRINGTABLE_SEC_LIST *sections;
    void *table;
    unsigned int i;

    if (!kl_init_partial("rididoda-examples"))
        return 1;
    table = kl_stringtable_open("strings.stz");
    if (!table || kl_stringtable_section_load(table, lang) != 0) {
        fprintf(stderr, "strings: no strings.stz or no section %s in it\n", lang);
        return 1;
    }
    sections = kl_stringtable_section_list(table);
    printf("strings: sections");
    for (i = 0; i < sections->names; i++)
        printf(" %s", sections->name[i]);
    printf("\n");
    /* The values live in the table until their section is unloaded; a missing key comes
     * back as itself, so a forgotten translation shows its key instead of nothing. */
    printf("strings: %s greeting = %s\n", lang, kl_stringtable_entry(table, "greeting"));
    printf("strings: %s missing = %s\n", lang, kl_stringtable_entry(table, "missing"));
    fflush(stdout);
    table = kl_stringtable_close(table);
    kl_quit();
    return 0;
}
