// startup: the platform layer's portable start-up: the event ring of 512 slots and the
// key-down table, then the system half.
#include "hov.h"

#include <cstring>

int hov_init() {
    if (!hov_event_init(512))
        return 0;
    std::memset(hov_common.sdl_keys, 0, sizeof hov_common.sdl_keys);
    return hov_init_platform();
}
