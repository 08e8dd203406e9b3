// fuzz_sound: what the sound targets share: a playback of a loaded resource decoded for a
// bounded number of mix buffers, as the mixer would pull them.
#pragma once

#include "audio.h"

#include <cstdint>

namespace fuzzsound {

constexpr int BUFFERS_MAX = 48;  // about half a second of stereo mix buffers

inline void playSome(void *resource) {
    AUDIO_HANDLE *pb = audioPlay(static_cast<AUDIO_HANDLE *>(resource), 0, 0);
    if (!pb)
        return;
    static int16_t buffer[AUDIO_BUFFER_SAMPLES];
    const int bytes = 4 * 512;
    for (int i = 0; i < BUFFERS_MAX; i++)
        if (audioDecode(pb, buffer, bytes, 0) < bytes)
            break;
    audioUnload(pb);
}

}  // namespace fuzzsound
