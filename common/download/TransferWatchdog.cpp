#include "download/TransferWatchdog.h"

TransferWatchdog::TransferWatchdog (std::function<void()> giveUpTransfer, int timeout)
    : juce::Thread ("Transfer watchdog"),
      giveUp (std::move (giveUpTransfer)),
      timeoutMs (juce::jmax (1, timeout))
{
    startThread();
}

TransferWatchdog::~TransferWatchdog()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void TransferWatchdog::run()
{
    const auto minimumBytes = minimumBytesPer (timeoutMs);

    for (;;)
    {
        const auto bytesBefore = bytesSoFar.load();

        // Woken early only to end.
        if (wait (timeoutMs) || threadShouldExit())
            return;

        if (bytesSoFar.load() - bytesBefore < minimumBytes)
        {
            givenUp = true;
            giveUp();
            return;
        }
    }
}
