#include "download/TransferWatchdog.h"

namespace
{
    // How late a cancel or a time-out may be noticed.
    constexpr int checkIntervalMs = 100;
}

TransferWatchdog::TransferWatchdog (std::function<void()> giveUpTransfer, int timeoutMilliseconds,
                                    std::function<bool()> cancelTest)
    : juce::Thread ("Transfer watchdog"),
      giveUp (std::move (giveUpTransfer)),
      shouldCancel (std::move (cancelTest)),
      timeoutMs (juce::jmax (1, timeoutMilliseconds)),
      timeout (std::chrono::milliseconds (timeoutMs))
{
    // A download cancelled before it starts must not get as far as connecting.
    if (shouldCancel && shouldCancel())
        giveUp();
    else
        startThread();
}

TransferWatchdog::~TransferWatchdog()
{
    signalThreadShouldExit();
    notify();

    // JUCE's own wait for a thread's end looks again only every 2 ms (a whole
    // timer tick under Windows), and every download would pay that: the
    // thread says when it has done, and then ends within microseconds.
    if (isThreadRunning())
    {
        watchEnded.wait (-1);

        while (isThreadRunning())
            juce::Thread::yield();
    }

    stopThread (-1);
}

void TransferWatchdog::noteHeadersArrived() noexcept
{
    headersArrivedAt = Clock::now().time_since_epoch().count();
}

void TransferWatchdog::run()
{
    watch();
    watchEnded.signal();
}

void TransferWatchdog::watch()
{
    for (;;)
    {
        // Woken early only to end.
        if (wait (checkIntervalMs) || threadShouldExit())
            return;

        if (shouldCancel && shouldCancel())
        {
            giveUp();
            return;
        }

        if (isTooSlow (Clock::now()))
        {
            givenUp = true;
            giveUp();
            return;
        }
    }
}

bool TransferWatchdog::isTooSlow (Clock::time_point now)
{
    const auto arrivedAt = headersArrivedAt.load();

    if (arrivedAt == notYet)
        return now - started > timeout;

    if (! measuring)
    {
        measuring = true;
        spanStart = Clock::time_point (Clock::duration (arrivedAt));
        bytesAtSpanStart = 0;
    }

    if (now - spanStart < timeout)
        return false;

    const auto bytes = bytesSoFar.load();

    if (bytes - bytesAtSpanStart < minimumBytesPer (timeoutMs))
        return true;

    spanStart += timeout;
    bytesAtSpanStart = bytes;
    return false;
}
