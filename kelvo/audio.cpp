// audio: the mixer. It owns the context's AUDIO record: two buffers allocated once at
// start-up (a mix allocates nothing), 16 playback slots and the compressor's divisor. The
// device thread calls audioMix with the record as its user data; it locks, mixes and
// unlocks. A slot that runs out of data is only marked finished inside the mix; the main
// thread reaps finished slots (unloading their handles, freeing decoders and their memory)
// at its next start or stop and once per frame. Fields the main thread writes without the
// lock are accessed through atomic_ref.
#include "audio.h"

#include "hov.h"
#include "kelvo.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t keyLoad(const AUDIO_PLAYBACK_CHANNEL &chan) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t &>(chan.key)).load(std::memory_order_acquire);
}

void keyStore(AUDIO_PLAYBACK_CHANNEL &chan, uint32_t key) {
    std::atomic_ref<uint32_t>(chan.key).store(key, std::memory_order_release);
}

int intLoad(const int &field) {
    return std::atomic_ref<int>(const_cast<int &>(field)).load(std::memory_order_relaxed);
}

void intStore(int &field, int value) {
    std::atomic_ref<int>(field).store(value, std::memory_order_relaxed);
}

// (sample * volume) >> 7 with an arithmetic shift, in 32-bit arithmetic that wraps instead
// of overflowing (only volumes beyond 65536 could), added to the accumulator the same way.
// A volume that fits 16 bits cannot overflow, so that product is taken as 16 by 16 bits,
// which vector units multiply eight at a time; the result is the same.
template <typename Volume>
inline int32_t scaled(int16_t sample, Volume volume) {
    if constexpr (sizeof(Volume) == sizeof(int16_t))
        return (static_cast<int32_t>(sample) * static_cast<int32_t>(volume)) >> 7;
    else
        return static_cast<int32_t>(static_cast<uint32_t>(sample) * volume) >> 7;
}

inline void accumulate(int32_t &acc, int32_t scaled) {
    acc = static_cast<int32_t>(static_cast<uint32_t>(acc) + static_cast<uint32_t>(scaled));
}

// The per-sample loops of one slot, chosen once per buffer by channel count and volume
// width, so nothing inside them branches.
template <typename Volume>
void mixMono(int32_t *acc, const int16_t *s, int frames, Volume lvol, Volume rvol) {
    for (int j = 0; j < frames; j++) {
        accumulate(acc[2 * j], scaled(s[j], lvol));
        accumulate(acc[2 * j + 1], scaled(s[j], rvol));
    }
}

template <typename Volume>
void mixStereo(int32_t *acc, const int16_t *s, int frames, Volume lvol, Volume rvol) {
    for (int j = 0; j < frames; j++) {
        accumulate(acc[2 * j], scaled(s[2 * j], lvol));
        accumulate(acc[2 * j + 1], scaled(s[2 * j + 1], rvol));
    }
}

bool fits16(int volume) {
    return volume >= INT16_MIN && volume <= INT16_MAX;
}

void mixFrames(int32_t *acc, const int16_t *s, int frames, int channels, int lvol, int rvol) {
    if (fits16(lvol) && fits16(rvol)) {
        const auto l = static_cast<int16_t>(lvol), r = static_cast<int16_t>(rvol);
        channels == 1 ? mixMono(acc, s, frames, l, r) : mixStereo(acc, s, frames, l, r);
    } else {
        const auto l = static_cast<uint32_t>(lvol), r = static_cast<uint32_t>(rvol);
        channels == 1 ? mixMono(acc, s, frames, l, r) : mixStereo(acc, s, frames, l, r);
    }
}

// A slot's volume under a gain of master times kind volume (16384 at unity). In 64 bits the
// product is exact, so at unity the volume comes back unchanged, whatever its size, and the
// mix stays sample for sample what it is without kind volumes.
int volumeScaled(int volume, int gain) {
    return static_cast<int>((static_cast<int64_t>(volume) * gain) >> 14);
}

