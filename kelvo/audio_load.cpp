// audio_load: sound resources for the mixer. Ogg Vorbis (stb_vorbis) and tracker modules
// (libmodplug), either decoded completely at load time, when every playback shares the
// PCM, or kept in source form, when each playback gets a decoder of its own. Files are read
// through the file layer, so members of mounted images play too.
// Ownership: the caller owns a resource until kl_sound_unload, which first stops every
// playback of it. A decoded resource is its own playback handle and only counts its
// playbacks; a playback handle of a source-form resource serves one slot and is freed,
// with its decoder and file, when the main thread reaps that slot.
// libmodplug keeps its settings and mixing buffers in process-wide state: every module uses
// one setting (stereo; mono is mixed down here), so no load changes another's render, and
// every call into it holds a lock of its own: the sound thread takes it (inside the mixer's lock) only around
// the read of a streamed module, and a render takes it one short chunk at a time, so the
// mixer's lock is never held for a render and the sound thread never waits long.
// A Vorbis file is read whole in one call and decoded from memory; a playback of a resource
// in source form reads its own copy when it starts, so the sound thread never reads a file.
// stb_vorbis sees the bytes only after their comment header's lengths and their setup
// header's codebooks are checked (those it would compute from with undefined arithmetic are
// refused), and works in an arena of ours; a decoded load's stated length is checked against
// the file's size. Its samples are taken as floats and made 16-bit here, saturating, because
// its own conversion overflows an int on the huge samples a damaged stream decodes to.
#include "audio.h"

#include "filesystem.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <libmodplug/modplug.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A decoded sound never holds more than ten minutes: a damaged length field must not
// become a huge allocation.
constexpr unsigned int AUDIO_DECODED_FRAMES_MAX = 600u * AUDIO_SAMPLE_RATE;
// The most one Vorbis packet decodes to is 4096 frames (half of the largest block, 8192
// samples), and every packet that yields frames takes at least one byte of the file. So no
// stream holds more than 4096 frames per byte of its file; a longer stated length is damage,
// refused before anything is allocated for it.
constexpr unsigned long long AUDIO_VORBIS_FRAMES_PER_BYTE_MAX = 4096;
// A Vorbis file is read whole into memory, so its size is held to what the largest decoded
// sound may take (ten minutes of 16-bit stereo, about 106 MB). Compressed sound is a small
// fraction of its PCM: only a damaged or hostile file comes near this.
constexpr size_t AUDIO_VORBIS_FILE_BYTES_MAX = size_t{AUDIO_DECODED_FRAMES_MAX} * 4;
// stb_vorbis works in an arena we give it and then never allocates on its own, so its error
// paths cannot leak, and a damaged setup can claim no more memory, nor loop over more
// codebook entries, than the largest arena holds. A usual 44.1 kHz stereo setup takes about
// 190 KB, a six-channel 48 kHz one at top quality about 760 KB.
constexpr int AUDIO_VORBIS_ARENA_BYTES[] = {256 << 10, 2 << 20};
constexpr int AUDIO_MODULE_LOOPS = 55;
// One piece of a render: about 46 ms of sound, rendered in well under a millisecond, which
// is as long as the sound thread can wait for libmodplug.
constexpr unsigned int AUDIO_RENDER_CHUNK_FRAMES = 2048;

using ModplugGuard = std::lock_guard<std::mutex>;

std::mutex &modplugLock() {
    static std::mutex lock;
    return lock;
}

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
    // Modules are the music; Vorbis sounds are effects until the program says otherwise.
    ah->kind = type == AUDIO_TYPE_TRACKED ? AUDIO_KIND_MUSIC : AUDIO_KIND_EFFECTS;
    ah->pos = 0;
    ah->codec_handle = nullptr;
    ah->codec_memory = nullptr;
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

