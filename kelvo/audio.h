// audio: the 16-slot mixer, its compressor and the playback keys. The context's AUDIO
// record is shared with the sound thread, which reaches it through the device's user data:
// a whole mix and every stop run under its lock; start, status, volumes and the compression
// switch take none and touch single 32-bit fields atomically (a start writes the slot's key
// last). A slot the mix finds at its end is only marked finished (key free, handle kept);
// the main thread reaps it, so decoders and their memory are freed there, never on the sound
// thread.
// The kind volumes are read once per mix and folded into each slot's own volumes.
#pragma once

#include <cstdint>
#include <cstdio>

struct HOV_MUTEX;

constexpr int AUDIO_PLAYBACK_CHANNELS = 16;
constexpr int AUDIO_BUFFER_SAMPLES = 8192;  // both buffers; 4096 stereo frames
constexpr int AUDIO_MIX_FRAMES_MAX = AUDIO_BUFFER_SAMPLES / 2;
constexpr uint32_t AUDIO_KEY_FREE = 0xFFFFFFFFu;  // the key of a free slot
constexpr int AUDIO_SAMPLE_RATE = 44100;

enum AUDIO_TYPE : unsigned int { AUDIO_TYPE_NONE = 0, AUDIO_TYPE_STREAMED = 1, AUDIO_TYPE_TRACKED = 2 };

// The volumes a program sets: the master one over every playback, and one per kind of
// playback. The values are the public KELVO_SOUND_KIND ones. A slot of kind MASTER (a zeroed
// one) is scaled by the master volume alone.
enum AUDIO_KIND : int { AUDIO_KIND_MASTER = 0, AUDIO_KIND_EFFECTS = 1, AUDIO_KIND_MUSIC = 2 };
constexpr int AUDIO_KINDS = 3;
constexpr int AUDIO_VOLUME_UNITY = 128;

// One loaded sound (a resource) or one playback of a source-form resource (a playback
// handle: the one with a decoder in codec_handle). A decoded resource is its own playback
// handle and counts its running playbacks in usage.
struct AUDIO_HANDLE {
    char *fname;                  // file name of a Vorbis resource kept in source form
    unsigned int type;            // AUDIO_TYPE
    int kind;                     // AUDIO_KIND its playbacks start with: effects or music
    unsigned int pos;             // 0; the read position lives in the slot
    void *codec_handle;           // stb_vorbis decoder or ModPlugFile of a playback handle
    unsigned char *codec_memory;  // the arena a Vorbis decoder works in; null otherwise
    unsigned char *data;          // decoded PCM of a decoded resource
    unsigned int size;            // bytes in data
    unsigned char *stream_data;   // file bytes of a module resource in source form, or those a
                                  // Vorbis playback handle decodes from
    unsigned int stream_data_size;
    unsigned int usage;     // playbacks running on a decoded resource; 1 for a playback handle
    unsigned int channels;  // 1 mono, 2 stereo output
    int loop;               // not used
    int close_when_done;    // 0
    int64_t pos_loop;       // not used
    AUDIO_HANDLE *source;   // the resource a playback handle was made from; null otherwise
};

// A slot is free (key free, no handle), playing (a key and a handle) or finished (key free,
// handle still set until the main thread reaps it).
struct AUDIO_PLAYBACK_CHANNEL {
    int lvol, rvol;     // 128 is unity gain
    int kind;           // AUDIO_KIND: which kind volume scales it as well as the master one
    int64_t pos;        // bytes consumed so far; 64-bit, so a looping stream never wraps it
    int len;            // 0
    uint32_t key;       // AUDIO_KEY_FREE when the slot is free or finished
    AUDIO_HANDLE *res;  // the playback handle that delivers the samples
};

struct AUDIO {
    int16_t *scratchbuf;  // decode target of one slot: AUDIO_BUFFER_SAMPLES
    int32_t *samplebuf;   // mixing accumulator: AUDIO_BUFFER_SAMPLES
    HOV_MUTEX *lock;      // recursive; held for a whole mix and for each stop; null before start-up
    AUDIO_PLAYBACK_CHANNEL playback_chan[AUDIO_PLAYBACK_CHANNELS];
    uint32_t cnt;     // the next playback key
    int compression;  // the compressor's divisor; 1 means none
    int compression_enabled;
    // 128 minus each kind's volume, so a zeroed record, like one never told otherwise, mixes
    // at unity.
    int quiet[AUDIO_KINDS];
};

// Mixer (audio.cpp).
int audioInit();
void audioQuit();
void audioMix(void *userdata, void *buffer, int bytes);
void audioDecodeMixNew(AUDIO *audio, int frames, int16_t *out);
int audioCompressionStep(int compression, int32_t deflection, int enabled);
// The largest |sample| of an accumulator, held at INT32_MAX.
int32_t audioPeakMagnitude(const int32_t *acc, int samples);
// The output of a mix: each sum times 128 over the compressor's divisor, truncated toward zero
// and cut to its low 16 bits; a divisor of 1 or less passes the sums' low 16 bits through.
void audioOutputWrite(const int32_t *acc, int samples, int compression, int16_t *out);
int audioPlaySlotGet(const AUDIO *audio);
int audioSoundStart(AUDIO_HANDLE *ah, int channels, int loop, int vol_l, int vol_r, int jmpto);
void audioSoundStop(uint32_t key);
void audioSoundClear();
int audioPlaybackStatus(uint32_t key);
void audioPlaybackVolumeSet(uint32_t key, int vol_l, int vol_r);
void audioCompressionSet(int enabled);
void audioVolumeSet(AUDIO *audio, int kind, int volume);
int audioVolumeGet(const AUDIO *audio, int kind);
void audioResourceKindSet(AUDIO_HANDLE *resource, int kind);
int16_t audioSampleMix(int16_t s1, int16_t s2);
void audioSlotsReset(AUDIO *audio);
void audioSlotStop(AUDIO *audio, int slot);
void audioSlotsReap(AUDIO *audio);
void audioResourceStop(AUDIO_HANDLE *resource);

// Sound decoding (audio_load.cpp).
AUDIO_HANDLE *audioOpenStreamed(const char *fname, int mode, int channels);
AUDIO_HANDLE *audioOpenTracked(const char *fname, int mode, int channels);
AUDIO_HANDLE *audioPlay(AUDIO_HANDLE *ah, int channels, int loop);
int audioDecode(AUDIO_HANDLE *ah, void *buff, int buff_len, int64_t pos);
int audioDecodePreloaded(const AUDIO_HANDLE *ah, void *buff, int buff_len, int64_t pos);
AUDIO_HANDLE *audioUnload(AUDIO_HANDLE *pb);
AUDIO_HANDLE *audioResourceRelease(AUDIO_HANDLE *resource);
bool audioIsPlaybackHandle(const AUDIO_HANDLE *ah);