// Adds one slot's decoded bytes to the accumulator; returns the bytes decoded.
int mixSlot(AUDIO *audio, AUDIO_PLAYBACK_CHANNEL &chan, int frames, int gain) {
    AUDIO_HANDLE *res = chan.res;
    const int frame_bytes = res->channels == 1 ? 2 : 4;
    const int decoded = audioDecode(res, audio->scratchbuf, frames * frame_bytes, chan.pos);
    mixFrames(audio->samplebuf, audio->scratchbuf, decoded / frame_bytes, res->channels == 1 ? 1 : 2,
              volumeScaled(intLoad(chan.lvol), gain), volumeScaled(intLoad(chan.rvol), gain));
    chan.pos += decoded;
    return decoded;
}

// Each kind's gain for one mix, from volumes read once: master times the kind's volume.
void kindGains(const AUDIO &a, int (&gain)[AUDIO_KINDS]) {
    const int master = AUDIO_VOLUME_UNITY - intLoad(a.quiet[AUDIO_KIND_MASTER]);
    gain[AUDIO_KIND_MASTER] = master * AUDIO_VOLUME_UNITY;
    for (int kind = AUDIO_KIND_MASTER + 1; kind < AUDIO_KINDS; kind++)
        gain[kind] = master * (AUDIO_VOLUME_UNITY - intLoad(a.quiet[kind]));
}

bool kindValid(int kind) {
    return kind >= 0 && kind < AUDIO_KINDS;
}

// trunc(acc * 128 / divisor) for one buffer's divisor (2 and up) without a division per
// sample: |acc| * magic >> shift, then acc's sign put back, which truncates toward zero as
// the division does. With magic = ceil(2^(38 + L) / divisor) and shift 31 + L, where
// 2^L is the first power of two not below the divisor, the error of the product stays below
// the gap between a non-integer quotient and the next integer for every |acc| up to 2^31, so
// the result is the division's for every 32-bit accumulator. magic < 2^39 + 1 is split into
// 32-bit halves so each product is 32 by 32 bits, which vector units have.
struct Reciprocal {
    uint32_t magic_hi, magic_lo;
    int shift;  // applied after the low half's 32: L - 1
};

Reciprocal reciprocalOf(uint32_t divisor) {
    int log2_up = 1;
    while (log2_up < 32 && (uint64_t{1} << log2_up) < divisor)
        log2_up++;
    // 2^(38 + L) / divisor as (2^(6 + L) / divisor) * 2^32 plus the remainder's part, so no
    // step needs more than 64 bits.
    const uint64_t high = uint64_t{1} << (6 + log2_up);
    const uint64_t rest = (high % divisor) << 32;
    const uint64_t floor = ((high / divisor) << 32) + rest / divisor;
    const uint64_t magic = floor + (rest % divisor != 0);
    return {static_cast<uint32_t>(magic >> 32), static_cast<uint32_t>(magic), log2_up - 1};
}

void writeScaled(const int32_t *acc, int samples, Reciprocal r, int16_t *out) {
    for (int i = 0; i < samples; i++) {
        const uint32_t sign = static_cast<uint32_t>(acc[i] >> 31);
        const uint64_t magnitude = (static_cast<uint32_t>(acc[i]) ^ sign) - sign;
        const uint64_t product = magnitude * r.magic_hi + ((magnitude * r.magic_lo) >> 32);
        const auto quotient = static_cast<uint32_t>(product >> r.shift);
        out[i] = static_cast<int16_t>(static_cast<uint16_t>((quotient ^ sign) - sign));
    }
}

// The low 16 bits of each sum: what the mix gives with the compressor idle or switched off.
void writeWrapped(const int32_t *acc, int samples, int16_t *out) {
    for (int i = 0; i < samples; i++)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(acc[i])));
}

// A record whose mixer never started has no lock and no device thread to exclude.
void audioLock(AUDIO &a) {
    if (a.lock)
        hov_mutex_lock(a.lock);
}

void audioUnlock(AUDIO &a) {
    if (a.lock)
        hov_mutex_unlock(a.lock);
}

