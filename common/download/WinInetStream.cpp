#include "download/WinInetStream.h"

#if JUCE_WINDOWS

#include "download/RedirectRule.h"

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace
{
    // Enough to keep hand-overs between the threads rare on a fast transfer.
    constexpr DWORD largestFetch = 65536;

    void setTimeouts (HINTERNET handle, DWORD timeoutMs)
    {
        for (DWORD option : { INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                              INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT })
            InternetSetOptionW (handle, option, &timeoutMs, sizeof (timeoutMs));
    }

    juce::String queryText (HINTERNET request, DWORD info)
    {
        DWORD size = 0;
        HttpQueryInfoW (request, info, nullptr, &size, nullptr);

        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return {};

        std::wstring text (size / sizeof (WCHAR) + 1, L'\0');

        if (! HttpQueryInfoW (request, info, text.data(), &size, nullptr))
            return {};

        return juce::String (text.c_str());
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** Where a URL leads: what a connection handle is made for, and what is asked of it. */
    struct Target
    {
        INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
        std::wstring host, path;
        INTERNET_PORT port = 0;

        static bool crack (const juce::String& url, Target& target)
        {
            URL_COMPONENTSW parts {};
            parts.dwStructSize = sizeof (parts);
            // Lengths without buffers: the parts are pointed to within the text.
            parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
            const std::wstring text (url.toWideCharPointer());

            if (! InternetCrackUrlW (text.c_str(), 0, 0, &parts) || parts.lpszHostName == nullptr)
                return false;

            target.scheme = parts.nScheme;
            target.host.assign (parts.lpszHostName, parts.dwHostNameLength);
            target.port = parts.nPort;
            target.path = parts.lpszUrlPath != nullptr ? std::wstring (parts.lpszUrlPath, parts.dwUrlPathLength) : std::wstring();

            if (parts.lpszExtraInfo != nullptr)
            {
                // The fragment is the reader's, never the server's.
                const std::wstring extra (parts.lpszExtraInfo, parts.dwExtraInfoLength);
                target.path += extra.substr (0, extra.find (L'#'));
            }

            if (target.path.empty())
                target.path = L"/";

            return target.isWeb() && ! target.host.empty();
        }

        bool isWeb() const             { return scheme == INTERNET_SCHEME_HTTP || scheme == INTERNET_SCHEME_HTTPS; }
        bool isSecure() const          { return scheme == INTERNET_SCHEME_HTTPS; }

        bool sharesConnectionWith (const Target& other) const
        {
            return scheme == other.scheme && port == other.port && host == other.host;
        }
    };

    /** location resolved against base, as a browser would; empty when it cannot be. */
    juce::String resolve (const juce::String& base, const juce::String& location)
    {
        DWORD length = 0;
        InternetCombineUrlW (base.toWideCharPointer(), location.toWideCharPointer(), nullptr, &length, 0);

        if (length == 0)
            return {};

        std::wstring combined (length + 1, L'\0');

        if (! InternetCombineUrlW (base.toWideCharPointer(), location.toWideCharPointer(), combined.data(), &length, 0))
            return {};

        return juce::String (combined.c_str());
    }
}

//==============================================================================
/**
    The WinINet side of one stream: its handles, and the thread that makes the
    calls, so that the stream's caller can stop waiting for a call that the
    network holds. It outlives the stream while such a call goes on, and then
    touches nothing but itself; that is also why it has no leak detector: a
    call that never ends keeps it until the program ends.

    Each handle is closed once, under the lock: by the thread when a redirect
    leaves it behind, else by abort() or the stream's end. abort() closes them
    even while a call waits on one, as that ends the call under Windows; once
    aborted, the thread starts no further call.
*/
class WinInetStream::Exchange : public std::enable_shared_from_this<Exchange>
{
public:
    struct Answer
    {
        bool arrived = false;
        int status = 0;
        juce::int64 announcedLength = -1;
        juce::String refusedRedirect;
    };

    Exchange (const juce::URL& url, const juce::String& extraHeaders, int timeout)
        : firstUrl (url.toString (true)), headers (extraHeaders), timeoutMs ((DWORD) juce::jmax (1, timeout))
    {
    }

    void startThread()
    {
        worker = std::thread ([self = shared_from_this()] { self->work(); });
    }

    /** The final answer's head, or null when aborted first. */
    const Answer* connect()
    {
        return run ([this] { openAnswer(); }) ? &answer : nullptr;
    }

    /** Waits until some of the body has come, and takes it into bytes, which is
        left empty at the end of the body; false when aborted first or broken. */
    bool fetch (std::vector<char>& bytes)
    {
        if (! run ([this] { fetchSome(); }) || fetchFailed)
            return false;

        bytes.swap (fetched);
        fetched.clear();
        return true;
    }

    bool isAborted() const noexcept     { return aborted; }

    void abort() noexcept
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            aborted = true;
            closeAllHandles();
        }

        changed.notify_all();
    }

    /** For the stream's end: aborts, and lets the thread go once any call it is
        in has ended. */
    void release()
    {
        bool inCall = false;

        {
            const std::lock_guard<std::mutex> hold (lock);
            aborted = true;
            exiting = true;
            inCall = busy;
            closeAllHandles();
        }

        changed.notify_all();

        if (inCall)
            worker.detach();
        else
            worker.join();
    }

