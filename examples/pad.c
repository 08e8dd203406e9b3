/* pad: joysticks and game pads. Button a is bound to a pad's A button and button start to
 * its Start, beside their keys; a pad's d-pad and left stick drive the directions by
 * themselves. A square moves with the directions and lights up while a is held; pads plugged
 * in or out are reported as they come. Without a pad the keyboard drives it all, so the
 * example runs the same anywhere. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    KELVO_RECT *square;
    int frame, x = 300, y = 220;

    if (!kl_init_custom("pad", 640, 480, 0, "rididoda-examples", NULL))
        return 1;
    square = kl_render_rect_new(1);
    if (!square)
        return 1;
    /* Slot 0 of each button is the key map's key; slots 1 to 3 take more keys. */
    kl_keybinding_set(KELVO_BUTTON_A, 1, HOV_KEY_PAD_A);
    kl_keybinding_set(KELVO_BUTTON_START, 1, HOV_KEY_PAD_START);
    kl_keybinding_set(KELVO_BUTTON_SELECT, 1, HOV_KEY_PAD_BACK);
    printf("pad: %d pads; a is %s or %s, start is %s or %s\n", kl_pad_count(),
           kl_key_name_get((int)kl_keybinding_get(KELVO_BUTTON_A, 0)),
           kl_key_name_get((int)kl_keybinding_get(KELVO_BUTTON_A, 1)),
           kl_key_name_get((int)kl_keybinding_get(KELVO_BUTTON_START, 0)),
           kl_key_name_get((int)kl_keybinding_get(KELVO_BUTTON_START, 1)));

    for (frame = 0; limit < 0 || frame < limit; frame++) {
        KELVO_KEYS k = kl_keys_get();
        KELVO_RAW_KEY raw;
        int stick_x;
        if (k.select)
            break;
        /* The raw key stack also tells of pads coming and going. */
        while ((raw = kl_key_raw_pop()).keysym != 0) {
            if (raw.keysym == HOV_KEY_PAD_ADDED || raw.keysym == HOV_KEY_PAD_REMOVED)
                printf("pad: a pad was %s, %d now\n", raw.keysym == HOV_KEY_PAD_ADDED ? "plugged in" : "unplugged",
                       kl_pad_count());
        }
        /* The analog value, for finer control than the directions give: -32768 to 32767. */
        kl_joystick_get(&stick_x, NULL, NULL, NULL);
        x += stick_x / 16384; /* a full tilt adds up to two pixels a frame */
        x += (k.right - k.left) * 4;
        y += (k.down - k.up) * 4;
        kl_render_begin();
        kl_render_rect_move(square, 0, x, y, x + 40, y + 40);
        if (k.a)
            kl_render_tint(255, 200, 60, 255);
        else
            kl_render_tint(80, 160, 255, 255);
        kl_render_rect_draw(square, -1);
        kl_render_end();
        kl_loop();
    }
    printf("pad: %d frames, %d pads\n", frame, kl_pad_count());
    fflush(stdout);
    square = kl_render_rect_free(square);
    kl_quit();
    return 0;
}
