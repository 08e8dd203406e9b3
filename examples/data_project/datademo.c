/* datademo: mounts the image its project built (data.img, or the path given) and reads its
 * string table and map back. No window is needed: the file layer and string tables work
 * after kl_init_partial. */
#include <rididoda.h>
#include <stdio.h>

int main(int argc, char **argv) {
    const char *image = argc > 1 ? argv[1] : "data.img";
    void *texts;
    KELVO_FILE *map;
    long long map_bytes;

    if (!kl_init_partial("rididoda-datademo"))
        return 1;
    if (kl_fs_mount(image) != 0) {
        fprintf(stderr, "datademo: cannot mount %s\n", image);
        return 1;
    }
    texts = kl_stringtable_open("texts.stz");
    if (!texts || kl_stringtable_section_load(texts, "en") != 0) {
        fprintf(stderr, "datademo: no string table in %s\n", image);
        return 1;
    }
    printf("%s\n", kl_stringtable_entry(texts, "greeting"));
    texts = kl_stringtable_close(texts);

    map = kl_file_open("level.klmz", "rb");
    if (!map) {
        fprintf(stderr, "datademo: no map in %s\n", image);
        return 1;
    }
    kl_file_seek(map, 0, SEEK_END);
    map_bytes = kl_file_tell(map);
    map = kl_file_close(map);
    printf("level.klmz: %lld bytes\n", map_bytes);
    printf("datademo ok\n");
    return 0;
}