// The stream's header packets after the first, the comment header and the setup header,
// gathered from the pages at the start of the file's bytes; false when a page is malformed or
// the bytes end first.
bool vorbisHeaderPackets(const unsigned char *file, size_t len, std::vector<unsigned char> &comments,
                         std::vector<unsigned char> &setup) {
    int packets = 0;
    for (size_t at = 0; len - at >= 27 && std::memcmp(file + at, "OggS", 4) == 0;) {
        const size_t segments = file[at + 26];
        if (len - at - 27 < segments)
            return false;
        const unsigned char *lacing = file + at + 27;
        at += 27 + segments;
        for (size_t i = 0; i < segments; i++) {
            if (len - at < lacing[i])
                return false;
            if (packets == 1 || packets == 2) {
                std::vector<unsigned char> &packet = packets == 1 ? comments : setup;
                packet.insert(packet.end(), file + at, file + at + lacing[i]);
            }
            at += lacing[i];
            if (lacing[i] < 255 && ++packets == 3)
                return true;
        }
    }
    return false;
}

uint32_t vorbisWord(const std::vector<unsigned char> &p, size_t at) {
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

// stb_vorbis takes the comment count as it finds it and walks that many entries again when
// it gives up, so a damaged count of two billion costs seconds. Every length here must fit
// in the bytes that follow it.
bool vorbisCommentsPlausible(const std::vector<unsigned char> &p) {
    size_t at = 7;  // packet type 3 and "vorbis"
    if (p.size() < at + 4 || vorbisWord(p, at) > p.size() - at - 4)
        return false;
    at += 4 + vorbisWord(p, at);
    if (p.size() - at < 4 || vorbisWord(p, at) > (p.size() - at - 4) / 4)
        return false;
    const uint32_t count = vorbisWord(p, at);
    at += 4;
    for (uint32_t i = 0; i < count; i++) {
        if (p.size() - at < 4 || vorbisWord(p, at) > p.size() - at - 4)
            return false;
        at += 4 + vorbisWord(p, at);
    }
    return true;
}

// The setup header's bits, least significant first as Vorbis packs them; a read past the end
// gives zeros and marks the reader spent.
struct VorbisBits {
    const std::vector<unsigned char> &p;
    size_t bit = 0;
    bool spent = false;

    uint32_t get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; i++, bit++) {
            if (bit / 8 >= p.size()) {
                spent = true;
                return 0;
            }
            v |= static_cast<uint32_t>(p[bit / 8] >> (bit % 8) & 1u) << i;
        }
        return v;
    }
};

int vorbisIlog(uint32_t v) {
    int bits = 0;
    for (; v; v >>= 1)
        bits++;
    return bits;
}

// A lattice codebook's number of values per dimension, found as stb_vorbis finds it (float
// arithmetic whose results it converts to int unchecked), but with every conversion checked
// first: 0 when one would not fit an int or stb_vorbis refuses the result itself.
uint32_t vorbisLatticeValues(uint32_t entries, uint32_t dimensions) {
    if (entries == 0 || dimensions == 0)
        return 0;
    const double root = std::floor(
        std::exp(static_cast<float>(std::log(static_cast<float>(entries))) / static_cast<float>(dimensions)));
    if (!(root >= 0 && root < INT_MAX))
        return 0;
    int r = static_cast<int>(root);
    const auto power = [dimensions](int base) {
        return std::pow(static_cast<float>(base), static_cast<double>(dimensions));
    };
    if (!(power(r + 1) < INT_MAX))
        return 0;
    if (std::floor(power(r + 1)) <= entries)
        ++r;
    if (power(r + 1) <= entries || std::floor(power(r)) > entries)
        return 0;
    return static_cast<uint32_t>(r);
}

