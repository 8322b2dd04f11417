/*
 * Small helpers for the page tests: onlyChild fetches the single direct child of a given type,
 * asserting in debug builds that there is exactly one, and ChangeCounter subscribes to one
 * broadcaster for its own lifetime and counts the change messages it receives.
 */
#pragma once

#include "support/ChildrenOfType.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PageTestSupport
{
    /** The only direct child of type T. */
    template <typename T>
    T& onlyChild (juce::Component& parent)
    {
        auto found = childrenOfType<T> (parent);
        jassert (found.size() == 1);
        return *found.at (0);
    }

    /** Counts the change messages of one broadcaster. */
    class ChangeCounter : private juce::ChangeListener
    {
    public:
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)   { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override                                               { broadcaster.removeChangeListener (this); }

        int count = 0;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            /* Only messages from the broadcaster given at construction are counted. */
            if (source == &broadcaster)
                ++count;
        }

        juce::ChangeBroadcaster& broadcaster;
    };
}
