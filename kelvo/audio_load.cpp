// audio_load: sound resources for the mixer. Ogg Vorbis (stb_vorbis) and tracker modules
// (libmodplug), either decoded completely at load time, when every playback shares the
// PCM, or kept in source form, when each playback gets a decoder of its own. Files are read
// through the file layer, so members of mounted images play too.
// Ownership: the caller owns a resource until kl_sound_unload, which first stops every
// playback of it. A decoded resource is its own playback handle and only counts its
// playbacks; a playback handle of a source-form resource serves one slot and is freed,
// with its decoder and file, when that slot stops.
// libmodplug keeps its settings and mixing buffers in process-wide state, so every call
// into it from the main thread holds the mixer's lock.
#include "audio.h"

#include "filesystem.h"
#include "hov.h"
#include "kelvo.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <libmodplug/modplug.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A decoded sound never holds more than ten minutes: a damaged length field must not
// become a huge allocation.
constexpr unsigned int AUDIO_DECODED_FRAMES_MAX = 600u * AUDIO_SAMPLE_RATE;
constexpr int AUDIO_MODULE_LOOPS = 55;

// Serialises libmodplug with the sound thread; a no-op before the mixer has started.
struct ModplugGuard {
    HOV_MUTEX *lock;
    ModplugGuard() : lock(kelvo ? kelvo->audio.lock : nullptr) {
        if (lock)
            hov_mutex_lock(lock);
    }
    ~ModplugGuard() {
        if (lock)
            hov_mutex_unlock(lock);
    }
    ModplugGuard(const ModplugGuard &) = delete;
    ModplugGuard &operator=(const ModplugGuard &) = delete;
};

unsigned int usageAdd(AUDIO_HANDLE *ah, int delta) {
    std::atomic_ref<unsigned int> usage(ah->usage);
    return delta > 0 ? usage.fetch_add(1u) + 1u : usage.fetch_sub(1u) - 1u;
}

AUDIO_HANDLE *handleNew(unsigned int type, unsigned int channels) {
    auto *ah = static_cast<AUDIO_HANDLE *>(std::malloc(sizeof(AUDIO_HANDLE)));
    if (!ah)
        return nullptr;
    ah->fname = nullptr;
    ah->type = type;
    ah->pos = 0;
    ah->codec_handle = nullptr;
    ah->fp = nullptr;
    ah->data = nullptr;
    ah->size = 0;
    ah->stream_data = nullptr;
    ah->stream_data_size = 0;
    ah->usage = 0;
    ah->channels = channels;
    ah->loop = 0;
    ah->close_when_done = 0;
    ah->pos_loop = 0;
    ah->source = nullptr;
    return ah;
}

char *nameCopy(const char *name) {
    const size_t len = std::strlen(name) + 1;
    auto *copy = static_cast<char *>(std::malloc(len));
    if (copy)
        std::memcpy(copy, name, len);
    return copy;
}

// ---- Vorbis ------------------------------------------------------------------------------

// A fresh playback handle decoding `fname` from its own file; null when the file is
// missing or no valid Ogg Vorbis.
AUDIO_HANDLE *vorbisPlaybackOpen(const char *fname, unsigned int channels) {
    FILESYSTEM_FILE *file = fsFileOpen(fname, "rb");
    if (!file)
        return nullptr;
    AUDIO_HANDLE *pb = handleNew(AUDIO_TYPE_STREAMED, channels);
    if (!pb || file->size < 0 || file->size > UINT_MAX || fsFileSeek(file, 0, SEEK_SET) != 0) {
        std::free(pb);
        fsFileClose(file);
        return nullptr;
    }
    int error = 0;
    stb_vorbis *v = stb_vorbis_open_file_section(file->fp, 0, &error, nullptr,
                                                 static_cast<unsigned int>(file->size));
    if (!v) {
        std::free(pb);
        fsFileClose(file);
        return nullptr;
    }
    pb->codec_handle = v;
    pb->fp = file;
    pb->usage = 1;
    return pb;
}

