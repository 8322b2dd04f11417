#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace PageTestSupport
{
    /** Runs the message loop until condition holds or timeoutMs has passed. */
    inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    /** Lets every message that is already posted be delivered. */
    inline void dispatchPending()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    /** The direct children of parent that are of type T, in child order. */
    template <typename T>
    std::vector<T*> childrenOfType (juce::Component& parent)
    {
        std::vector<T*> found;

        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<T*> (child))
                found.push_back (typed);

        return found;
    }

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
            if (source == &broadcaster)
                ++count;
        }

        juce::ChangeBroadcaster& broadcaster;
    };
}
