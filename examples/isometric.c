/* isometric: an isometric map with an animated tile. iso.klmz (compiled by tmx2klmz from
 * iso.tmx, a Tiled map) names its tileset image, iso_tiles.png, and a tile animation,
 * iso_anim.txt, which the map loader applies to the tileset: from then on every kl_loop steps
 * it, and the water tile's pixels ripple wherever the tile is drawn. The example draws the
 * floor itself, back to front, one tile blit per cell; the arrow keys move the view. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

#define WIN_W 640
#define WIN_H 480

/* Cell (x, y) of an isometric grid has its top corner at (W/2 (x - y), R/2 (x + y)) from the
 * grid's origin, W being the tile width and R the row height. */
static void draw_floor(const KELVO_MAP_LAYER *layer, int origin_x, int origin_y) {
    const KELVO_TILEMAP *tm = layer->tilemap;
    int half_w = (int)layer->tile_w / 2, half_r = (int)layer->offset_x / 2; /* offset_x: row height */
    int diagonal, x;
    /* Cells further back (smaller x + y) first, so nearer tiles cover them. */
    for (diagonal = 0; diagonal < tm->w + tm->h - 1; diagonal++)
        for (x = 0; x < tm->w; x++) {
            int y = diagonal - x;
            unsigned int cell;
            if (y < 0 || y >= tm->h)
                continue;
            cell = tm->data[x + y * tm->w];
            if (cell) /* 0 is an empty cell; others are tile numbers of the layer's sheet */
                kl_render_tile_blit(layer->ts, cell, origin_x + half_w * (x - y) - half_w, origin_y + half_r * (x + y));
        }
}

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    KELVO_MAP *map;
    int frame, origin_x = WIN_W / 2, origin_y = 80;

    if (!kl_init_custom("isometric", WIN_W, WIN_H, 0, "rididoda-examples", NULL))
        return 1;
    map = kl_map_load("iso.klmz");
    if (!map || !map->isometric || map->layers < 1) {
        fprintf(stderr, "isometric: could not load iso.klmz\n");
        return 1;
    }
    kl_render_clearcolor_set(20, 24, 40);
    kl_render_blend_enable(); /* the tiles' corners are transparent */

    for (frame = 0; limit < 0 || frame < limit; frame++) {
        KELVO_KEYS k = kl_keys_get();
        if (k.select)
            break;
        origin_x += (k.left - k.right) * 4;
        origin_y += (k.up - k.down) * 4;
        kl_render_begin();
        draw_floor(&map->layer[0], origin_x, origin_y);
        kl_render_end();
        kl_loop(); /* also steps the water tile's animation */
    }
    printf("isometric: %d frames, %d x %d cells of %u x %u pixels\n", frame, map->layer[0].tilemap->w,
           map->layer[0].tilemap->h, map->layer[0].tile_w, map->layer[0].offset_x);
    fflush(stdout);
    map = kl_map_unload(map); /* gives back its hold on the tileset too */
    kl_quit();
    return 0;
}
