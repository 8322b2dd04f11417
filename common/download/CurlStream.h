#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS

#include "download/UnreadBytes.h"
#include <functional>

/**
    An HTTP GET through libcurl, read as a stream. The reading thread drives
    the transfer itself, in steps of at most a tenth of a second, so that a
    cancel, the connecting phase's time-out and the redirect rule take effect
    while it waits on the network, not only when a read returns.

    Connecting runs from the request to the head of the final answer, interim
    answers, redirects and their bodies included, and lasts no longer than the
    time-out. The body is then given up when it brings under 100 bytes a
    second for a whole time-out.

    A fast body waits in the network's buffers, not in the stream's: the
    transfer pauses while 64 KB are unread.
*/
class CurlStream : public juce::InputStream
{
public:
    /** Asked on the reading thread between steps; true ends the transfer. */
    using CancelTest = std::function<bool()>;

    CurlStream (const juce::String& url, const juce::String& extraHeader, int timeoutMs, CancelTest shouldCancel);
    ~CurlStream() override;

    /** Sends the request and waits for the final answer's head; false when no
        answer came in time, a redirect was refused or the cancel test said stop. */
    bool connect();

    int getStatusCode() const noexcept                       { return statusCode; }

    /** The Location of a redirect that left the web; empty when none was refused. */
    const juce::String& getRefusedRedirect() const noexcept  { return refusedRedirect; }

    /** True once the transfer broke off, was given up or was cancelled. */
    bool isError() const noexcept;

    /** The announced Content-Length, or -1. */
    juce::int64 getTotalLength() override                    { return announcedLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override                       { return position; }
    bool setPosition (juce::int64 newPosition) override      { return newPosition == position; }

private:
    static size_t receiveHeaderLine (char* data, size_t size, size_t count, void* stream);
    static size_t receiveBody (char* data, size_t size, size_t count, void* stream);

    bool takeHeaderLine (const char* data, size_t size);
    bool answerHeadEnded();

    /** Moves the transfer on, waiting at most one step for the network. */
    void step();
    void noteFinishedTransfer();

    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;
    const CancelTest shouldCancel;
    const int timeoutMs;

    UnreadBytes unread;

    juce::String location;          // of the answer whose head is arriving
    juce::String refusedRedirect;
    int redirectsSeen = 0;

    bool finalHeadArrived = false, transferFinished = false, stopped = false;
    bool paused = false;            // curl holds a piece of the body until the unread bytes are taken
    int transferResult = 0;
    int statusCode = 0;
    juce::int64 announcedLength = -1, position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlStream)
};

#endif
