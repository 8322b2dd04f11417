#include "app/RepaintFlusher.h"

namespace
{
    // About one frame at 60 Hz; a display that sends vertical blanks sends
    // several within the grace time.
    constexpr int flushIntervalMs = 16;
    constexpr juce::uint32 vBlankGraceMs = 100;
}

RepaintFlusher::RepaintFlusher (juce::Component& windowToFlush)
    : window (windowToFlush)
{
    startTimer (flushIntervalMs);
}

RepaintFlusher::~RepaintFlusher()
{
    stopTimer();
    watch (nullptr);
}

void RepaintFlusher::timerCallback()
{
    auto* peer = window.getPeer();
    const auto now = juce::Time::getMillisecondCounter();

    // The window gets a new peer when it changes to a native title bar.
    if (peer != watchedPeer)
    {
        watch (peer);
        lastVBlankMs = now;
        return;
    }

    if (peer != nullptr && now - lastVBlankMs > vBlankGraceMs)
        peer->performAnyPendingRepaintsNow();
}

void RepaintFlusher::onVBlank()
{
    lastVBlankMs = juce::Time::getMillisecondCounter();
}

void RepaintFlusher::watch (juce::ComponentPeer* peer)
{
    if (watchedPeer != nullptr && juce::ComponentPeer::isValidPeer (watchedPeer))
        watchedPeer->removeVBlankListener (this);

    watchedPeer = peer;

    if (watchedPeer != nullptr)
        watchedPeer->addVBlankListener (this);
}
