/*
 * Adapts a shared WinInetExchange to juce::InputStream. The constructor starts the exchange's
 * threads, and connect() copies the final answer's status, length and refused redirect into
 * fields. read() hands out bytes from an UnreadBytes buffer and refills that buffer from the
 * exchange only once it is empty. The exchange is held by a shared pointer and released, not
 * waited for, when the stream ends.
 */
#include "download/WinInetStream.h"

#if JUCE_WINDOWS

#include "download/WinInetExchange.h"

WinInetStream::WinInetStream (const juce::URL& url, const juce::String& extraHeaders, int timeoutMs)
    : exchange (std::make_shared<WinInetExchange> (url, extraHeaders, timeoutMs))
{
    exchange->startThreads();
}

WinInetStream::~WinInetStream()
{
    exchange->release();
}

bool WinInetStream::connect()
{
    const auto* answer = exchange->connect();

    if (answer == nullptr)
        return false;

    statusCode = answer->status;
    announcedLength = answer->announcedLength;
    refusedRedirect = answer->refusedRedirect;
    connected = answer->arrived;
    return connected;
}

bool WinInetStream::isError() const noexcept
{
    return failed || exchange->isAborted();
}

void WinInetStream::abort() noexcept
{
    exchange->abort();
}

int WinInetStream::read (void* destBuffer, int maxBytesToRead)
{
    // Nothing is read or fetched before a successful connect(), after the end, or for a count of
    // zero or less.
    if (finished || ! connected || maxBytesToRead <= 0)
        return 0;

    if (exchange->isAborted())
    {
        finished = true;
        return 0;
    }

    if (unread.isEmpty())
    {
        auto& fetched = unread.refill();

        // A failed fetch also sets failed, so isError() can tell a broken transfer from an empty
        // fetch, which only marks the end.
        if (! exchange->fetch (fetched))
        {
            failed = true;
            finished = true;
            return 0;
        }

        if (fetched.empty())
        {
            finished = true;
            return 0;
        }
    }

    const auto count = unread.take (destBuffer, (size_t) maxBytesToRead);
    position += (juce::int64) count;
    return (int) count;
}

#endif
