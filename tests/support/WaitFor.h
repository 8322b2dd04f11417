#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Polls condition until it holds or timeoutMs has passed; true when it held.
    For waiting on another process: no message loop runs meanwhile. */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}