// One codebook's header skipped over: false when it is damaged, or when it holds what
// stb_vorbis would decode with undefined arithmetic: a lattice too large for its sums (above),
// or, in a codebook of at most 8 entries (which it searches entry by entry with a mask of
// 1 << length, minus one, in an int), a codeword of 31 bits.
bool vorbisCodebookSafe(VorbisBits &b) {
    if (b.get(24) != 0x564342)
        return false;
    const uint32_t dimensions = b.get(16);
    const uint32_t entries = b.get(24);
    uint32_t longest = 0;
    if (b.get(1)) {  // ordered: runs of entries, each run one bit longer
        uint32_t length = b.get(5) + 1;
        for (uint32_t entry = 0; entry < entries && !b.spent; length++) {
            entry += b.get(vorbisIlog(entries - entry));
            longest = length;
            if (length >= 32 || entry > entries)
                return false;
        }
    } else {
        const bool sparse = b.get(1);
        for (uint32_t entry = 0; entry < entries && !b.spent; entry++)
            if (!sparse || b.get(1))
                longest = std::max(longest, b.get(5) + 1);
    }
    if (entries <= 8 && longest >= 31)
        return false;
    const uint32_t lookup = b.get(4);
    if (lookup == 0)
        return !b.spent;
    if (lookup > 2)
        return false;
    b.get(32);  // minimum
    b.get(32);  // delta
    const uint32_t value_bits = b.get(4) + 1;
    b.get(1);  // sequence flag
    // The values themselves are skipped: the lattice's, or one per entry and dimension.
    const unsigned long long values =
        lookup == 1 ? vorbisLatticeValues(entries, dimensions) : static_cast<unsigned long long>(entries) * dimensions;
    if (values == 0 || values * value_bits > b.p.size() * 8 - std::min(b.bit, b.p.size() * 8))
        return false;
    b.bit += static_cast<size_t>(values * value_bits);
    return !b.spent && b.bit <= b.p.size() * 8;
}

// The setup header's codebooks (the part of it stb_vorbis computes from before decoding):
// true when each is one stb_vorbis decodes with defined arithmetic.
bool vorbisSetupSafe(const std::vector<unsigned char> &p) {
    if (p.size() < 8 || p[0] != 5 || std::memcmp(p.data() + 1, "vorbis", 6) != 0)
        return false;
    VorbisBits b{p};
    b.bit = 7 * 8;
    const uint32_t codebooks = b.get(8) + 1;
    for (uint32_t i = 0; i < codebooks; i++)
        if (!vorbisCodebookSafe(b))
            return false;
    return true;
}

// A decoder over a whole file in memory (which must outlive it), working in memory of its
// own (handed back in `memory`): the smallest of the arena sizes that its setup fits.
stb_vorbis *vorbisOpen(const unsigned char *file, size_t len, unsigned char **memory) {
    std::vector<unsigned char> comments, setup;
    if (len > AUDIO_VORBIS_FILE_BYTES_MAX || !vorbisHeaderPackets(file, len, comments, setup) ||
        !vorbisCommentsPlausible(comments) || !vorbisSetupSafe(setup))
        return nullptr;
    for (int bytes : AUDIO_VORBIS_ARENA_BYTES) {
        auto *arena = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(bytes)));
        if (!arena)
            return nullptr;
        stb_vorbis_alloc alloc{reinterpret_cast<char *>(arena), bytes};
        int error = 0;
        stb_vorbis *v = stb_vorbis_open_memory(file, static_cast<int>(len), &error, &alloc);
        if (v) {
            *memory = arena;
            return v;
        }
        std::free(arena);
        if (error != VORBIS_outofmem)
            return nullptr;
    }
    return nullptr;
}

// A fresh playback handle decoding `fname` from its own copy of the file, read in one go;
// null when the file is missing, too large or no valid Ogg Vorbis.
AUDIO_HANDLE *vorbisPlaybackOpen(const char *fname, unsigned int channels) {
    size_t len = 0;
    auto *file = static_cast<unsigned char *>(fsFileReadAll(fname, AUDIO_VORBIS_FILE_BYTES_MAX, &len));
    AUDIO_HANDLE *pb = file ? handleNew(AUDIO_TYPE_STREAMED, channels) : nullptr;
    stb_vorbis *v = pb ? vorbisOpen(file, len, &pb->codec_memory) : nullptr;
    if (!v) {
        std::free(pb);
        std::free(file);
        return nullptr;
    }
    pb->codec_handle = v;
    pb->stream_data = file;
    pb->stream_data_size = static_cast<unsigned int>(len);
    pb->usage = 1;
    return pb;
}

// A decoded sample as 16-bit PCM, rounded as stb_vorbis rounds it (x times 32768 to the
// nearest integer, halves to even) and held to the 16-bit range; not-a-number is silence. The
// conversion is ours because stb_vorbis's own does its arithmetic in int and overflows on the
// huge samples a damaged stream decodes to.
int16_t vorbisPcm(float x) {
    if (x != x)
        return 0;
    const double scaled = std::clamp(static_cast<double>(x) * 32768.0, -32768.0, 32767.0);
    return static_cast<int16_t>(std::nearbyint(scaled));
}

