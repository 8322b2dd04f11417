#include "MessageLoop.h"

#include <juce_events/juce_events.h>

bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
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

void dispatchFor (int milliseconds)
{
    dispatchUntil ([] { return false; }, milliseconds);
}

void dispatchPending()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