int vorbisDecodeStereo(stb_vorbis *v, int16_t *out, int buff_len) {
    const int shorts = buff_len / 2;
    int done = 0;
    while (done + 2 <= shorts) {
        const int frames = stb_vorbis_get_samples_short_interleaved(v, 2, out + done, shorts - done);
        if (frames <= 0)
            break;
        done += 2 * frames;
    }
    return done * 2;
}

int vorbisDecodeMono(stb_vorbis *v, int16_t *out, int buff_len) {
    const int samples = buff_len / 2;
    int done = 0;
    short frame[2];
    while (done < samples && stb_vorbis_get_samples_short_interleaved(v, 2, frame, 2) > 0)
        out[done++] = audioSampleMix(frame[0], frame[1]);
    return done * 2;
}

int audioDecodeStreamed(AUDIO_HANDLE *pb, void *buff, int buff_len, int pos) {
    if (pb->data)
        return audioDecodePreloaded(pb, buff, buff_len, pos);
    auto *v = static_cast<stb_vorbis *>(pb->codec_handle);
    if (!v || buff_len <= 0)
        return 0;
    auto *out = static_cast<int16_t *>(buff);
    return pb->channels == 2 ? vorbisDecodeStereo(v, out, buff_len) : vorbisDecodeMono(v, out, buff_len);
}

// Frees a Vorbis handle once its count falls to zero: decoder, file, PCM, name.
void vorbisFree(AUDIO_HANDLE *ah) {
    if (ah->codec_handle)
        stb_vorbis_close(static_cast<stb_vorbis *>(ah->codec_handle));
    if (ah->fp)
        fsFileClose(ah->fp);
    std::free(ah->data);
    std::free(ah->fname);
    std::free(ah);
}

AUDIO_HANDLE *audioPlayStreamed(AUDIO_HANDLE *ah) {
    if (ah->data) {
        usageAdd(ah, 1);
        return ah;
    }
    if (!ah->fname)
        return nullptr;
    AUDIO_HANDLE *pb = vorbisPlaybackOpen(ah->fname, ah->channels);
    if (pb)
        pb->source = ah;
    return pb;
}

// ---- modules ----------------------------------------------------------------------------

void modplugSettingsApply(unsigned int channels) {
    ModPlug_Settings settings;
    ModPlug_GetSettings(&settings);
    settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING;
    settings.mChannels = static_cast<int>(channels);
    settings.mBits = 16;
    settings.mFrequency = AUDIO_SAMPLE_RATE;
    settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    settings.mStereoSeparation = 256;
    settings.mLoopCount = AUDIO_MODULE_LOOPS;
    ModPlug_SetSettings(&settings);
}

// A playback handle with a module decoder of its own over the resource's bytes.
AUDIO_HANDLE *modulePlaybackOpen(const unsigned char *bytes, unsigned int len, unsigned int channels) {
    if (!bytes || len > INT_MAX)
        return nullptr;
    AUDIO_HANDLE *pb = handleNew(AUDIO_TYPE_TRACKED, channels);
    if (!pb)
        return nullptr;
    ModplugGuard guard;
    modplugSettingsApply(channels);
    ModPlugFile *mod = ModPlug_Load(bytes, static_cast<int>(len));
    if (!mod) {
        std::free(pb);
        return nullptr;
    }
    ModPlug_SetMasterVolume(mod, 512);
    pb->codec_handle = mod;
    pb->usage = 1;
    return pb;
}

void moduleFree(AUDIO_HANDLE *ah) {
    if (ah->codec_handle) {
        ModplugGuard guard;
        ModPlug_Unload(static_cast<ModPlugFile *>(ah->codec_handle));
    }
    std::free(ah->stream_data);
    std::free(ah->data);
    std::free(ah->fname);
    std::free(ah);
}

