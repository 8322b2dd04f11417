#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Paints a window's pending repaints itself while its display reports no
    vertical blank. JUCE's Windows peer only paints on a vertical blank, and
    some displays never report one (wine answers WaitForVBlank with E_NOTIMPL):
    without this, such a window paints once and then never changes. Where
    vertical blanks come, it does nothing. */
class RepaintFlusher : private juce::Timer,
                       private juce::ComponentPeer::VBlankListener
{
public:
    explicit RepaintFlusher (juce::Component& window);
    ~RepaintFlusher() override;

private:
    void timerCallback() override;
    void onVBlank() override;
    void watch (juce::ComponentPeer* peer);

    juce::Component& window;
    juce::ComponentPeer* watchedPeer = nullptr;
    juce::uint32 lastVBlankMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintFlusher)
};
