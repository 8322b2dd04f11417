#include "download/WinInetExchange.h"

#if JUCE_WINDOWS

#include "download/RedirectRule.h"

#include <windows.h>
#include <wininet.h>

#include <type_traits>
#include <utility>

// The header holds these by their plain types.
static_assert (std::is_same<HINTERNET, void*>::value, "HINTERNET is held as void*");
static_assert (std::is_same<DWORD, unsigned long>::value, "DWORD is held as unsigned long");
static_assert (std::is_same<INTERNET_PORT, unsigned short>::value, "INTERNET_PORT is passed as unsigned short");

namespace
{
    // The most one piece of the body holds: enough to keep hand-overs between
    // the threads rare on a fast transfer, and little enough that the few
    // pieces in use stay in memory the process has already touched.
    constexpr DWORD largestFetch = 1 << 18;

    // The most one read asks for: enough to keep calls rare on a fast
    // transfer. A read that asks for more than has come waits for the rest, so
    // this is also what a body that slows down at once, right after it came
    // fast, may keep a read waiting for: at 8 KB a second, a whole time-out.
    constexpr DWORD largestRead = 1 << 17;

    // The most a query reports at once under wine (its read buffer): a query
    // that reports as much found more waiting than it took.
    constexpr DWORD fullQuery = 8192;

    // A read that waited for more than had come, yet returned within this
    // time, found the body still coming faster than it is read.
    constexpr double quickReadMs = 10.0;

    // Pieces read ahead of the caller at the most: enough that the next one
    // is there when the caller has dealt with one.
    constexpr size_t piecesAhead = 2;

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
WinInetExchange::WinInetExchange (const juce::URL& url, const juce::String& extraHeaders, int timeout)
    : firstUrl (url.toString (true)), headers (extraHeaders), timeoutMs ((DWORD) juce::jmax (1, timeout))
{
}

void WinInetExchange::startThreads()
{
    closer = std::thread ([self = shared_from_this()] { self->closeGivenUpHandles(); });

    try
    {
        worker = std::thread ([self = shared_from_this()] { self->work(); });
    }
    catch (...)
    {
        release();
        throw;
    }
}

const WinInetExchange::Answer* WinInetExchange::connect()
{
    std::unique_lock<std::mutex> hold (lock);
    connectAsked = true;
    changed.notify_all();
    changed.wait (hold, [this] { return answered || aborted; });
    return aborted ? nullptr : &answer;
}

bool WinInetExchange::fetch (std::vector<char>& bytes)
{
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return aborted || ! pieces.empty() || bodyOver; });

        if (aborted)
            return false;

        bytes.clear();

        // What came before a break is still delivered.
        if (pieces.empty())
            return ! bodyBroken;

        if (spares.size() < piecesAhead)
            spares.push_back (std::move (bytes));

        bytes = std::move (pieces.front());
        pieces.pop_front();
    }

    changed.notify_all();
    return true;
}

void WinInetExchange::abort() noexcept
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        aborted = true;
        giveUpAllHandles();
    }

    changed.notify_all();
}

void WinInetExchange::release() noexcept
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        aborted = true;
        exiting = true;
        giveUpAllHandles();
    }

    changed.notify_all();

    // Nothing waits for them: a call or a close lasts as long as the network
    // makes it, and each thread ends on its own once it is over.
    for (auto* thread : { &worker, &closer })
        if (thread->joinable())
            thread->detach();
}

//==============================================================================
// On the exchange's own thread.

void WinInetExchange::work()
{
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return exiting || connectAsked; });

        if (exiting)
            return;
    }

    openAnswer();

    {
        const std::lock_guard<std::mutex> hold (lock);
        answered = true;
    }

    changed.notify_all();

    if (answer.arrived)
        while (readPieceAhead())
        {}
}

bool WinInetExchange::readPieceAhead()
{
    std::vector<char> piece;

    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [this] { return exiting || pieces.size() < piecesAhead; });

        if (exiting)
            return false;

        if (! spares.empty())
        {
            piece = std::move (spares.back());
            spares.pop_back();
        }
    }

    const bool intact = fetchSome (piece);
    bool over = false;

    {
        const std::lock_guard<std::mutex> hold (lock);
        bodyBroken = ! intact;
        over = bodyOver = ! intact || piece.empty();

        if (! over)
            pieces.push_back (std::move (piece));
    }

    changed.notify_all();
    return ! over;
}

HINTERNET WinInetExchange::adopt (Slot slot, HINTERNET handle)
{
    {
        const std::lock_guard<std::mutex> hold (lock);

        if (handle == nullptr || ! aborted)
        {
            const bool hadOne = handles[slot] != nullptr;
            giveUpHandle (slot);
            handles[slot] = handle;

            if (hadOne)
                changed.notify_all();

            return handle;
        }
    }

    // Made while the exchange was being aborted: nothing was asked of it yet.
    InternetCloseHandle (handle);
    return nullptr;
}

