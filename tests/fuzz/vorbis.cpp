// Fuzz target: the fuzz bytes as an Ogg Vorbis file through the sound loader: decoded whole,
// in stereo and in mono, and kept in source form with one playback that decodes a bounded
// number of mix buffers. The loader must refuse what stb_vorbis should not see and never
// allocate more than the file's size can justify. stb_vorbis is compiled into this program
// (support/stb_vorbis_impl.c), so the decoder the loader feeds is instrumented too.
#include "audio.h"
#include "fuzz_sound.h"
#include "fuzz_start.h"
#include "kelvo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!kelvo)
        fuzzstart::fileLayer();
    fuzzstart::writeAll("in.ogg", data, size);
    for (int channels : {2, 1}) {
        void *decoded = kl_sound_streamed_load("in.ogg", 0, channels);
        if (decoded && static_cast<AUDIO_HANDLE *>(decoded)->size > size * 4096ull * 4ull)
            std::abort();  // more than the file can hold got through
        kl_sound_unload(decoded);
    }
    void *source = kl_sound_streamed_load("in.ogg", 1, size % 2 ? 1 : 2);
    if (source)
        fuzzsound::playSome(source);
    kl_sound_unload(source);
    return 0;
}