// Marks every slot that holds `resource` (as itself or as the source of its playback handle)
// finished; runs under the lock.
void resourceSlotsFinish(AUDIO &a, const AUDIO_HANDLE *resource) {
    for (AUDIO_PLAYBACK_CHANNEL &chan : a.playback_chan) {
        const AUDIO_HANDLE *res = chan.res;
        if (res && (res == resource || res->source == resource))
            keyStore(chan, AUDIO_KEY_FREE);
    }
}

// Gives every slot that holds `resource` the kind; runs under the lock.
void resourceSlotsKind(AUDIO &a, const AUDIO_HANDLE *resource, int kind) {
    for (AUDIO_PLAYBACK_CHANNEL &chan : a.playback_chan) {
        const AUDIO_HANDLE *res = chan.res;
        if (res && (res == resource || res->source == resource))
            intStore(chan.kind, kind);
    }
}

}  // namespace

void audioSlotsReset(AUDIO *audio) {
    for (AUDIO_PLAYBACK_CHANNEL &chan : audio->playback_chan) {
        chan.res = nullptr;
        chan.pos = 0;
        chan.len = 0;
        chan.lvol = chan.rvol = 0;
        chan.kind = AUDIO_KIND_MASTER;
        keyStore(chan, AUDIO_KEY_FREE);
    }
}

// The buffers and the lock; what a failed start-up and audioQuit both release.
static void audioRecordRelease(AUDIO &a) {
    std::free(a.samplebuf);
    std::free(a.scratchbuf);
    hov_mutex_destroy(a.lock);
    a.samplebuf = nullptr;
    a.scratchbuf = nullptr;
    a.lock = nullptr;
}

// Undoes a start-up that failed half-way, so a failed start leaves nothing behind.
static int audioInitFail(AUDIO &a) {
    audioRecordRelease(a);
    return -1;
}

int audioInit() {
    AUDIO &a = kelvo->audio;
    a.samplebuf = nullptr;
    a.scratchbuf = nullptr;
    a.lock = hov_mutex_create();
    if (!a.lock)
        return -1;
    a.samplebuf = static_cast<int32_t *>(std::malloc(AUDIO_BUFFER_SAMPLES * sizeof(int32_t)));
    a.scratchbuf = static_cast<int16_t *>(std::malloc(AUDIO_BUFFER_SAMPLES * sizeof(int16_t)));
    if (!a.samplebuf || !a.scratchbuf) {
        hov_report("ridIdoda: Unable to malloc(%i)\n", 4096);
        return audioInitFail(a);
    }
    audioSlotsReset(&a);
    // The counters are set before the device can call back, not after the open.
    a.cnt = 0;
    a.compression = 1;
    a.compression_enabled = 1;
    for (int &quiet : a.quiet)
        quiet = 0;
    HOV_SOUND_SETTINGS settings{};
    settings.sample_rate = AUDIO_SAMPLE_RATE;
    settings.format = HOV_SAMPLE_FORMAT_S16LE;
    settings.channels = 2;
    settings.samples = 1024;
    settings.callback = audioMix;
    settings.userdata = &a;  // the device thread reaches the record through this alone
    if (hov_sound_open(settings) < 0) {
        hov_report("ridIdoda: Unable to open audio\n");
        return audioInitFail(a);
    }
    hov_sound_control(HOV_SOUND_COMMAND_PLAY);
    return 0;
}

// Closing the device joins its thread, so nothing mixes once it returns; then the slots'
// handles are released and the buffers and lock freed. Safe on a record whose start-up
// failed or never ran (a zeroed record).
void audioQuit() {
    AUDIO &a = kelvo->audio;
    hov_sound_close();
    for (AUDIO_PLAYBACK_CHANNEL &chan : a.playback_chan)
        keyStore(chan, AUDIO_KEY_FREE);
    audioSlotsReap(&a);
    audioRecordRelease(a);
}

void audioMix(void *userdata, void *buffer, int bytes) {
    AUDIO &a = *static_cast<AUDIO *>(userdata);
    auto *out = static_cast<int16_t *>(buffer);
    int frames = bytes / 4;
    audioLock(a);
    // The buffers hold at most 4096 frames; a larger request is mixed in pieces.
    while (frames > 0) {
        const int n = std::min(frames, AUDIO_MIX_FRAMES_MAX);
        audioDecodeMixNew(&a, n, out);
        out += 2 * n;
        frames -= n;
    }
    audioUnlock(a);
}

