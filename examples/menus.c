/* menus: the menu toolkit. A text field asks for a name, a spin button for a volume and a
 * vertical menu for what to do next, one widget at a time: each waits for input while the
 * others are stopped, and an accept (Return or button b) moves on to the next. Button a
 * cancels. Run as "menus N NAME" it types NAME into the field itself, as an on-screen keyboard
 * would, and ends after N frames. */
#include <rididoda.h>
#include <stdio.h>
#include <string.h>

#include "frames.h"

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    const char *typed = argc > 2 ? argv[2] : NULL;
    char name[32] = ""; /* the text field edits this buffer in place */
    void *font, *field, *volume, *menu, *active;
    int frame, choice = -1;

    if (!kl_init_custom("menus", 640, 480, 0, "rididoda-examples", NULL))
        return 1;
    font = kl_font_load("vectroid.ttf", 24, 512, 512);
    field = kl_menu_textinput_new(40, 60, font, name, (int)sizeof name, 400);
    volume = kl_menu_spinbutton_new("Volume", 40, 140, font, 1, 0, 10);
    menu = kl_menu_vertical_new("Play\nHigh scores\nQuit", 40, 220, font, 300, 8, 0);
    if (!font || !field || !volume || !menu) {
        fprintf(stderr, "menus: %s\n", kl_error_get());
        return 1;
    }
    kl_render_blend_enable();
    kl_menu_selection_set(volume, 7);
    /* Every widget waits from its making: stop the ones not yet in use. */
    kl_menu_selection_stop(volume);
    kl_menu_selection_stop(menu);
    active = field;
    if (typed) {
        /* Keys handed to the field are taken one per frame, after its first. */
        size_t i;
        for (i = 0; i < strlen(typed); i++)
            kl_menu_textinput_type(field, (unsigned char)typed[i]);
        kl_menu_textinput_type(field, HOV_KEY_RETURN);
    }

    for (frame = 0; (limit < 0 || frame < limit) && choice < 0; frame++) {
        int f, v, m;
        kl_render_begin();
        /* One loop call per widget and frame: it reads the buttons if it waits, and draws. */
        f = kl_menu_loop(field);
        v = kl_menu_loop(volume);
        m = kl_menu_loop(menu);
        kl_render_end();
        kl_loop();

        if (active == field && f >= 0) {
            active = volume;
            kl_menu_selection_wait(volume);
        } else if (active == volume && v >= 0) {
            active = menu;
            kl_menu_selection_wait(menu);
        } else if (active == menu && m >= 0) {
            choice = m;
        } else if ((active == field && f == -2) || (active == volume && v == -2) || (active == menu && m == -2)) {
            break; /* a cancel ends the example */
        }
    }
    printf("menus: %d frames, name %s, volume %d, choice %d\n", frame, name, kl_menu_peek(volume, NULL), choice);
    fflush(stdout);
    kl_menu_free(menu);
    kl_menu_free(volume);
    kl_menu_free(field);
    kl_quit();
    return 0;
}