AUDIO_HANDLE *audioPlayTracked(AUDIO_HANDLE *ah) {
    if (ah->data) {
        usageAdd(ah, 1);
        return ah;
    }
    AUDIO_HANDLE *pb = modulePlaybackOpen(ah->stream_data, ah->stream_data_size, ah->channels);
    if (pb)
        pb->source = ah;
    return pb;
}

int audioDecodeTracked(AUDIO_HANDLE *pb, void *buff, int buff_len, int pos) {
    if (pb->data)
        return audioDecodePreloaded(pb, buff, buff_len, pos);
    if (!pb->codec_handle || buff_len <= 0)
        return 0;
    const int n = ModPlug_Read(static_cast<ModPlugFile *>(pb->codec_handle), buff, buff_len);
    return n < 0 ? 0 : n;
}

// Reads the whole file into a new buffer; false when it cannot be opened or read.
bool fileReadAll(const char *fname, unsigned char **bytes, unsigned int *len) {
    FILESYSTEM_FILE *file = fsFileOpen(fname, "rb");
    if (!file)
        return false;
    bool ok = false;
    unsigned char *buf = nullptr;
    long long size = -1;
    if (fsFileSeek(file, 0, SEEK_END) == 0)
        size = fsFileTell(file);
    if (size > 0 && size <= INT_MAX && fsFileSeek(file, 0, SEEK_SET) == 0) {
        buf = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size)));
        ok = buf && fsFileRead(buf, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    }
    fsFileClose(file);
    if (!ok) {
        std::free(buf);
        return false;
    }
    *bytes = buf;
    *len = static_cast<unsigned int>(size);
    return true;
}

// Renders a whole module once (plus a second of tail) into the resource's data.
bool moduleRender(AUDIO_HANDLE *ah) {
    AUDIO_HANDLE *pb = modulePlaybackOpen(ah->stream_data, ah->stream_data_size, ah->channels);
    if (!pb)
        return false;
    auto *mod = static_cast<ModPlugFile *>(pb->codec_handle);
    bool ok = false;
    {
        ModplugGuard guard;
        const int ms = ModPlug_GetLength(mod);
        const unsigned int frames = (ms < 0 ? 0u : static_cast<unsigned int>(ms / 1000 + 1)) * AUDIO_SAMPLE_RATE;
        if (ms >= 0 && frames <= AUDIO_DECODED_FRAMES_MAX) {
            const unsigned int size = frames << ah->channels;
            ah->data = static_cast<unsigned char *>(std::calloc(size, 1));
            if (ah->data) {
                ah->size = size;
                ModPlug_Read(mod, ah->data, static_cast<int>(size));
                ok = true;
            }
        }
    }
    moduleFree(pb);
    return ok;
}

}  // namespace

AUDIO_HANDLE *audioOpenStreamed(const char *fname, int mode, int channels) {
    if (!fname || (channels != 1 && channels != 2))
        return nullptr;
    AUDIO_HANDLE *ah = handleNew(AUDIO_TYPE_STREAMED, static_cast<unsigned int>(channels));
    if (!ah)
        return nullptr;
    ah->fname = nameCopy(fname);
    if (!ah->fname) {
        std::free(ah);
        return nullptr;
    }
    AUDIO_HANDLE *pb = vorbisPlaybackOpen(fname, ah->channels);
    if (mode == 1) {
        // Kept in source form; a file that is missing or no Vorbis fails here, not at play.
        if (!pb) {
            vorbisFree(ah);
            return nullptr;
        }
        vorbisFree(pb);
        return ah;
    }
    std::free(ah->fname);
    ah->fname = nullptr;
    if (!pb) {
        std::free(ah);
        return nullptr;
    }
    auto *v = static_cast<stb_vorbis *>(pb->codec_handle);
    const unsigned int frames = stb_vorbis_stream_length_in_samples(v);
    if (frames == 0 || frames > AUDIO_DECODED_FRAMES_MAX) {
        vorbisFree(pb);
        std::free(ah);
        return nullptr;
    }
    ah->size = frames << ah->channels;
    // Zeroed, so a stream shorter than its stated length ends in silence.
    ah->data = static_cast<unsigned char *>(std::calloc(ah->size, 1));
    if (!ah->data) {
        vorbisFree(pb);
        std::free(ah);
        return nullptr;
    }
    audioDecodeStreamed(pb, ah->data, static_cast<int>(ah->size), 0);
    vorbisFree(pb);
    return ah;
}

