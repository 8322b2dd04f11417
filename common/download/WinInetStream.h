#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

/**
    An HTTP GET through WinINet, read as a stream. JUCE's own WinINet stream
    sets its time-outs on the internet handle only, where not every system
    applies them (wine does not): this one sets them on the connection and the
    request too, and tells a broken transfer from the end of the content.
*/
class WinInetStream : public juce::InputStream
{
public:
    WinInetStream (const juce::URL& url, const juce::String& extraHeaders, int timeoutMs);
    ~WinInetStream() override;

    /** Sends the request and reads the answer's head, following redirects;
        false when no answer came. */
    bool connect();

    int getStatusCode() const noexcept      { return statusCode; }

    /** True once a read has failed or the stream was cancelled. */
    bool isError() const noexcept           { return failed || cancelled; }

    /** Safe from another thread: the next read ends the stream as broken. */
    void cancel() noexcept                  { cancelled = true; }

    /** The announced Content-Length, or -1. */
    juce::int64 getTotalLength() override   { return announcedLength; }
    bool isExhausted() override             { return finished; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override      { return position; }
    bool setPosition (juce::int64 newPosition) override     { return newPosition == position; }

private:
    struct Handle
    {
        explicit Handle (void* h = nullptr) : handle (h) {}
        ~Handle();
        Handle (const Handle&) = delete;
        Handle& operator= (const Handle&) = delete;
        void* handle;
    };

    const juce::URL url;
    const juce::String headers;
    const int timeoutMs;
    std::unique_ptr<Handle> internet, connection, request;
    int statusCode = 0;
    juce::int64 announcedLength = -1, position = 0;
    bool finished = false, failed = false;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinInetStream)
};

#endif
