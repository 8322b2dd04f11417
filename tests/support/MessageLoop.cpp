#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        // Once the program has been asked to quit, no message is delivered again.
        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (5))
            return condition();
    }

    return true;
}

void dispatchFor (int milliseconds)
{
    dispatchUntil ([] { return false; }, milliseconds);
}

void dispatchPending()
{
    // Messages are delivered in the order they were posted: once a marker posted
    // now has come through, so has everything before it. A second round takes
    // what those messages posted in turn.
    for (int round = 0; round < 2; ++round)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
        dispatchUntil ([&] { return delivered->load(); }, 10000);
    }
}
