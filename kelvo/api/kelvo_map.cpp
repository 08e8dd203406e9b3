// kelvo_map: the exported map functions; each forwards to the map loader unchanged.
#include "klmz.h"

// The cast converts nothing: both types name the same memory, and programs read fields such as
// layers and layer[0].tilemap directly. The two declarations must therefore keep matching layouts;
// change one only with the other.
static KLMZ_MAP *internal(KELVO_MAP *map) {
    return reinterpret_cast<KLMZ_MAP *>(map);
}

// A null from a failed load stays null through the cast, so mapscroll's test of the result works.
static KELVO_MAP *external(KLMZ_MAP *map) {
    return reinterpret_cast<KELVO_MAP *>(map);
}

extern "C" KELVO_MAP *kl_map_load(const char *fname) {
    return external(mapLoad(fname));
}

extern "C" KELVO_MAP *kl_map_load_override(const char *fname, int tile_w, int tile_h) {
    return external(mapLoadReal(fname, tile_w, tile_h));
}

extern "C" KELVO_MAP *kl_map_unload(KELVO_MAP *map) {
    return external(mapDestroy(internal(map)));
}

extern "C" const char *kl_map_prop(KELVO_MAP_REF *ref, const char *key) {
    return mapPropSearch(reinterpret_cast<KLMZ_REF *>(ref), key);
}

extern "C" const char *kl_map_layer_prop(KELVO_MAP *map, int layer, const char *key) {
    return mapLayerPropGet(internal(map), layer, key);
}

extern "C" void kl_map_camera_move(KELVO_MAP *map, int x, int y) {
    mapCameraMove(internal(map), x, y);
}