// Where each channel of a stream of up to six goes in stereo (the Vorbis channel order): both
// sides for a centre or mono channel. Streams of two, or more than six, channels give their
// first two as they are. This is the mapping stb_vorbis's 16-bit interface applies.
constexpr unsigned char VORBIS_LEFT = 1, VORBIS_RIGHT = 2, VORBIS_BOTH = 3;
constexpr unsigned char VORBIS_SIDES[7][6] = {
    {},
    {VORBIS_BOTH},
    {VORBIS_LEFT, VORBIS_RIGHT},
    {VORBIS_LEFT, VORBIS_BOTH, VORBIS_RIGHT},
    {VORBIS_LEFT, VORBIS_RIGHT, VORBIS_LEFT, VORBIS_RIGHT},
    {VORBIS_LEFT, VORBIS_BOTH, VORBIS_RIGHT, VORBIS_LEFT, VORBIS_RIGHT},
    {VORBIS_LEFT, VORBIS_BOTH, VORBIS_RIGHT, VORBIS_LEFT, VORBIS_RIGHT, VORBIS_BOTH},
};
constexpr int VORBIS_CHANNELS_MAX = 16;  // stb_vorbis's own limit
constexpr int VORBIS_BLOCK_FRAMES = 256;

// Up to `frames` stereo frames of 16-bit PCM into `out`, decoded as floats a block at a time
// (never more than `out` has room for, so a stream gives up none of its frames between calls).
int vorbisFramesStereo(stb_vorbis *v, int16_t *out, int frames) {
    const int channels = std::min(stb_vorbis_get_info(v).channels, VORBIS_CHANNELS_MAX);
    if (channels <= 0)
        return 0;
    float block[VORBIS_CHANNELS_MAX][VORBIS_BLOCK_FRAMES];
    float *planes[VORBIS_CHANNELS_MAX];
    for (int c = 0; c < channels; c++)
        planes[c] = block[c];
    const bool mapped = channels != 2 && channels <= 6;
    int done = 0;
    while (done < frames) {
        const int want = std::min(VORBIS_BLOCK_FRAMES, frames - done);
        const int got = stb_vorbis_get_samples_float(v, channels, planes, want);
        if (got <= 0)
            break;
        for (int i = 0; i < got; i++) {
            float left = 0, right = 0;
            if (mapped) {
                for (int c = 0; c < channels; c++) {
                    left += VORBIS_SIDES[channels][c] & VORBIS_LEFT ? block[c][i] : 0.0f;
                    right += VORBIS_SIDES[channels][c] & VORBIS_RIGHT ? block[c][i] : 0.0f;
                }
            } else {
                left = block[0][i];
                right = channels > 1 ? block[1][i] : 0.0f;
            }
            out[2 * (done + i)] = vorbisPcm(left);
            out[2 * (done + i) + 1] = vorbisPcm(right);
        }
        done += got;
    }
    return done;
}

int vorbisDecodeStereo(stb_vorbis *v, int16_t *out, int buff_len) {
    return vorbisFramesStereo(v, out, buff_len / 4) * 4;
}

// Bytes of mono PCM in `out` (room for buff_len bytes), mixed down from the stereo frames
// `stereo(block, frames)` renders a block at a time; both decoders' mono goes through here.
template <int BLOCK_FRAMES, typename StereoFrames>
int audioMonoFromStereo(int16_t *out, int buff_len, StereoFrames stereo) {
    int16_t block[2 * BLOCK_FRAMES];
    const int samples = buff_len / 2;
    int done = 0;
    while (done < samples) {
        const int want = std::min(BLOCK_FRAMES, samples - done);
        const int frames = stereo(block, want);
        for (int i = 0; i < frames; i++)
            out[done + i] = audioSampleMix(block[2 * i], block[2 * i + 1]);
        done += frames;
        if (frames < want)
            break;
    }
    return done * 2;
}

int vorbisDecodeMono(stb_vorbis *v, int16_t *out, int buff_len) {
    return audioMonoFromStereo<VORBIS_BLOCK_FRAMES>(
        out, buff_len, [v](int16_t *block, int frames) { return vorbisFramesStereo(v, block, frames); });
}