int audioCompressionStep(int compression, int32_t deflection, int enabled) {
    if (!enabled)
        compression = 1;
    else {
        const int target = deflection > 32767 ? deflection / 256 + 1 : 1;
        if (compression > target) {
            compression += ((target - compression) >> 6) - 1;
            if (compression < target)
                compression = target;
        } else if (compression < target)
            compression = target;
    }
    return compression <= 127 ? 1 : compression;
}

// The largest magnitude as the largest and smallest values, which vectorise as plain
// reductions; -INT32_MIN is taken in 64 bits and held at INT32_MAX.
int32_t audioPeakMagnitude(const int32_t *acc, int samples) {
    int32_t lowest = 0, highest = 0;
    for (int i = 0; i < samples; i++) {
        lowest = std::min(lowest, acc[i]);
        highest = std::max(highest, acc[i]);
    }
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(highest, -int64_t{lowest}), INT32_MAX));
}

void audioOutputWrite(const int32_t *acc, int samples, int compression, int16_t *out) {
    if (compression > 1)
        writeScaled(acc, samples, reciprocalOf(static_cast<uint32_t>(compression)), out);
    else
        writeWrapped(acc, samples, out);
}

void audioDecodeMixNew(AUDIO *audio, int frames, int16_t *out) {
    const int samples = 2 * frames;
    std::memset(audio->samplebuf, 0, samples * sizeof(int32_t));
    int gain[AUDIO_KINDS];
    kindGains(*audio, gain);
    for (int i = 0; i < AUDIO_PLAYBACK_CHANNELS; i++) {
        AUDIO_PLAYBACK_CHANNEL &chan = audio->playback_chan[i];
        if (keyLoad(chan) == AUDIO_KEY_FREE)
            continue;
        const int kind = intLoad(chan.kind);
        const int decoded = mixSlot(audio, chan, frames, gain[kindValid(kind) ? kind : AUDIO_KIND_MASTER]);
        if (decoded < frames)
            audioSlotStop(audio, i);  // marked only: the main thread reaps it
    }
    const int enabled = intLoad(audio->compression_enabled);
    const int32_t deflection = enabled ? audioPeakMagnitude(audio->samplebuf, samples) : 0;
    audio->compression = audioCompressionStep(audio->compression, deflection, enabled);
    audioOutputWrite(audio->samplebuf, samples, audio->compression, out);
}

// A finished slot still holds its handle and stays taken until it is reaped.
int audioPlaySlotGet(const AUDIO *audio) {
    for (int i = 0; i < AUDIO_PLAYBACK_CHANNELS; i++) {
        const AUDIO_PLAYBACK_CHANNEL &chan = audio->playback_chan[i];
        if (keyLoad(chan) == AUDIO_KEY_FREE && !chan.res)
            return i;
    }
    return -1;
}

int audioSoundStart(AUDIO_HANDLE *ah, int channels, int loop, int vol_l, int vol_r, int jmpto) {
    (void)jmpto;
    AUDIO &a = kelvo->audio;
    audioSlotsReap(&a);
    const int slot = audioPlaySlotGet(&a);
    if (slot < 0)
        return -1;
    AUDIO_PLAYBACK_CHANNEL &chan = a.playback_chan[slot];
    chan.pos = 0;
    intStore(chan.lvol, vol_l);
    intStore(chan.rvol, vol_r);
    chan.len = 0;
    chan.res = audioPlay(ah, channels, loop);
    if (!chan.res)
        return -1;
    intStore(chan.kind, ah->kind);
    // All bits set marks a free slot, so the counter skips that value when it wraps.
    if (a.cnt == AUDIO_KEY_FREE)
        a.cnt = 0;
    const uint32_t key = a.cnt++;
    keyStore(chan, key);  // last: the mixer never sees a half-filled slot
    return static_cast<int>(key);
}

