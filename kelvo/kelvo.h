// kelvo: the library's one context record, allocated zeroed at start-up, released again only
// by a start that fails (so it can be retried); kl_quit ends the process with it. Each
// subsystem owns its sub-record and sets its fields when it starts; a field may be relied on
// only after its subsystem has started.
#pragma once

#include "rididoda.h"

#include "audio.h"
#include "filesystem.h"
#include "input.h"
#include "render.h"
#include "socket.h"
#include "tilesheet.h"
#include "util.h"

struct KELVO_FPS {
    int frames_counting;     // frames finished so far in the current second
    int frames_last;         // frames counted in the previous second
    int time;                // the current whole second
    int time_at_flip;        // tick at the end of the latest kl_loop
    int time_at_last_frame;  // tick at the end of the kl_loop before that
};

struct KELVO {
    VIDEO video;
    INPUT_STRUCT input;
    AUDIO audio;
    FILESYSTEM fs;
    KELVO_FPS fps;
    TILESHEET_REF_CONT tsr;
    KELVO_PLATFORM platform;
    SOCKET_LIST *connect_list;  // background connects still pending
    UTIL util;
    RENDER_PARAMS render_params;
};

extern KELVO *kelvo;

void kelvoSetPlatform(int partial);
int kelvoTimeLastFrameTook();
