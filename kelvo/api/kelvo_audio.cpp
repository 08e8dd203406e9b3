// kelvo_audio: the exported sound family. Each call forwards to the mixer or the loader;
// sound resources cross the interface as untyped handles the caller gives back through
// kl_sound_unload. Playback keys are the mixer's.
#include "audio.h"
#include "hov.h"
#include "kelvo.h"

#include <cstdint>

extern "C" void *kl_sound_streamed_load(const char *fname, int preload, int makemono) {
    return audioOpenStreamed(fname, preload, makemono);
}

extern "C" void *kl_sound_tracked_load(const char *fname, int preload, int makemono) {
    return audioOpenTracked(fname, preload, makemono);
}

extern "C" void *kl_sound_unload(void *sound_resource) {
    return audioResourceRelease(static_cast<AUDIO_HANDLE *>(sound_resource));
}

extern "C" int kl_sound_play(void *sound_resource, int loop, int vol_l, int vol_r, int jmpto) {
    return audioSoundStart(static_cast<AUDIO_HANDLE *>(sound_resource), 0, loop, vol_l, vol_r, jmpto);
}

extern "C" void kl_sound_stop(int playback_key) {
    audioSoundStop(static_cast<uint32_t>(playback_key));
}

extern "C" void kl_sound_stop_all(void) {
    audioSoundClear();
}

extern "C" int kl_sound_playback_status(int playback_key) {
    return audioPlaybackStatus(static_cast<uint32_t>(playback_key));
}

extern "C" void kl_sound_playback_volume_set(unsigned int playback_key, int vol_l, int vol_r) {
    audioPlaybackVolumeSet(playback_key, vol_l, vol_r);
}

extern "C" void kl_sound_compression_enable(void) {
    audioCompressionSet(1);
}

extern "C" void kl_sound_compression_disable(void) {
    audioCompressionSet(0);
}

// Before start-up there is no mixer to hold the volumes: a set does nothing, a get gives -1.
extern "C" void kl_sound_volume_set(int kind, int volume) {
    if (kelvo)
        audioVolumeSet(&kelvo->audio, kind, volume);
}

extern "C" int kl_sound_volume_get(int kind) {
    return kelvo ? audioVolumeGet(&kelvo->audio, kind) : -1;
}

extern "C" void kl_sound_kind_set(void *sound_resource, int kind) {
    audioResourceKindSet(static_cast<AUDIO_HANDLE *>(sound_resource), kind);
}

// Only what the platform opened as asked counts: the silent stand-in, like no output at all,
// does not.
extern "C" int kl_audio_available(void) {
    return hov_sound_audible();
}