private:
    enum Slot { internetSlot, connectionSlot, requestSlot, numSlots };

    //==========================================================================
    // On the caller's thread.

    bool run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> hold (lock);

        if (aborted)
            return false;

        pendingJob = std::move (job);
        jobDone = false;
        changed.notify_all();
        changed.wait (hold, [this] { return jobDone || aborted; });
        return ! aborted;
    }

    //==========================================================================
    // On the exchange's own thread.

    void work()
    {
        for (;;)
        {
            std::function<void()> job;

            {
                std::unique_lock<std::mutex> hold (lock);
                changed.wait (hold, [this] { return exiting || pendingJob != nullptr; });

                if (exiting)
                    return;

                job.swap (pendingJob);
                busy = true;
            }

            job();

            {
                const std::lock_guard<std::mutex> hold (lock);
                busy = false;
                jobDone = true;
            }

            changed.notify_all();
        }
    }

    /** Takes a new handle into a slot, in place of any it had, or closes it at
        once when aborted. */
    HINTERNET adopt (Slot slot, HINTERNET handle)
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (handle != nullptr && aborted)
        {
            InternetCloseHandle (handle);
            return nullptr;
        }

        closeHandle (slot);
        handles[slot] = handle;
        return handle;
    }

    /** The slot's handle for a call, or null once it has been closed. */
    HINTERNET use (Slot slot)
    {
        const std::lock_guard<std::mutex> hold (lock);
        return aborted ? nullptr : handles[slot];
    }

    void close (Slot slot)
    {
        const std::lock_guard<std::mutex> hold (lock);
        closeHandle (slot);
    }

    // With the lock held.
    void closeHandle (Slot slot)
    {
        if (handles[slot] != nullptr)
            InternetCloseHandle (std::exchange (handles[slot], nullptr));
    }

    // With the lock held. The request before its connection, the connection before the session.
    void closeAllHandles()
    {
        for (auto slot : { requestSlot, connectionSlot, internetSlot })
            closeHandle (slot);
    }

    void openAnswer()
    {
        auto* internet = adopt (internetSlot, InternetOpenW (L"Fernwise", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));

        if (internet == nullptr)
            return;

        setTimeouts (internet, timeoutMs);

        auto location = firstUrl;
        Target connectedTo;

        for (int redirects = 0;; ++redirects)
        {
            Target target;

            if (! Target::crack (location, target))
                return;

            if (! target.sharesConnectionWith (connectedTo) && ! openConnection (target))
                return;

            connectedTo = target;

            if (! sendRequest (target))
                return;

            auto* request = use (requestSlot);

            if (request == nullptr)
                return;

            DWORD status = 0, size = sizeof (status);
            HttpQueryInfoW (request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
            answer.status = (int) status;

            if (isRedirect (answer.status) && redirects < RedirectRule::maxRedirects)
            {
                const auto redirect = queryText (request, HTTP_QUERY_LOCATION);

                if (redirect.isNotEmpty())
                {
                    const auto next = RedirectRule::staysOnTheWeb (redirect) ? resolve (location, redirect) : juce::String();
                    Target nextTarget;

                    if (! Target::crack (next, nextTarget))
                    {
                        answer.refusedRedirect = redirect;
                        return;
                    }

                    // A redirect's body is never read: the request goes with it.
                    close (requestSlot);
                    location = next;
                    continue;
                }
            }

            const auto length = queryText (request, HTTP_QUERY_CONTENT_LENGTH);

            if (length.isNotEmpty() && length.containsOnly ("0123456789"))
                answer.announcedLength = length.getLargeIntValue();

            answer.arrived = true;
            return;
        }
    }

    bool openConnection (const Target& target)
    {
        close (requestSlot);
        close (connectionSlot);

        auto* internet = use (internetSlot);

        if (internet == nullptr)
            return false;

        auto* connection = adopt (connectionSlot, InternetConnectW (internet, target.host.c_str(), target.port,
                                                                     nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));

        if (connection == nullptr)
            return false;

        setTimeouts (connection, timeoutMs);
        return true;
    }

    bool sendRequest (const Target& target)
    {
        auto* connection = use (connectionSlot);

        if (connection == nullptr)
            return false;

        const wchar_t* acceptTypes[] = { L"*/*", nullptr };
        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                            | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT
                            | (target.isSecure() ? INTERNET_FLAG_SECURE : 0);
        auto* request = adopt (requestSlot, HttpOpenRequestW (connection, L"GET", target.path.c_str(), nullptr,
                                                               nullptr, acceptTypes, flags, 0));

        if (request == nullptr)
            return false;

        setTimeouts (request, timeoutMs);

        request = use (requestSlot);
        return request != nullptr
                && HttpSendRequestW (request, headers.toWideCharPointer(), (DWORD) headers.length(), nullptr, 0);
    }

    void fetchSome()
    {
        fetched.clear();
        fetchFailed = true;
        DWORD available = 0;

        // A read waits until its whole buffer is filled; asking first what has
        // come lets a slow body arrive piece by piece.
        auto* request = use (requestSlot);

        if (request == nullptr || ! InternetQueryDataAvailable (request, &available, 0, 0))
            return;

        if (available > 0)
        {
            fetched.resize (juce::jmin (available, largestFetch));
            DWORD bytesRead = 0;
            request = use (requestSlot);

            if (request == nullptr || ! InternetReadFile (request, fetched.data(), (DWORD) fetched.size(), &bytesRead))
            {
                fetched.clear();
                return;
            }

            fetched.resize (bytesRead);
        }

        fetchFailed = false;
    }

    //==========================================================================
    const juce::String firstUrl, headers;
    const DWORD timeoutMs;

    std::mutex lock;
    std::condition_variable changed;
    HINTERNET handles[numSlots] {};
    std::atomic<bool> aborted { false };
    bool exiting = false, busy = false, jobDone = false;
    std::function<void()> pendingJob;
    std::thread worker;

    // Written by the exchange's thread, read by the caller once the job is done.
    Answer answer;
    std::vector<char> fetched;
    bool fetchFailed = false;

    JUCE_DECLARE_NON_COPYABLE (Exchange)
};

//==============================================================================
WinInetStream::WinInetStream (const juce::URL& url, const juce::String& extraHeaders, int timeoutMs)
    : exchange (std::make_shared<Exchange> (url, extraHeaders, timeoutMs))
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
