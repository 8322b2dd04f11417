#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes sure that X events which Xlib has already read get handled.

    JUCE handles X events when the X connection's socket wakes its message
    loop. But Xlib also reads events off that socket while it waits for the
    answer to another call (a paint's sync, a property read, the check for a
    shared-memory paint's completion), and keeps them in its own queue: the
    socket is then quiet, and those events wait until the server sends
    something more, such as the pointer's next move. A click or a key pressed
    without moving the pointer is then simply not handled.

    Every few milliseconds this looks at Xlib's queue; when it holds events, it
    sends an empty message to a window of its own, and the server's delivery
    wakes the loop, which handles the whole queue. JUCE ignores the message: no
    component lives in that window. */
class XEventQueueWaker : private juce::Timer
{
public:
    XEventQueueWaker();
    ~XEventQueueWaker() override;

private:
    void timerCallback() override;

    void* display = nullptr;          // JUCE's ::Display*, borrowed
    unsigned long wakeWindow = 0;     // an unmapped input-only ::Window of ours

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueWaker)
};