HINTERNET WinInetExchange::use (Slot slot)
{
    const std::lock_guard<std::mutex> hold (lock);
    return aborted ? nullptr : handles[slot];
}

void WinInetExchange::giveUp (Slot slot)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        giveUpHandle (slot);
    }

    changed.notify_all();
}

void WinInetExchange::giveUpHandle (Slot slot)
{
    if (handles[slot] != nullptr)
        givenUp.push_back (std::exchange (handles[slot], nullptr));
}

void WinInetExchange::giveUpAllHandles()
{
    for (auto slot : { requestSlot, connectionSlot, internetSlot })
        giveUpHandle (slot);
}

void WinInetExchange::openAnswer()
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

        if (! target.sharesConnectionWith (connectedTo) && ! openConnection (target.host, target.port))
            return;

        connectedTo = target;

        if (! sendRequest (target.path, target.isSecure()))
            return;

        auto* request = use (requestSlot);

        if (request == nullptr)
            return;

        DWORD status = 0, size = sizeof (status);

        // A head without a status line is no answer: WinINet reports one,
        // with status 0, for a server that closed without a word.
        if (! HttpQueryInfoW (request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)
             || status < 100)
            return;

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

                // A redirect's body is never read: the request goes with it,
                // closed where its close may take as long as the body.
                giveUp (requestSlot);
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

bool WinInetExchange::openConnection (const std::wstring& host, unsigned short port)
{
    giveUp (requestSlot);
    giveUp (connectionSlot);

    auto* internet = use (internetSlot);

    if (internet == nullptr)
        return false;

    auto* connection = adopt (connectionSlot, InternetConnectW (internet, host.c_str(), port,
                                                                 nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));

    if (connection == nullptr)
        return false;

    setTimeouts (connection, timeoutMs);
    return true;
}

bool WinInetExchange::sendRequest (const std::wstring& path, bool secure)
{
    auto* connection = use (connectionSlot);

    if (connection == nullptr)
        return false;

    const wchar_t* acceptTypes[] = { L"*/*", nullptr };
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                        | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT
                        | (secure ? INTERNET_FLAG_SECURE : 0);
    auto* request = adopt (requestSlot, HttpOpenRequestW (connection, L"GET", path.c_str(), nullptr,
                                                           nullptr, acceptTypes, flags, 0));

    if (request == nullptr)
        return false;

    setTimeouts (request, timeoutMs);

    request = use (requestSlot);
    return request != nullptr
            && HttpSendRequestW (request, headers.toWideCharPointer(), (DWORD) headers.length(), nullptr, 0);
}

bool WinInetExchange::fetchSome (std::vector<char>& piece)
{
    piece.clear();

    // A read waits until its whole buffer is filled; asking first what has
    // come lets a slow body arrive piece by piece. But every call costs about
    // the same whatever its size, and a query reports a few KB at most. So
    // once a query finds more waiting than it reports, the body comes faster
    // than it is read: a read then also waits for what is still to come, and
    // while reads come back at once, the next one asks for twice as much
    // without a query first. A query that finds less, or a read that had to
    // wait, ends the fetch with what has come.
    while (piece.size() < largestFetch)
    {
        auto wanted = readAhead;

        if (wanted == 0)
        {
            DWORD available = 0;
            auto* request = use (requestSlot);

            if (request == nullptr || ! InternetQueryDataAvailable (request, &available, 0, 0))
            {
                piece.clear();
                return false;
            }

            if (available == 0)
                break;

            wanted = available;
        }

        const bool flowing = wanted >= fullQuery;
        wanted = juce::jmin (wanted, largestFetch - (DWORD) piece.size());

        // Room for a whole fetch at once: growing in steps would move the bytes again.
        if (flowing)
            piece.reserve (largestFetch);

        const auto start = piece.size();
        piece.resize (start + wanted);
        DWORD bytesRead = 0;
        auto* request = use (requestSlot);
        const auto readStart = juce::Time::getMillisecondCounterHiRes();

        if (request == nullptr || ! InternetReadFile (request, piece.data() + start, wanted, &bytesRead))
        {
            piece.clear();
            return false;
        }

        piece.resize (start + bytesRead);
        const bool quick = juce::Time::getMillisecondCounterHiRes() - readStart < quickReadMs;
        readAhead = flowing && quick && bytesRead == wanted ? juce::jmin (2 * wanted, largestRead) : 0;

        if (readAhead == 0)
            break;
    }

    return true;
}

//==============================================================================
// On the closer's thread.

void WinInetExchange::closeGivenUpHandles()
{
    for (;;)
    {
        HINTERNET handle = nullptr;

        {
            std::unique_lock<std::mutex> hold (lock);
            changed.wait (hold, [this] { return exiting || ! givenUp.empty(); });

            // Once the exchange is over, no handle is given up after the last.
            if (givenUp.empty())
                return;

            handle = givenUp.front();
            givenUp.pop_front();
        }

        InternetCloseHandle (handle);
    }
}

#endif
