// kelvo_main: start-up in two halves, the once-per-frame driver, frame counters and the
// platform word. One context at a time: a start while one exists is refused, and a start
// that fails undoes itself (sound device first, since its thread reads the record) so it
// can be tried again. kl_quit stops the sound device, then ends the process.
#include "kelvo.h"

#include "hov.h"
#include "imgload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

KELVO *kelvo = nullptr;

void kelvoSetPlatform(int partial) {
    KELVO_PLATFORM &p = kelvo->platform;
    if (partial) {
        p.screen_w = 800;
        p.screen_h = 480;
        p.fullscreen = 0;
    } else {
        p.screen_w = kelvo->video.w;
        p.screen_h = kelvo->video.h;
    }
    p.platform = KELVO_PLATFORM_DESKTOP | KELVO_PLATFORM_SYSTEM;
    KELVO_ENDIAN_CONVERT probe;
    probe.i = 0xFF000000u;
    if (probe.c[0] == 0xFF)
        p.platform |= KELVO_PLATFORM_BIG_ENDIAN;
}

static void kelvoFpsStart() {
    kelvo->fps.time_at_flip = static_cast<int>(hov_ticks());
    kelvo->fps.time_at_last_frame = kelvo->fps.time_at_flip;
    kelvo->fps.time = static_cast<int>(hov_ticks() / 1000u);
    kelvo->fps.frames_counting = 0;
    kelvo->fps.frames_last = 0;
}

// Undoes a start that failed, whichever step it reached: the record is zeroed at allocation,
// so a subsystem that never started has nothing to release.
static void kelvoRelease() {
    audioQuit();
    fsRelease();  // images are mounted only after start-up, so only its strings
    hov_quit();
    std::free(kelvo);
    kelvo = nullptr;
}

extern "C" void *kl_init_partial(const char *data_dir) {
    if (kelvo) {
        hov_report("ridIdoda: Error: Already started\n");
        return nullptr;
    }
    kelvo = static_cast<KELVO *>(std::calloc(1, sizeof(KELVO)));
    if (!kelvo) {
        hov_report("ridIdoda: Error: Unable to malloc(%i)\n", static_cast<int>(sizeof(KELVO)));
        return nullptr;
    }
    hov_init();
    kelvo->platform.platform = 0;
    kelvoSetPlatform(1);
    utilInit();
    // Frame counters are readable before the window exists.
    kelvoFpsStart();
    if (inputInit() < 0 || audioInit() < 0 || socketInit() < 0 || fsInit(data_dir) < 0) {
        kelvoRelease();
        return nullptr;
    }
    // The pads' mapping file lies in the write directory, known only now.
    inputPadsOpen();
    return kelvo;
}

extern "C" int kl_init_rest(const char *wtitle, int win_w, int win_h, int fullscreen, const char *icon) {
    videoSetIcon(icon);
    renderInit();
    hov_cursor_show(0);
    kelvoFpsStart();
    int result = videoInit(wtitle, win_w, win_h, fullscreen);
    kelvoSetPlatform(0);
    renderLineTest();
    return result;
}

extern "C" void *kl_init(const char *wtitle, const char *data_dir, const char *icon) {
    if (!kl_init_partial(data_dir))
        return nullptr;
    kelvoSetPlatform(1);
    const KELVO_PLATFORM &p = kelvo->platform;
    if (kl_init_rest(wtitle, static_cast<int>(p.screen_w), static_cast<int>(p.screen_h), static_cast<int>(p.fullscreen),
                     icon) < 0) {
        kelvoRelease();
        return nullptr;
    }
    return kelvo;
}

extern "C" void *kl_init_custom(const char *wtitle, int win_w, int win_h, int fullscreen, const char *data_dir,
                                const char *icon) {
    if (!kl_init_partial(data_dir))
        return nullptr;
    if (kl_init_rest(wtitle, win_w, win_h, fullscreen, icon) < 0) {
        kelvoRelease();
        return nullptr;
    }
    return kelvo;
}

static void kelvoFpsCount() {
    int now = static_cast<int>(hov_ticks());
    if (now / 1000 != kelvo->fps.time) {
        kelvo->fps.frames_last = kelvo->fps.frames_counting;
        kelvo->fps.frames_counting = 0;
        kelvo->fps.time = now / 1000;
    }
    kelvo->fps.frames_counting++;
}

extern "C" void kl_loop(void) {
    kelvoFpsCount();
    renderFlush();
    renderFadeLoop();
    renderTilesheetAnimateAll();
    videoLoop();
    inputPoll();
    kelvo->fps.time_at_last_frame = kelvo->fps.time_at_flip;
    kelvo->fps.time_at_flip = static_cast<int>(hov_ticks());
    socketConnectLoop();
    audioSlotsReap(&kelvo->audio);
}

extern "C" unsigned int kl_time_get(void) {
    return hov_ticks();
}

extern "C" int kl_fps(void) {
    return kelvo->fps.frames_last;
}

int kelvoTimeLastFrameTook() {
    // The difference in 32-bit unsigned arithmetic stays right across the tick wrap.
    return static_cast<int>(static_cast<unsigned int>(kelvo->fps.time_at_flip) -
                            static_cast<unsigned int>(kelvo->fps.time_at_last_frame));
}

extern "C" int kl_last_frame_time(void) {
    return kelvoTimeLastFrameTook();
}

extern "C" KELVO_PLATFORM kl_platform_get(void) {
    return kelvo->platform;
}

// The numbers this library was built with, which a program's header may not match.
extern "C" int kl_version_get(int *major, int *minor, int *patch) {
    if (major)
        *major = RIDIDODA_VERSION_MAJOR;
    if (minor)
        *minor = RIDIDODA_VERSION_MINOR;
    if (patch)
        *patch = RIDIDODA_VERSION_PATCH;
    return RIDIDODA_VERSION;
}

extern "C" void kl_quit(void) {
    // The sound thread reads the context and the decoders: it ends before anything the
    // process tears down at exit.
    if (kelvo)
        audioQuit();
    videoDestroy();
    hov_quit();
    std::exit(0);
}

extern "C" HOV_RECT **kl_videomode_get(void) {
    HOV_RECT **modes = hov_videomodes_list();
    return modes == HOV_VIDEOMODES_ANY ? nullptr : modes;
}

extern "C" void kl_cursor_show(int show) {
    hov_cursor_show(static_cast<unsigned int>(show));
}

extern "C" const char *kl_str_null(const char *str) {
    if (!str || std::strcmp(str, "NULL") == 0)
        return nullptr;
    return str;
}

extern "C" KELVO_IMGLOAD_DATA kl_img_load_raw(const char *fname) {
    return imgloadLoad(fname);
}
