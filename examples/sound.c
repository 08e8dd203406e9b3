/* sound: sound control. A tracker module (tune.mod, composed at build time by modcompose)
 * plays as music, rendered while it plays; a short Ogg Vorbis effect (beep.ogg, made by
 * sfxsynth) is decoded at load and played every second. The volumes have three levels: each
 * playback's own, the kind's (music or effects) and the master one. Space pauses and resumes
 * the music (the library has no pause: the music's volume goes to 0 while it plays on), S
 * stops it for good; escape ends the example. */
#include <rididoda.h>
#include <stdio.h>

#include "frames.h"

int main(int argc, char **argv) {
    int limit = frames_limit(argc, argv);
    KELVO_INPUT_MAP keys;
    void *music, *beep;
    int frame, song, beeps = 0, paused = 0, was_down = 0;

    if (!kl_init_custom("sound", 640, 480, 0, "rididoda-examples", NULL))
        return 1;
    /* preload 1: rendered while playing; makemono 2: stereo. */
    music = kl_sound_tracked_load("tune.mod", 1, 2);
    /* preload 0: decoded now, cheap to start often. */
    beep = kl_sound_streamed_load("beep.ogg", 0, 2);
    if (!music || !beep) {
        fprintf(stderr, "sound: could not load tune.mod or beep.ogg\n");
        return 1;
    }
    printf("sound: %s\n", kl_audio_available() ? "playing on a sound device" : "no sound device, mixing silently");

    /* Modules count as music, Vorbis sounds as effects; an options screen sets these. */
    kl_sound_volume_set(KELVO_SOUND_MASTER, 100);
    kl_sound_volume_set(KELVO_SOUND_MUSIC, 64);
    kl_sound_volume_set(KELVO_SOUND_EFFECTS, 128);
    song = kl_sound_play(music, 0, 128, 128, 0); /* the key names this playback */

    keys = kl_keymapping_get();
    keys.a = HOV_KEY_SPACE;
    keys.b = HOV_KEY_s;
    kl_keymapping_set(keys);

    for (frame = 0; limit < 0 || frame < limit; frame++) {
        KELVO_KEYS k = kl_keys_get();
        if (k.select)
            break;
        if (k.a && !was_down) {
            paused = !paused;
            kl_sound_volume_set(KELVO_SOUND_MUSIC, paused ? 0 : 64);
        }
        was_down = k.a;
        if (k.b)
            kl_sound_stop(song);                                       /* an unknown or ended key is ignored */
        if (frame % 60 == 0 && kl_sound_play(beep, 0, 96, 32, 0) >= 0) /* louder on the left */
            beeps++;
        kl_render_begin();
        kl_render_end();
        kl_loop(); /* also closes playbacks that ended */
    }
    printf("sound: %d frames, %d beeps, music %s, volumes master %d music %d effects %d\n", frame, beeps,
           kl_sound_playback_status(song) == 0 ? "playing" : "stopped", kl_sound_volume_get(KELVO_SOUND_MASTER),
           kl_sound_volume_get(KELVO_SOUND_MUSIC), kl_sound_volume_get(KELVO_SOUND_EFFECTS));
    fflush(stdout);
    kl_sound_stop_all();
    music = kl_sound_unload(music);
    beep = kl_sound_unload(beep);
    kl_quit();
    return 0;
}
