/* mapscroll: loads a KLMZ map with its tileset, scrolls it with the arrow keys and plays a
 * sound when space is pressed; escape ends it. It draws the cells in view itself, one
 * tile blit each, from the layer's tilemap and tilesheet. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

#define WIN_W 640
#define WIN_H 480
#define SPEED 4

static void draw_layer(const KELVO_MAP_LAYER *layer, int cam_x, int cam_y) {
    const KELVO_TILEMAP *tm = layer->tilemap;
    int tw = (int)layer->tile_w, th = (int)layer->tile_h;
    int x0 = cam_x / tw, y0 = cam_y / th, x, y;
    for (y = y0; y < tm->h && y * th - cam_y < WIN_H; y++)
        for (x = x0; x < tm->w && x * tw - cam_x < WIN_W; x++) {
            unsigned int cell = tm->data[x + y * tm->w];
            if (cell) /* cell 0 is empty */
                kl_render_tile_blit(layer->ts, cell, x * tw - cam_x, y * th - cam_y);
        }
}

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    KELVO_INPUT_MAP keys;
    KELVO_MAP *map;
    void *beep;
    int frame, cam_x = 0, cam_y = 0, max_x, max_y, was_down = 0;

    if (!kl_init_custom("mapscroll", WIN_W, WIN_H, 0, "rididoda-examples", NULL))
        return 1;
    map = kl_map_load("example.klmz");
    beep = kl_sound_streamed_load("beep.ogg", 0, 2);
    if (!map || map->layers < 1 || !beep) {
        fprintf(stderr, "mapscroll: could not load example.klmz or beep.ogg\n");
        return 1;
    }
    /* The key map: button a on space instead of left control. */
    keys = kl_keymapping_get();
    keys.a = HOV_KEY_SPACE;
    kl_keymapping_set(keys);

    max_x = map->layer[0].tilemap->w * (int)map->layer[0].tile_w - WIN_W;
    max_y = map->layer[0].tilemap->h * (int)map->layer[0].tile_h - WIN_H;
    for (frame = 0; limit < 0 || frame < limit; frame++) {
        KELVO_KEYS k = kl_keys_get();
        unsigned int l;
        if (k.select)
            break;
        cam_x += (k.right - k.left) * SPEED;
        cam_y += (k.down - k.up) * SPEED;
        cam_x = cam_x < 0 ? 0 : cam_x > max_x ? max_x : cam_x;
        cam_y = cam_y < 0 ? 0 : cam_y > max_y ? max_y : cam_y;
        if (k.a && !was_down)
            kl_sound_play(beep, 0, 128, 128, 0);
        was_down = k.a;

        kl_render_begin();
        for (l = 0; l < map->layers; l++)
            draw_layer(&map->layer[l], cam_x, cam_y);
        kl_render_end();
        kl_loop();
    }
    kl_map_unload(map);
    kl_sound_unload(beep);
    printf("mapscroll: %d frames, camera at %d,%d\n", frame, cam_x, cam_y);
    fflush(stdout);
    kl_quit();
    return 0;
}
