/*
 * Counts body bytes with libcurl on every build but Windows. Each call makes one easy handle, and
 * a write callback adds each piece to a running total; a failed setup or transfer gives -1.
 */
#include "PlainHttpReader.h"

#if ! JUCE_WINDOWS

#include <curl/curl.h>

namespace
{
    size_t countBytes (char*, size_t size, size_t count, void* total)
    {
        *static_cast<juce::int64*> (total) += (juce::int64) (size * count);
        // Returning the full count tells libcurl every byte was taken; a smaller count would end
        // the transfer with an error.
        return size * count;
    }
}

const char* PlainHttpReader::stackName()
{
    return "libcurl";
}

juce::int64 PlainHttpReader::countBodyBytes (const juce::String& url)
{
    auto* easy = curl_easy_init();

    if (easy == nullptr)
        return -1;

    juce::int64 total = 0;
    curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, countBytes);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &total);
    const auto result = curl_easy_perform (easy);
    curl_easy_cleanup (easy);

    return result == CURLE_OK ? total : -1;
}

#endif
