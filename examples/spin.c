/* spin: the smallest rididoda program. It opens a window, writes a line of text and turns
 * a triangle of lines about the window's centre, one step per frame. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

#define SIDES 3

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    void *font, *text;
    KELVO_LINE *shape;
    int frame, i;

    /* The data directory is <exe dir>/data: the font is found there by its name. */
    if (!kl_init_custom("spin", 640, 480, 0, "rididoda-examples", NULL))
        return 1;
    font = kl_font_load("vectroid.ttf", 24, 512, 512);
    text = kl_text_surface_new(font, 64, 600, 20, 20);
    kl_text_surface_string_append(text, "Hello from rididoda");
    shape = kl_render_line_new(SIDES, 2);
    if (!font || !text || !shape) {
        fprintf(stderr, "spin: could not load the font or make the buffers\n");
        return 1;
    }
    kl_render_clearcolor_set(10, 10, 30);
    kl_render_blend_enable();

    for (frame = 0; limit < 0 || frame < limit; frame++) {
        int turn = frame * 20 % 3600; /* tenths of a degree */
        kl_render_begin();
        for (i = 0; i < SIDES; i++) {
            int a = turn + i * 3600 / SIDES, b = turn + (i + 1) * 3600 / SIDES;
            /* kl_util_sin gives 16.16 fixed point; the cosine is the sine 90 degrees on. */
            int x1 = 320 + ((kl_util_sin(a + 900) * 150) >> 16), y1 = 240 + ((kl_util_sin(a) * 150) >> 16);
            int x2 = 320 + ((kl_util_sin(b + 900) * 150) >> 16), y2 = 240 + ((kl_util_sin(b) * 150) >> 16);
            kl_render_line_move(shape, (unsigned int)i, x1, y1, x2, y2);
        }
        kl_render_tint(80, 230, 255, 255);
        kl_render_line_draw(shape, -1);
        kl_render_tint(255, 255, 255, 255);
        kl_text_surface_draw(text);
        kl_render_end();
        kl_loop();
    }
    kl_render_line_free(shape);
    kl_text_surface_free(text);
    printf("spin: %d frames\n", frame);
    fflush(stdout);
    kl_quit();
    return 0;
}
