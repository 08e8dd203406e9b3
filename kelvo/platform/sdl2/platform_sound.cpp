// platform_sound: the sound output device over SDL's audio subsystem. It owns the one
// device, opened paused with the caller's rate, format and buffer size; SDL's audio thread
// then calls the caller's fetch function for each buffer, with the caller's user data.
// Closing waits for that thread, so the caller may free what its fetch function reads as
// soon as hov_sound_close returns. SDL converts to the hardware's format when it differs.
#include "hov.h"

#include <SDL.h>

#include <cstdio>

namespace {

struct SOUND_DEVICE {
    SDL_AudioDeviceID id;
    HOV_SOUND_CALLBACK fetch_audio;
    void *userdata;
};

SOUND_DEVICE sound_device = {0, nullptr, nullptr};

constexpr SDL_AudioFormat sdl_formats[] = {AUDIO_S16LSB, AUDIO_S8};

void soundRefill(void *userdata, Uint8 *stream, int len) {
    auto *device = static_cast<SOUND_DEVICE *>(userdata);
    device->fetch_audio(device->userdata, stream, len);
}

}  // namespace

int hov_sound_open(HOV_SOUND_SETTINGS settings) {
    if (sound_device.id != 0 || !settings.callback || settings.channels == 0 ||
        static_cast<unsigned int>(settings.format) > HOV_SAMPLE_FORMAT_S8)
        return -1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "res %i\n", -1);
        return -1;
    }
    sound_device.fetch_audio = settings.callback;
    sound_device.userdata = settings.userdata;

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
        std::fprintf(stderr, "res %i\n", -1);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    sound_device.id = id;  // opened paused
    return 0;
}

void hov_sound_control(HOV_SOUND_COMMAND command) {
    if (sound_device.id == 0)
        return;
    if (command == HOV_SOUND_COMMAND_PLAY)
        SDL_PauseAudioDevice(sound_device.id, 0);
    else if (command == HOV_SOUND_COMMAND_PAUSE)
        SDL_PauseAudioDevice(sound_device.id, 1);
}

void hov_sound_close() {
    if (sound_device.id == 0)
        return;
    SDL_CloseAudioDevice(sound_device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound_device = SOUND_DEVICE{0, nullptr, nullptr};
}
