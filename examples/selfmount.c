/* selfmount: a program that carries its data. The build appends a container image (font,
 * map, tileset, sound) to this executable with `klpack append`; at start-up the program
 * mounts its own file and loads everything from it, so it needs no data directory. A loose
 * file of the same name in the search order would still be found first. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    void *font, *text, *beep;
    KELVO_MAP *map;
    int frame;

    if (!kl_init_custom("selfmount", 640, 480, 0, "rididoda-examples", NULL))
        return 1;
    if (kl_fs_mount_self() != 0) {
        fprintf(stderr, "selfmount: no image appended to the executable\n");
        return 1;
    }
    font = kl_font_load("vectroid.ttf", 24, 512, 512);
    map = kl_map_load("example.klmz");
    beep = kl_sound_streamed_load("beep.ogg", 0, 2);
    text = kl_text_surface_new(font, 64, 600, 20, 20);
    if (!font || !map || !beep || !text) {
        fprintf(stderr, "selfmount: a member is missing from the appended image\n");
        return 1;
    }
    kl_text_surface_string_append(text, "Loaded from my own file");
    kl_sound_play(beep, 0, 128, 128, 0);
    kl_render_blend_enable();

    for (frame = 0; limit < 0 || frame < limit; frame++) {
        kl_render_begin();
        kl_render_tile_blit(map->layer[0].ts, 2, 20 + frame % 600, 80);
        kl_text_surface_draw(text);
        kl_render_end();
        kl_loop();
    }
    kl_text_surface_free(text);
    kl_map_unload(map);
    kl_sound_unload(beep);
    printf("selfmount: %d frames from the appended image\n", frame);
    fflush(stdout);
    kl_quit();
    return 0;
}
