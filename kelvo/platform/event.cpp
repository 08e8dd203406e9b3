// event: the platform layer's event ring, one producer (the platform's message pump) and
// one consumer (the input poll), both on the main thread, so it needs no lock. A full ring
// drops new events silently until the library drains it.
#include "hov.h"

#include <cstdlib>

HOV_COMMON hov_common;

int hov_event_init(int queue_size) {
    HOV_EVENT_S &ring = hov_common.event;
    if (queue_size < 2)
        return 0;
    auto *slots = static_cast<HOV_EVENT *>(std::malloc(sizeof(HOV_EVENT) * static_cast<size_t>(queue_size)));
    if (!slots)
        return 0;
    std::free(ring.event);
    ring.event = slots;
    ring.event_max = queue_size;
    ring.event_read = 0;
    ring.event_write = 0;
    return 1;
}

static int hovEventNext(int index) {
    return index + 1 == hov_common.event.event_max ? 0 : index + 1;
}

void hov_event_push(HOV_EVENT event) {
    HOV_EVENT_S &ring = hov_common.event;
    if (!ring.event)
        return;
    int next = hovEventNext(ring.event_write);
    if (next == ring.event_read)
        return;
    ring.event[ring.event_write] = event;
    ring.event_write = next;
}

int hov_event_pop(HOV_EVENT *event) {
    HOV_EVENT_S &ring = hov_common.event;
    if (!ring.event || ring.event_read == ring.event_write)
        return 0;
    *event = ring.event[ring.event_read];
    ring.event_read = hovEventNext(ring.event_read);
    return 1;
}

char *hov_keystate() {
    return hov_common.sdl_keys;
}
