#pragma once

#include <juce_graphics/juce_graphics.h>

/** A private X server for the tests that show real windows.

    It starts Xvfb on a display number that the server picks as free, points
    DISPLAY at it, and holds a connection of its own for the session. A bare
    Xvfb has no window manager, so the atoms that one would create (which JUCE
    looks up but never creates) do not exist; the session creates them, so JUCE
    windows behave as on a desktop. Start it before JUCE opens the display. */
class XvfbSession
{
public:
    /** extraArguments go to Xvfb as they are ("-extension", "MIT-SHM" turns that extension off). */
    explicit XvfbSession (const juce::StringArray& extraArguments = {});
    ~XvfbSession();

    /** True when the server runs and DISPLAY names it. */
    bool isRunning() const          { return display != nullptr; }
    juce::String getDisplayName() const  { return displayName; }
    juce::String getFailure() const      { return failure; }

    /** What the screen shows now, as a person would see it. */
    juce::Image captureScreen() const;

private:
    void start (const juce::StringArray& extraArguments);
    void createWindowManagerAtoms();

    int serverPid = -1;
    juce::String displayName, failure;
    void* display = nullptr;   // the session's own ::Display*

    JUCE_DECLARE_NON_COPYABLE (XvfbSession)
};
