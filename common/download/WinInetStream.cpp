#include "download/WinInetStream.h"

#if JUCE_WINDOWS

#include "download/WinInetExchange.h"

#include <cstring>

WinInetStream::WinInetStream (const juce::URL& url, const juce::String& extraHeaders, int timeoutMs)
    : exchange (std::make_shared<WinInetExchange> (url, extraHeaders, timeoutMs))
{
    exchange->startThread();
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
    if (finished || ! connected || maxBytesToRead <= 0)
        return 0;

    if (exchange->isAborted())
    {
        finished = true;
        return 0;
    }

    if (unreadStart == unread.size())
    {
        unreadStart = 0;
        unread.clear();

        if (! exchange->fetch (unread))
        {
            failed = true;
            finished = true;
            return 0;
        }

        if (unread.empty())
        {
            finished = true;
            return 0;
        }
    }

    const auto count = juce::jmin ((size_t) maxBytesToRead, unread.size() - unreadStart);
    memcpy (destBuffer, unread.data() + unreadStart, count);
    unreadStart += count;
    position += (juce::int64) count;
    return (int) count;
}

#endif
