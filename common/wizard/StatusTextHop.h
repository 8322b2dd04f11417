#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Carries status texts from any thread to one label on the message thread.

    The text travels inside the posted message and the label is reached through
    a safe pointer, so the reporting thread and the message thread share no
    data, and a text that arrives after the label is gone is dropped.

    A reporting thread waits until the label shows its text, so that status
    lines appear in step with the work. The wait is bounded: it ends as soon as
    the reporting juce::Thread is asked to exit (the message thread may be the
    one waiting for that thread, and could then never show the text), and in
    any case after maxWaitMs. A text that was not waited for is still shown
    when the message thread gets to it. */
class StatusTextHop
{
public:
    static constexpr int defaultMaxWaitMs = 10000;

    /** Call on the message thread, with a label that outlives no page using it. */
    explicit StatusTextHop (juce::Label& label, int maxWaitMs = defaultMaxWaitMs);

    /** Any thread. Returns true once the label shows text; false when the wait
        was given up or the label is gone. */
    bool show (const juce::String& text) const;

private:
    struct Delivery;
    class ExitRequestWaker;

    // Made on the message thread, so that workers only ever copy it.
    const juce::Component::SafePointer<juce::Label> label;
    const int maxWaitMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusTextHop)
};
