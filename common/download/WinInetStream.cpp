#include "download/WinInetStream.h"

#if JUCE_WINDOWS

#include <windows.h>
#include <wininet.h>

namespace
{
    void setTimeouts (HINTERNET handle, DWORD timeoutMs)
    {
        for (DWORD option : { INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                              INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT })
            InternetSetOptionW (handle, option, &timeoutMs, sizeof (timeoutMs));
    }

    juce::String queryText (HINTERNET request, DWORD info)
    {
        WCHAR buffer[64] = {};
        DWORD size = sizeof (buffer);

        if (! HttpQueryInfoW (request, info, buffer, &size, nullptr))
            return {};

        return juce::String (buffer);
    }
}

WinInetStream::Handle::~Handle()
{
    if (handle != nullptr)
        InternetCloseHandle ((HINTERNET) handle);
}

WinInetStream::WinInetStream (const juce::URL& urlToOpen, const juce::String& extraHeaders, int timeout)
    : url (urlToOpen), headers (extraHeaders), timeoutMs (juce::jmax (1, timeout))
{
}

WinInetStream::~WinInetStream()
{
    // The request before its connection, the connection before the session.
    request.reset();
    connection.reset();
    internet.reset();
}

bool WinInetStream::connect()
{
    const auto address = url.toString (true);

    URL_COMPONENTSW parts {};
    parts.dwStructSize = sizeof (parts);
    WCHAR host[256] = {}, path[4096] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = (DWORD) std::size (host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = (DWORD) std::size (path);

    if (! InternetCrackUrlW (address.toWideCharPointer(), 0, 0, &parts))
        return false;

    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    internet = std::make_unique<Handle> (InternetOpenW (L"Fernwise", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));

    if (internet->handle == nullptr)
        return false;

    setTimeouts ((HINTERNET) internet->handle, (DWORD) timeoutMs);
    connection = std::make_unique<Handle> (InternetConnectW ((HINTERNET) internet->handle, host, parts.nPort,
                                                              nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));

    if (connection->handle == nullptr)
        return false;

    setTimeouts ((HINTERNET) connection->handle, (DWORD) timeoutMs);

    const wchar_t* acceptTypes[] = { L"*/*", nullptr };
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                        | INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0);
    request = std::make_unique<Handle> (HttpOpenRequestW ((HINTERNET) connection->handle, L"GET", path, nullptr,
                                                          nullptr, acceptTypes, flags, 0));

    if (request->handle == nullptr)
        return false;

    setTimeouts ((HINTERNET) request->handle, (DWORD) timeoutMs);

    if (cancelled || ! HttpSendRequestW ((HINTERNET) request->handle, headers.toWideCharPointer(),
                                         (DWORD) headers.length(), nullptr, 0))
        return false;

    statusCode = queryText ((HINTERNET) request->handle, HTTP_QUERY_STATUS_CODE).getIntValue();
    const auto length = queryText ((HINTERNET) request->handle, HTTP_QUERY_CONTENT_LENGTH);

    if (length.isNotEmpty() && length.containsOnly ("0123456789"))
        announcedLength = length.getLargeIntValue();

    return true;
}

int WinInetStream::read (void* destBuffer, int maxBytesToRead)
{
    if (finished || request == nullptr || maxBytesToRead <= 0)
        return 0;

    if (cancelled)
    {
        finished = true;
        return 0;
    }

    DWORD bytesRead = 0;

    if (! InternetReadFile ((HINTERNET) request->handle, destBuffer, (DWORD) maxBytesToRead, &bytesRead))
    {
        failed = true;
        finished = true;
        return 0;
    }

    if (bytesRead == 0)
        finished = true;

    position += bytesRead;
    return (int) bytesRead;
}

#endif