AUDIO_HANDLE *audioOpenTracked(const char *fname, int mode, int channels) {
    if (!fname || (channels != 1 && channels != 2))
        return nullptr;
    unsigned char *bytes = nullptr;
    unsigned int len = 0;
    if (!fileReadAll(fname, &bytes, &len))
        return nullptr;
    AUDIO_HANDLE *ah = handleNew(AUDIO_TYPE_TRACKED, static_cast<unsigned int>(channels));
    if (!ah) {
        std::free(bytes);
        return nullptr;
    }
    ah->stream_data = bytes;
    ah->stream_data_size = len;
    if (mode == 1) {
        // Kept in source form; a module libmodplug cannot read fails here, not at play.
        AUDIO_HANDLE *probe = modulePlaybackOpen(bytes, len, ah->channels);
        if (!probe) {
            moduleFree(ah);
            return nullptr;
        }
        moduleFree(probe);
        return ah;
    }
    const bool rendered = moduleRender(ah);
    std::free(ah->stream_data);
    ah->stream_data = nullptr;
    ah->stream_data_size = 0;
    if (!rendered) {
        moduleFree(ah);
        return nullptr;
    }
    return ah;
}

bool audioIsPlaybackHandle(const AUDIO_HANDLE *ah) {
    return ah->codec_handle != nullptr;
}

AUDIO_HANDLE *audioPlay(AUDIO_HANDLE *ah, int channels, int loop) {
    (void)channels;
    (void)loop;
    if (!ah)
        return nullptr;
    switch (ah->type) {
    case AUDIO_TYPE_STREAMED: return audioPlayStreamed(ah);
    case AUDIO_TYPE_TRACKED: return audioPlayTracked(ah);
    default: return nullptr;
    }
}

int audioDecode(AUDIO_HANDLE *ah, void *buff, int buff_len, int pos) {
    switch (ah->type) {
    case AUDIO_TYPE_STREAMED: return audioDecodeStreamed(ah, buff, buff_len, pos);
    case AUDIO_TYPE_TRACKED: return audioDecodeTracked(ah, buff, buff_len, pos);
    default: return 0;
    }
}

int audioDecodePreloaded(const AUDIO_HANDLE *ah, void *buff, int buff_len, int pos) {
    if (pos < 0 || buff_len <= 0 || static_cast<unsigned int>(pos) >= ah->size)
        return 0;
    const unsigned int left = ah->size - static_cast<unsigned int>(pos);
    const int n = left < static_cast<unsigned int>(buff_len) ? static_cast<int>(left) : buff_len;
    std::memcpy(buff, ah->data + pos, static_cast<size_t>(n));
    return n;
}

AUDIO_HANDLE *audioUnload(AUDIO_HANDLE *pb) {
    if (!pb)
        return nullptr;
    if (!audioIsPlaybackHandle(pb)) {
        // A decoded resource: one playback fewer; it stays loaded for the next.
        usageAdd(pb, -1);
        return pb;
    }
    if (usageAdd(pb, -1) != 0)
        return pb;
    if (pb->type == AUDIO_TYPE_STREAMED)
        vorbisFree(pb);
    else
        moduleFree(pb);
    return nullptr;
}

AUDIO_HANDLE *audioResourceRelease(AUDIO_HANDLE *resource) {
    if (!resource)
        return nullptr;
    audioResourceStop(resource);
    if (resource->type == AUDIO_TYPE_STREAMED)
        vorbisFree(resource);
    else
        moduleFree(resource);
    return nullptr;
}
