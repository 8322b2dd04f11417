#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include "download/UnreadBytes.h"
#include <memory>

class WinInetExchange;

/**
    An HTTP GET through WinINet, read as a stream. JUCE's own WinINet stream
    sets its time-outs on the internet handle only, where not every system
    applies them (wine does not): this one sets them on the connection and the
    request too, and tells a broken transfer from the end of the content.

    It follows redirects itself, so that a loop ends, a redirect never leads off
    the web (RedirectRule) and a redirect's body is never read.

    abort() may come from any thread and ends the stream at once. The WinINet
    handles are then closed, which ends a waiting call under Windows; wine lets
    such a call go on until the network ends it, and may take as long over the
    close itself. So the calls run on a thread of the stream's own and the
    closes on another (WinInetExchange): abort() ends the caller's wait, and
    neither abort() nor the stream's end waits for WinINet.
*/
class WinInetStream : public juce::InputStream
{
public:
    WinInetStream (const juce::URL& url, const juce::String& extraHeaders, int timeoutMs);
    ~WinInetStream() override;

    /** Sends the request and reads the final answer's head, following up to
        RedirectRule::maxRedirects redirects; a redirect after those is taken as
        the answer. False when no answer came (a head without a status line,
        as from a server that closed without a word, is none), the stream was
        aborted, or a redirect led off the web (see getRefusedRedirect). */
    bool connect();

    int getStatusCode() const noexcept             { return statusCode; }

    /** The Location of a redirect that connect() would not follow, as the
        server sent it; empty when there was none. */
    juce::String getRefusedRedirect() const        { return refusedRedirect; }

    /** True once a read has failed or the stream was aborted. */
    bool isError() const noexcept;

    /** Safe from any thread: the stream is over, and a connect() or read()
        that waits on the network returns now; so do all later ones. */
    void abort() noexcept;

    /** The announced Content-Length, or -1. */
    juce::int64 getTotalLength() override          { return announcedLength; }
    bool isExhausted() override                    { return finished; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override             { return position; }
    bool setPosition (juce::int64 newPosition) override     { return newPosition == position; }

private:
    const std::shared_ptr<WinInetExchange> exchange;

    int statusCode = 0;
    juce::String refusedRedirect;
    juce::int64 announcedLength = -1, position = 0;
    bool connected = false, finished = false, failed = false;

    UnreadBytes unread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinInetStream)
};

#endif
