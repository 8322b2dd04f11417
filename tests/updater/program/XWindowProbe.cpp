/*
 * Implements the probe over a raw Xlib connection kept as an opaque pointer. The constructor opens
 * the display and installs an error handler that swallows X errors, so calls on windows that
 * vanish meanwhile just fail. findWindows walks the root window's direct children, reads each
 * title from _NET_WM_NAME or else WM_NAME, and keeps the viewable matches. getBounds and
 * askToClose then act on those window ids, and each of these methods returns an empty result or
 * does nothing when the connection failed.
 */
#include "updater/program/XWindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
::Display* asDisplay (void* d)    { return static_cast<::Display*> (d); }

/** Windows come and go while the probe looks at them; Xlib's own handler
    would end the test process on the first BadWindow. */
int ignoreErrors (::Display*, XErrorEvent*)    { return 0; }

/** A text property as UTF-8, whatever its declared type (JUCE writes UTF8_STRING). */
juce::String readTextProperty (::Display* d, ::Window w, const char* name)
{
    // Passing True means an atom that no client has created comes back as None instead of being
    // made; no window can then carry that property.
    const auto property = XInternAtom (d, name, True);

    if (property == None)
        return {};

    Atom type = None;
    int format = 0;   // stays 0 when the window is already gone
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // The length is counted in 32-bit units, so at most 4096 bytes of a property of any type are
    // read.
    if (XGetWindowProperty (d, w, property, 0, 1024, False, AnyPropertyType,
                            &type, &format, &count, &remaining, &data) != Success)
        return {};

    juce::String text;

    if (data != nullptr)
    {
        // Only 8-bit properties are taken as text; for them count is the byte count, so it serves
        // as fromUTF8's length. Other formats give an empty title.
        if (format == 8)
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

        // The buffer is freed whether or not it was used as text.
        XFree (data);
    }

    return text;
}
}

XWindowProbe::XWindowProbe (const juce::String& displayName)
    : display (XOpenDisplay (displayName.toRawUTF8()))
{
    // The handler is global to Xlib in this process, not tied to this display.
    XSetErrorHandler (ignoreErrors);
}

XWindowProbe::~XWindowProbe()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

std::vector<unsigned long> XWindowProbe::findWindows (const juce::String& title) const
{
    std::vector<unsigned long> found;
    auto* d = asDisplay (display);

    if (d == nullptr)
        return found;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    // XQueryTree lists children bottom to top in stacking order, so found keeps that order too; it
    // returns 0 on failure.
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        auto name = readTextProperty (d, children[i], "_NET_WM_NAME");

        // An absent or empty EWMH title falls back to the older WM_NAME.
        if (name.isEmpty())
            name = readTextProperty (d, children[i], "WM_NAME");

        XWindowAttributes attributes {};

        // The title is compared first, so attributes are fetched only for matches; windows with
        // the right title that are not viewable are skipped.
        if (name == title && XGetWindowAttributes (d, children[i], &attributes) != 0
             && attributes.map_state == IsViewable)
            found.push_back (children[i]);
    }

    // The children array belongs to Xlib and must be released with XFree.
    if (children != nullptr)
        XFree (children);

    return found;
}

juce::Rectangle<int> XWindowProbe::getBounds (unsigned long window) const
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};

    if (d == nullptr || XGetWindowAttributes (d, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes hold a place relative to the parent, so the window's origin is translated
    // into root coordinates to get its place on the screen.
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

void XWindowProbe::askToClose (unsigned long window) const
{
    auto* d = asDisplay (display);

    if (d == nullptr)
        return;

    // A ClientMessage of type WM_PROTOCOLS carrying WM_DELETE_WINDOW is what a window manager
    // sends for its close button; the program decides itself how to answer.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    // Format 32 makes data.l five longs: l[0] names the protocol and l[1] carries its timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // With an empty event mask the event goes to the client that created the window.
    XSendEvent (d, window, False, NoEventMask, &event);
    // XSync waits until the server has handled the request, so the message is on its way before
    // the test starts timing the exit.
    XSync (d, False);
}
