#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>

/**
    Gives up an HTTP transfer from a thread of its own, where the network layer
    would wait for ever: WinINet only gives up on a connection that is wholly
    silent, and under some systems not even then.

    Until noteHeadersArrived(), the transfer is connecting, and gives up once
    that has taken longer than the time-out. From then on it must deliver at a
    useful rate, as curl's low-speed rule in the Linux build: at least
    minimumBytesPer (timeoutMs) in every time-out's span, spans counted from
    the arrival of the headers. The reading thread tells it of every piece it
    gets.

    It also asks the download's cancel test (when there is one) at once and
    then at least every 100 ms, so that a cancel ends a transfer that is
    waiting on the network; a cancel does not count as giving up.

    giveUp is called at most once: in the constructor when the download is
    already cancelled, else on the watchdog's thread, so it must be safe from
    there (the stream's abort).
*/
class TransferWatchdog : private juce::Thread
{
public:
    TransferWatchdog (std::function<void()> giveUp, int timeoutMs, std::function<bool()> shouldCancel);
    ~TransferWatchdog() override;

    /** The fewest bytes a time-out's span must bring. */
    static int minimumBytesPer (int timeoutMs) noexcept    { return juce::jmax (1, timeoutMs / 10); }

    /** The answer's head is in: the connecting phase is over. */
    void noteHeadersArrived() noexcept;

    void noteBytes (int count) noexcept                   { bytesSoFar += count; }

    /** True once it gave up for want of progress (not for a cancel). */
    bool hasGivenUp() const noexcept                      { return givenUp; }

private:
    using Clock = std::chrono::steady_clock;

    void run() override;
    void watch();
    bool isTooSlow (Clock::time_point now);

    const std::function<void()> giveUp;
    const std::function<bool()> shouldCancel;
    const int timeoutMs;
    const Clock::duration timeout;
    const Clock::time_point started = Clock::now();

    static constexpr Clock::rep notYet = std::numeric_limits<Clock::rep>::min();
    std::atomic<Clock::rep> headersArrivedAt { notYet };
    std::atomic<juce::int64> bytesSoFar { 0 };
    std::atomic<bool> givenUp { false };
    juce::WaitableEvent watchEnded { true };

    // Only the watchdog's thread uses these: the span being measured.
    bool measuring = false;
    Clock::time_point spanStart;
    juce::int64 bytesAtSpanStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferWatchdog)
};
