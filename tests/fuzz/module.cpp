// Fuzz target: the fuzz bytes as a tracker module through the sound loader: kept in source
// form with one playback that renders a bounded number of mix buffers, and, for songs of at
// most 20 seconds (so each run stays short), rendered whole at load.
#include "audio.h"
#include "fuzz_sound.h"
#include "fuzz_start.h"
#include "kelvo.h"

#include <libmodplug/modplug.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int RENDER_MS_MAX = 20000;

// The song's length as the renderer will see it; this program runs no sound thread, so it
// may call libmodplug directly.
int songMs(const uint8_t *data, size_t size) {
    ModPlugFile *mod = ModPlug_Load(data, static_cast<int>(size));
    if (!mod)
        return -1;
    const int ms = ModPlug_GetLength(mod);
    ModPlug_Unload(mod);
    return ms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!kelvo)
        fuzzstart::fileLayer();
    if (size > (1u << 20))
        return 0;
    fuzzstart::writeAll("in.mod", data, size);
    const int channels = size % 2 ? 1 : 2;
    void *source = kl_sound_tracked_load("in.mod", 1, channels);
    if (!source)
        return 0;
    fuzzsound::playSome(source);
    kl_sound_unload(source);
    const int ms = songMs(data, size);
    if (ms >= 0 && ms <= RENDER_MS_MAX)
        kl_sound_unload(kl_sound_tracked_load("in.mod", 0, channels));
    return 0;
}
