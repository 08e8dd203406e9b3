// input_support: events as the platform layer makes them, for tests and benchmarks that drive
// the input layer through the real event queue.
#pragma once

#include "hov.h"

namespace testsupport {

// scancode is the key's position code (HOV_KEY_SCANCODE_BASE plus its scancode), 0 for none.
inline HOV_EVENT keyEvent(HOV_EVENT_TYPE type, unsigned int keysym, unsigned int unicode = 0,
                          unsigned int scancode = 0) {
    HOV_EVENT e{};
    e.type = type;
    e.key = HOV_EVENT_KEY{keysym, unicode, scancode};
    return e;
}

// A key going down or up, queued for the next input poll.
inline void pushKey(HOV_EVENT_TYPE type, unsigned int keysym, unsigned int unicode = 0, unsigned int scancode = 0) {
    hov_event_push(keyEvent(type, keysym, unicode, scancode));
}

// Where a letter or digit sits on a US keyboard, as its position code; 0 for other keys.
inline unsigned int usPosition(unsigned int keysym) {
    if (keysym >= 'a' && keysym <= 'z')
        return HOV_KEY_SCANCODE_BASE + 4 + (keysym - 'a');
    if (keysym >= '1' && keysym <= '9')
        return HOV_KEY_SCANCODE_BASE + 30 + (keysym - '1');
    return keysym == '0' ? HOV_KEY_SCANCODE_BASE + 39 : 0;
}

// The character a key with a printable ASCII code types on a US keyboard without Shift, as
// the platform joins it to the key-down while character translation is on; 0 for others.
inline unsigned int usCharacter(unsigned int keysym) {
    return keysym >= 32 && keysym <= 126 ? keysym : 0;
}

// A key going down (true) or up, queued for the next input poll. Letters and digits carry
// their place on a US keyboard too, as a real keyboard's keys do, and a key-down the
// character the key types there.
inline void setKey(unsigned int keysym, bool down) {
    pushKey(down ? HOV_EVENT_TYPE_KEYDOWN : HOV_EVENT_TYPE_KEYUP, keysym, down ? usCharacter(keysym) : 0,
            usPosition(keysym));
}

// A key pressed in one frame and let go in the next: `frame`, which polls the input itself,
// runs after the press and again after the release. A press and release in one frame would
// go unseen by whatever reads the held buttons.
template <typename FRAME>
void tapKey(unsigned int keysym, FRAME &&frame) {
    setKey(keysym, true);
    frame();
    setKey(keysym, false);
    frame();
}

// The window's focus (HOV_ACTIVE_FOCUS) or its place on screen (HOV_ACTIVE_SHOWN) lost or won.
inline void pushActive(int what, int gain) {
    HOV_EVENT e{};
    e.type = HOV_EVENT_TYPE_ACTIVE;
    e.active = HOV_EVENT_WIN_ACTIVE{gain, what};
    hov_event_push(e);
}

// Forgets whatever an earlier test left in the queue.
inline void drainEvents() {
    HOV_EVENT e;
    while (hov_event_pop(&e)) {
    }
}

}  // namespace testsupport
