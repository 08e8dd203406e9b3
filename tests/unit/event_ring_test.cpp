// The platform layer's event ring: order, capacity and the dropped overflow.
#include "hov.h"
#include "input_support.h"

#include <gtest/gtest.h>

namespace {

HOV_EVENT keyEvent(unsigned int keysym) {
    return testsupport::keyEvent(HOV_EVENT_TYPE_KEYDOWN, keysym);
}

TEST(EventRing, HoldsAtMost511EventsAndDropsTheRest) {
    ASSERT_EQ(hov_event_init(512), 1);
    // The keysym numbers the events from 0 to 511, so the popped values prove first in, first out.
    // Number 511 is the one that finds no room.
    for (unsigned int i = 0; i < 512; i++)
        hov_event_push(keyEvent(i));
    HOV_EVENT e;
    for (unsigned int i = 0; i < 511; i++) {
        ASSERT_EQ(hov_event_pop(&e), 1);
        EXPECT_EQ(e.key.keysym, i);
    }
    EXPECT_EQ(hov_event_pop(&e), 0) << "the 512th push is dropped";
}

TEST(EventRing, OnePopMakesRoomForOneMorePushAcrossTheWrap) {
    ASSERT_EQ(hov_event_init(512), 1);
    for (unsigned int i = 0; i < 511; i++)
        hov_event_push(keyEvent(i));
    HOV_EVENT e;
    ASSERT_EQ(hov_event_pop(&e), 1);
    EXPECT_EQ(e.key.keysym, 0u);
    hov_event_push(keyEvent(1000));
    hov_event_push(keyEvent(1001));  // full again: dropped
    // After one pop 510 old events remain, and 1000 makes 511. A last value of 1000 shows that the
    // newest push was lost, not an older event.
    unsigned int last = 0, count = 0;
    while (hov_event_pop(&e)) {
        last = e.key.keysym;
        count++;
    }
    EXPECT_EQ(count, 511u);
    EXPECT_EQ(last, 1000u);
}

TEST(EventRing, EmptyRingPopsNothingAndKeepsTheEventUntouched) {
    ASSERT_EQ(hov_event_init(4), 1);
    // The 77 is a marker: a pop that wrote to the event before finding the ring empty would
    // destroy it.
    HOV_EVENT e = keyEvent(77);
    EXPECT_EQ(hov_event_pop(&e), 0);
    EXPECT_EQ(e.key.keysym, 77u);
}

}  // namespace