// Freeing the key is all a stop does; the handle stays for audioSlotsReap, so the mixing
// thread never frees a decoder.
void audioSlotStop(AUDIO *audio, int slot) {
    keyStore(audio->playback_chan[slot], AUDIO_KEY_FREE);
}

// Main thread only. A slot whose key is free is no longer read by the mix, so its handle
// can be released without the lock.
void audioSlotsReap(AUDIO *audio) {
    for (AUDIO_PLAYBACK_CHANNEL &chan : audio->playback_chan) {
        if (!chan.res || keyLoad(chan) != AUDIO_KEY_FREE)
            continue;
        AUDIO_HANDLE *res = chan.res;
        chan.res = nullptr;
        audioUnload(res);
    }
}

void audioSoundStop(uint32_t key) {
    if (key == AUDIO_KEY_FREE)
        return;
    AUDIO &a = kelvo->audio;
    audioLock(a);
    for (int i = 0; i < AUDIO_PLAYBACK_CHANNELS; i++) {
        if (keyLoad(a.playback_chan[i]) == key) {
            audioSlotStop(&a, i);
            break;
        }
    }
    audioUnlock(a);
    audioSlotsReap(&a);
}

void audioSoundClear() {
    AUDIO &a = kelvo->audio;
    audioLock(a);
    for (int i = 0; i < AUDIO_PLAYBACK_CHANNELS; i++)
        audioSlotStop(&a, i);
    audioUnlock(a);
    audioSlotsReap(&a);
}

void audioResourceStop(AUDIO_HANDLE *resource) {
    if (!kelvo)
        return;
    AUDIO &a = kelvo->audio;
    audioLock(a);
    resourceSlotsFinish(a, resource);
    audioUnlock(a);
    audioSlotsReap(&a);
}

int audioPlaybackStatus(uint32_t key) {
    if (key == AUDIO_KEY_FREE)
        return -1;
    for (const AUDIO_PLAYBACK_CHANNEL &chan : kelvo->audio.playback_chan)
        if (keyLoad(chan) == key)
            return 0;
    return -1;
}

void audioPlaybackVolumeSet(uint32_t key, int vol_l, int vol_r) {
    if (key == AUDIO_KEY_FREE)
        return;
    for (AUDIO_PLAYBACK_CHANNEL &chan : kelvo->audio.playback_chan) {
        if (keyLoad(chan) == key) {
            intStore(chan.lvol, vol_l);
            intStore(chan.rvol, vol_r);
            return;
        }
    }
}

void audioCompressionSet(int enabled) {
    intStore(kelvo->audio.compression_enabled, enabled);
}

// Out-of-range volumes are held at the ends; unknown kinds change nothing.
void audioVolumeSet(AUDIO *audio, int kind, int volume) {
    if (kindValid(kind))
        intStore(audio->quiet[kind], AUDIO_VOLUME_UNITY - std::clamp(volume, 0, AUDIO_VOLUME_UNITY));
}

int audioVolumeGet(const AUDIO *audio, int kind) {
    return kindValid(kind) ? AUDIO_VOLUME_UNITY - intLoad(audio->quiet[kind]) : -1;
}

// Playbacks already running change kind too, so a program may say what a sound is at any
// time. Only effects and music are kinds a sound can be.
void audioResourceKindSet(AUDIO_HANDLE *resource, int kind) {
    if (!resource || (kind != AUDIO_KIND_EFFECTS && kind != AUDIO_KIND_MUSIC))
        return;
    resource->kind = kind;
    if (!kelvo)
        return;
    AUDIO &a = kelvo->audio;
    audioLock(a);
    resourceSlotsKind(a, resource, kind);
    audioUnlock(a);
}

// sum - (sum * m) >> 16 stays within -32768 to 32768, and reaches past 32767 only for two
// samples near positive full scale; those are held at 32767 rather than wrapped.
int16_t audioSampleMix(int16_t s1, int16_t s2) {
    const int32_t a = s1, b = s2;
    const int32_t sum = a + b;
    const int32_t m = std::min(std::abs(a), std::abs(b));
    const int32_t mixed = sum - static_cast<int32_t>((static_cast<int64_t>(sum) * m) >> 16);
    return static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
}
