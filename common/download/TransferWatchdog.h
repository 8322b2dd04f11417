#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/**
    Gives up an HTTP transfer, from a thread of its own, once it has delivered
    too little for a whole time-out: under a useful rate of 100 bytes a second,
    as curl's low-speed rule in the Linux build. WinINet only gives up on a
    connection that is wholly silent, so a trickle would hold a worker for ever.

    The reading thread tells it of every piece it gets; giving up calls the
    stream's own cancel, after which its next read ends as broken.
*/
class TransferWatchdog : private juce::Thread
{
public:
    TransferWatchdog (std::function<void()> giveUp, int timeoutMs);
    ~TransferWatchdog() override;

    /** The fewest bytes a time-out's span must bring. */
    static int minimumBytesPer (int timeoutMs) noexcept    { return juce::jmax (1, timeoutMs / 10); }

    void noteBytes (int count) noexcept                   { bytesSoFar += count; }
    bool hasGivenUp() const noexcept                      { return givenUp; }

private:
    void run() override;

    const std::function<void()> giveUp;
    const int timeoutMs;
    std::atomic<juce::int64> bytesSoFar { 0 };
    std::atomic<bool> givenUp { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferWatchdog)
};