int audioDecodeStreamed(AUDIO_HANDLE *pb, void *buff, int buff_len, int64_t pos) {
    if (pb->data)
        return audioDecodePreloaded(pb, buff, buff_len, pos);
    auto *v = static_cast<stb_vorbis *>(pb->codec_handle);
    if (!v || buff_len <= 0)
        return 0;
    auto *out = static_cast<int16_t *>(buff);
    return pb->channels == 2 ? vorbisDecodeStereo(v, out, buff_len) : vorbisDecodeMono(v, out, buff_len);
}

// Frees a Vorbis handle once its count falls to zero: decoder, file bytes, PCM, name.
void vorbisFree(AUDIO_HANDLE *ah) {
    if (ah->codec_handle)
        stb_vorbis_close(static_cast<stb_vorbis *>(ah->codec_handle));
    std::free(ah->codec_memory);  // after the close: the decoder lives in it
    std::free(ah->stream_data);   // and reads from these
    std::free(ah->data);
    std::free(ah->fname);
    std::free(ah);
}

bool vorbisLengthPlausible(unsigned int frames, long long file_size) {
    return frames != 0 && frames <= AUDIO_DECODED_FRAMES_MAX && file_size > 0 &&
           frames <= static_cast<unsigned long long>(file_size) * AUDIO_VORBIS_FRAMES_PER_BYTE_MAX;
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

// The one setting every module is loaded and rendered with. libmodplug's settings and mixer
// belong to the whole process, and a module renders with whatever they are at each read, so a
// load that changed them (a mono one, say) would change every stream already playing. All
// modules render in stereo; a mono sound is mixed down from that here.
void modplugSettingsEnsure() {
    ModPlug_Settings settings;
    ModPlug_GetSettings(&settings);
    const ModPlug_Settings before = settings;
    settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING;
    settings.mChannels = 2;
    settings.mBits = 16;
    settings.mFrequency = AUDIO_SAMPLE_RATE;
    settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    settings.mStereoSeparation = 256;
    settings.mLoopCount = AUDIO_MODULE_LOOPS;
    // Applying them resets the shared mixer: only done when something else changed them.
    if (std::memcmp(&settings, &before, sizeof settings) != 0)
        ModPlug_SetSettings(&settings);
}

// A playback handle with a module decoder of its own over the resource's bytes.
AUDIO_HANDLE *modulePlaybackOpen(const unsigned char *bytes, unsigned int len, unsigned int channels) {
    if (!bytes || len > INT_MAX)
        return nullptr;
    AUDIO_HANDLE *pb = handleNew(AUDIO_TYPE_TRACKED, channels);
    if (!pb)
        return nullptr;
    ModplugGuard guard(modplugLock());
    modplugSettingsEnsure();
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
        ModplugGuard guard(modplugLock());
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

int moduleReadStereo(ModPlugFile *mod, void *buff, int buff_len) {
    ModplugGuard guard(modplugLock());
    const int n = ModPlug_Read(mod, buff, buff_len & ~3);
    return n < 0 ? 0 : std::min(n, buff_len) & ~3;
}

// Rendered in stereo and mixed down as the Vorbis mono path is.
int moduleReadMono(ModPlugFile *mod, int16_t *out, int buff_len) {
    return audioMonoFromStereo<1024>(
        out, buff_len, [mod](int16_t *block, int frames) { return moduleReadStereo(mod, block, 4 * frames) / 4; });
}

// Bytes of `channels`-channel 16-bit PCM rendered into `buff`.
int moduleRead(ModPlugFile *mod, void *buff, int buff_len, unsigned int channels) {
    if (channels == 2)
        return moduleReadStereo(mod, buff, buff_len);
    return moduleReadMono(mod, static_cast<int16_t *>(buff), buff_len);
}

int audioDecodeTracked(AUDIO_HANDLE *pb, void *buff, int buff_len, int64_t pos) {
    if (pb->data)
        return audioDecodePreloaded(pb, buff, buff_len, pos);
    if (!pb->codec_handle || buff_len <= 0)
        return 0;
    return moduleRead(static_cast<ModPlugFile *>(pb->codec_handle), buff, buff_len, pb->channels);
}

// Bytes of a render: the song's whole seconds plus one; 0 when that passes the cap.
unsigned int moduleRenderSize(ModPlugFile *mod, unsigned int channels) {
    int ms;
    {
        ModplugGuard guard(modplugLock());
        ms = ModPlug_GetLength(mod);
    }
    if (ms < 0)
        return 0;
    const unsigned long long frames = (static_cast<unsigned long long>(ms) / 1000u + 1u) * AUDIO_SAMPLE_RATE;
    return frames <= AUDIO_DECODED_FRAMES_MAX ? static_cast<unsigned int>(frames << channels) : 0;
}

// Renders into `out` until it is full or the song ends; the rest stays as it was (zeros).
void moduleRenderInto(ModPlugFile *mod, unsigned char *out, unsigned int size, unsigned int channels) {
    const unsigned int chunk = AUDIO_RENDER_CHUNK_FRAMES << channels;
    for (unsigned int done = 0; done < size;) {
        const int n = moduleRead(mod, out + done, static_cast<int>(std::min(chunk, size - done)), channels);
        if (n <= 0)
            break;
        done += static_cast<unsigned int>(n);
    }
}

// Renders a whole module once (plus a second of tail) into the resource's data.
bool moduleRender(AUDIO_HANDLE *ah) {
    AUDIO_HANDLE *pb = modulePlaybackOpen(ah->stream_data, ah->stream_data_size, ah->channels);
    if (!pb)
        return false;
    auto *mod = static_cast<ModPlugFile *>(pb->codec_handle);
    const unsigned int size = moduleRenderSize(mod, ah->channels);
    ah->data = size ? static_cast<unsigned char *>(std::calloc(size, 1)) : nullptr;
    if (ah->data) {
        ah->size = size;
        moduleRenderInto(mod, ah->data, size, ah->channels);
    }
    moduleFree(pb);
    return ah->data != nullptr;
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
    if (!vorbisLengthPlausible(frames, pb->stream_data_size)) {
        vorbisFree(pb);
        std::free(ah);
        return nullptr;
    }
    ah->size = frames << ah->channels;
    ah->data = static_cast<unsigned char *>(std::malloc(ah->size));
    if (!ah->data) {
        vorbisFree(pb);
        std::free(ah);
        return nullptr;
    }
    // A stream shorter than its stated length ends in silence; only that rest is zeroed.
    const int decoded = audioDecodeStreamed(pb, ah->data, static_cast<int>(ah->size), 0);
    std::memset(ah->data + decoded, 0, ah->size - static_cast<unsigned int>(decoded));
    vorbisFree(pb);
    return ah;
}

AUDIO_HANDLE *audioOpenTracked(const char *fname, int mode, int channels) {
    if (!fname || (channels != 1 && channels != 2))
        return nullptr;
    size_t len = 0;
    auto *bytes = static_cast<unsigned char *>(fsFileReadAll(fname, INT_MAX, &len));
    if (!bytes || len == 0) {
        std::free(bytes);
        return nullptr;
    }
    AUDIO_HANDLE *ah = handleNew(AUDIO_TYPE_TRACKED, static_cast<unsigned int>(channels));
    if (!ah) {
        std::free(bytes);
        return nullptr;
    }
    ah->stream_data = bytes;
    ah->stream_data_size = static_cast<unsigned int>(len);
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
    case AUDIO_TYPE_STREAMED:
        return audioPlayStreamed(ah);
    case AUDIO_TYPE_TRACKED:
        return audioPlayTracked(ah);
    default:
        return nullptr;
    }
}

int audioDecode(AUDIO_HANDLE *ah, void *buff, int buff_len, int64_t pos) {
    switch (ah->type) {
    case AUDIO_TYPE_STREAMED:
        return audioDecodeStreamed(ah, buff, buff_len, pos);
    case AUDIO_TYPE_TRACKED:
        return audioDecodeTracked(ah, buff, buff_len, pos);
    default:
        return 0;
    }
}

int audioDecodePreloaded(const AUDIO_HANDLE *ah, void *buff, int buff_len, int64_t pos) {
    if (pos < 0 || buff_len <= 0 || pos >= static_cast<int64_t>(ah->size))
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
