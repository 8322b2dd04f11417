#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** Carries a worker's status text and progress to a page without ever making
    the worker wait for the screen.

    Someone watching needs only the newest values: while one delivery is on
    its way to the message thread, newer values replace the waiting ones and
    travel with it. A text may so be skipped, but the page shows texts in the
    order they were posted, and text and progress as they were at one moment.
    A delivery that arrives after the page is gone is dropped. */
class LatestStatusPost
{
public:
    struct Values
    {
        std::optional<juce::String> text;
        std::optional<double> progress;
    };

    /** Shows the values on the page; called on the message thread only. */
    using Show = std::function<void (const Values&)>;

    /** Call on the message thread. show is called only while page exists. */
    LatestStatusPost (juce::Component& page, Show show);

    /** Any thread. On the message thread the values are shown at once. */
    void postText (const juce::String& text) const;
    void postProgress (double progress) const;

private:
    struct State;

    void post (Values values) const;
    static void deliver (State& state);

    const std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatestStatusPost)
};
