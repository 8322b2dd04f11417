/*
 * Counts body bytes with WinINet on Windows. A session with no proxy opens the URL with caching
 * off, then reads 64 KB pieces until a read returns nothing. Opening or any failed read gives -1,
 * and the Handle guard closes both handles on every return.
 */
#include "PlainHttpReader.h"

#if JUCE_WINDOWS

#include <windows.h>
#include <wininet.h>

#include <vector>

namespace
{
    /** The size of each read, as a program that just wants the bytes would ask. */
    constexpr DWORD readSize = 65536;

    struct Handle
    {
        explicit Handle (HINTERNET h) : handle (h) {}
        ~Handle()                                     { if (handle != nullptr) InternetCloseHandle (handle); }

        HINTERNET handle;

        JUCE_DECLARE_NON_COPYABLE (Handle)
    };
}

const char* PlainHttpReader::stackName()
{
    return "WinINet";
}

juce::int64 PlainHttpReader::countBodyBytes (const juce::String& url)
{
    const Handle internet (InternetOpenW (L"PlainHttpReader", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));

    if (internet.handle == nullptr)
        return -1;

    // INTERNET_FLAG_RELOAD fetches from the server rather than from a cache, so every run times a
    // real transfer.
    const Handle request (InternetOpenUrlW (internet.handle, url.toWideCharPointer(), nullptr, 0,
                                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));

    if (request.handle == nullptr)
        return -1;

    std::vector<char> buffer (readSize);
    juce::int64 total = 0;

    for (;;)
    {
        DWORD bytesRead = 0;

        if (! InternetReadFile (request.handle, buffer.data(), readSize, &bytesRead))
            return -1;

        if (bytesRead == 0)
            return total;

        total += bytesRead;
    }
}

#endif
