// JUCE's X declarations (its display and its table of Xlib's functions) come
// only with the X headers; this file alone needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventQueueWaker.h"

namespace
{
    // Well below what a person notices between a click and its effect.
    constexpr int checkIntervalMs = 10;

    ::Display* asDisplay (void* d)    { return static_cast<::Display*> (d); }
}

XEventQueueWaker::XEventQueueWaker()
{
    auto* x = juce::X11Symbols::getInstance();
    auto* d = juce::XWindowSystem::getInstance()->getDisplay();

    if (d == nullptr)
        return;   // no X display: nothing to wake

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSetWindowAttributes attributes {};
    wakeWindow = x->xCreateWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, InputOnly,
                                   CopyFromParent, 0, &attributes);

    if (wakeWindow == 0)
        return;

    display = d;
    startTimer (checkIntervalMs);
}

XEventQueueWaker::~XEventQueueWaker()
{
    stopTimer();

    if (display != nullptr)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xDestroyWindow (asDisplay (display), wakeWindow);
    }
}

void XEventQueueWaker::timerCallback()
{
    auto* x = juce::X11Symbols::getInstance();
    auto* d = asDisplay (display);
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what Xlib holds already: this reads nothing from the socket.
    if (x->xEventsQueued (d, QueuedAlready) == 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) wakeWindow;
    wake.xclient.format = 32;

    // With no event mask the server delivers the event to the window's
    // creator: this connection.
    x->xSendEvent (d, (::Window) wakeWindow, False, NoEventMask, &wake);
    x->xFlush (d);
}
