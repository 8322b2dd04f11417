#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A test's own connection to an X server, to find a program's windows, read
    their place and size, and close them as a window manager's close button
    does (the WM_DELETE_WINDOW protocol message). */
class XWindowProbe
{
public:
    explicit XWindowProbe (const juce::String& displayName);
    ~XWindowProbe();

    bool isConnected() const    { return display != nullptr; }

    /** Top-level windows whose title is exactly title and that are shown
        (mapped); a window being built may carry its title before its size. */
    std::vector<unsigned long> findWindows (const juce::String& title) const;

    /** Place on the screen and size. */
    juce::Rectangle<int> getBounds (unsigned long window) const;

    void askToClose (unsigned long window) const;

private:
    void* display = nullptr;   // ::Display*

    JUCE_DECLARE_NON_COPYABLE (XWindowProbe)
};
