// platform_sound: the sound output device over SDL's audio subsystem. It owns the one
// output, opened paused with the caller's rate, format and buffer size; SDL's audio thread
// then calls the caller's fetch function for each buffer, with the caller's user data.
// When SDL cannot open a device a silent output of our own takes its place: a thread that
// asks for the same buffers at the pace a device would play them and drops them, so a game
// without a sound card plays on unchanged. Closing waits for the calling thread, so the
// caller may free what its fetch function reads as soon as hov_sound_close returns.
#include "hov.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The output that replaces a device nobody can hear. Its lock guards the two flags only;
// the fetch function runs outside it.
struct SILENT_OUTPUT {
    SDL_Thread *thread;
    SDL_mutex *lock;
    SDL_cond *wake;
    bool playing;
    bool closing;
    unsigned char *buffer;
    int bytes;
    Uint64 frames;  // per buffer
    Uint64 rate;    // frames per second
};

struct SOUND_DEVICE {
    SDL_AudioDeviceID id;   // the device SDL opened, 0 when none
    SILENT_OUTPUT *silent;  // the stand-in, null when none
    HOV_SOUND_CALLBACK fetch_audio;
    void *userdata;
};

SOUND_DEVICE sound_device = {0, nullptr, nullptr, nullptr};

constexpr SDL_AudioFormat sdl_formats[] = {AUDIO_S16LSB, AUDIO_S8};
constexpr int bytes_per_sample[] = {2, 1};

void soundRefill(void *userdata, Uint8 *stream, int len) {
    auto *device = static_cast<SOUND_DEVICE *>(userdata);
    device->fetch_audio(device->userdata, stream, len);
}

bool soundSettingsValid(const HOV_SOUND_SETTINGS &settings) {
    return settings.callback && settings.channels > 0 && settings.channels <= 8 && settings.sample_rate > 0 &&
           static_cast<unsigned int>(settings.format) <= HOV_SAMPLE_FORMAT_S8 &&
           settings.samples >= settings.channels && settings.samples / settings.channels <= 65535;
}

// SDL's words for why the device did not open, kept before anything else can replace them.
void soundReasonKeep(char *reason, size_t size) {
    const char *error = SDL_GetError();
    std::snprintf(reason, size, "%s", error && *error ? error : "no reason given");
}

// Opens the device SDL's environment asks for (SDL_AUDIODRIVER included); on failure the
// reason is in `reason`.
bool soundDeviceOpen(const HOV_SOUND_SETTINGS &settings, char *reason, size_t size) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        soundReasonKeep(reason, size);
        return false;
    }
    // SDL counts a buffer in frames; the settings count single samples.
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(settings.sample_rate);
    want.format = sdl_formats[settings.format];
    want.channels = static_cast<Uint8>(settings.channels);
    want.samples = static_cast<Uint16>(settings.samples / settings.channels);
    want.callback = soundRefill;
    want.userdata = &sound_device;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        soundReasonKeep(reason, size);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sound_device.id = id;  // opened paused
    return true;
}

// Waits until the deadline (in SDL ticks) has passed, or until the output is paused or
// closed; the lock is held.
void silentWaitUntil(SILENT_OUTPUT *s, Uint64 deadline) {
    while (s->playing && !s->closing) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline)
            return;
        SDL_CondWaitTimeout(s->wake, s->lock, static_cast<Uint32>(deadline - now));
    }
}

// Deadlines count from the moment play began, so the pace does not drift with the time
// each fetch takes: after n buffers exactly n buffers' worth of time has passed.
int silentRun(void *data) {
    auto *s = static_cast<SILENT_OUTPUT *>(data);
    Uint64 start = 0, fetched = 0;
    bool restart = true;
    SDL_LockMutex(s->lock);
    while (!s->closing) {
        if (!s->playing) {
            SDL_CondWait(s->wake, s->lock);
            restart = true;
            continue;
        }
        if (restart) {
            start = SDL_GetTicks64();
            fetched = 0;
            restart = false;
        }
        SDL_UnlockMutex(s->lock);
        sound_device.fetch_audio(sound_device.userdata, s->buffer, s->bytes);
        SDL_LockMutex(s->lock);
        fetched++;
        silentWaitUntil(s, start + fetched * s->frames * 1000 / s->rate);
    }
    SDL_UnlockMutex(s->lock);
    return 0;
}

void silentRelease(SILENT_OUTPUT *s) {
    if (s->wake)
        SDL_DestroyCond(s->wake);
    if (s->lock)
        SDL_DestroyMutex(s->lock);
    std::free(s->buffer);
    std::free(s);
}

SILENT_OUTPUT *silentOpen(const HOV_SOUND_SETTINGS &settings) {
    auto *s = static_cast<SILENT_OUTPUT *>(std::calloc(1, sizeof(SILENT_OUTPUT)));
    if (!s)
        return nullptr;
    const int sample_bytes = bytes_per_sample[settings.format];
    s->bytes = static_cast<int>(settings.samples) * sample_bytes;
    s->frames = settings.samples / settings.channels;
    s->rate = settings.sample_rate;
    s->buffer = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(s->bytes)));
    s->lock = SDL_CreateMutex();
    s->wake = SDL_CreateCond();
    if (s->buffer && s->lock && s->wake)
        s->thread = SDL_CreateThread(silentRun, "hov silent sound", s);
    if (!s->thread) {
        silentRelease(s);
        return nullptr;
    }
    return s;
}

void silentPlaying(SILENT_OUTPUT *s, bool playing) {
    SDL_LockMutex(s->lock);
    s->playing = playing;
    SDL_CondSignal(s->wake);
    SDL_UnlockMutex(s->lock);
}

void silentClose(SILENT_OUTPUT *s) {
    SDL_LockMutex(s->lock);
    s->closing = true;
    SDL_CondSignal(s->wake);
    SDL_UnlockMutex(s->lock);
    SDL_WaitThread(s->thread, nullptr);
    silentRelease(s);
}

}  // namespace

int hov_sound_open(HOV_SOUND_SETTINGS settings) {
    if (sound_device.id != 0 || sound_device.silent || !soundSettingsValid(settings))
        return -1;
    sound_device.fetch_audio = settings.callback;
    sound_device.userdata = settings.userdata;
    char reason[256];
    if (soundDeviceOpen(settings, reason, sizeof reason))
        return 0;
    hov_report("ridIdoda: Unable to open audio (%s), playing on without sound\n", reason);
    sound_device.silent = silentOpen(settings);
    return sound_device.silent ? 0 : -1;
}

int hov_sound_audible() {
    return sound_device.id != 0;
}

void hov_sound_control(HOV_SOUND_COMMAND command) {
    if (command != HOV_SOUND_COMMAND_PLAY && command != HOV_SOUND_COMMAND_PAUSE)
        return;
    const bool play = command == HOV_SOUND_COMMAND_PLAY;
    if (sound_device.id != 0)
        SDL_PauseAudioDevice(sound_device.id, play ? 0 : 1);
    else if (sound_device.silent)
        silentPlaying(sound_device.silent, play);
}

void hov_sound_close() {
    if (sound_device.id != 0) {
        SDL_CloseAudioDevice(sound_device.id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (sound_device.silent)
        silentClose(sound_device.silent);
    sound_device = SOUND_DEVICE{0, nullptr, nullptr, nullptr};
}
