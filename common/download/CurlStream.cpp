#include "download/CurlStream.h"

#if ! JUCE_WINDOWS

#include "download/RedirectRule.h"
#include "download/RequestedAddress.h"
#include <curl/curl.h>
#include <string>

namespace
{
    /** The longest wait for the network between two looks at the cancel test. */
    constexpr int stepMs = 100;

    /** Below this many bytes a second for a whole time-out, the body is given up. */
    constexpr long lowestUsefulRate = 100;

    /** One step of curl may bring megabytes from a fast server; with this many
        bytes unread, the transfer waits until the reads have taken them. */
    constexpr size_t mostUnread = 65536;

    /** The most curl takes from the network at once. Its 16 KB by default
        make a fast body take four times the calls, steps and pauses. */
    constexpr long receivePieceSize = 65536;

    bool curlIsReady()
    {
        static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ready;
    }

    /** Header bytes as text: the server's bytes, anything outside ASCII (and
        any NUL) dropped. Gathered before the String is made once: a String
        grown a character at a time copies itself each time, and a header
        line may be as long as a server likes. */
    juce::String asciiText (const char* data, size_t size)
    {
        std::string kept;
        kept.reserve (size);

        for (size_t i = 0; i < size; ++i)
            if (data[i] != 0 && (unsigned char) data[i] < 0x80)
                kept += data[i];

        return juce::String::fromUTF8 (kept.data(), (int) kept.size());
    }

    bool startsWithIgnoreCase (const char* data, size_t size, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return size >= length && juce::String (data, length).equalsIgnoreCase (prefix);
    }
}

CurlStream::CurlStream (const juce::String& url, const juce::String& extraHeader, int timeout, CancelTest cancelTest)
    : shouldCancel (std::move (cancelTest)),
      timeoutMs (juce::jmax (1, timeout))
{
    if (! curlIsReady())
        return;

    easy = curl_easy_init();
    multi = curl_multi_init();

    if (easy == nullptr || multi == nullptr)
        return;

    headerList = curl_slist_append (nullptr, extraHeader.toRawUTF8());
    const auto address = RequestedAddress::of (url);
    const long timeoutSeconds = (timeoutMs + 999) / 1000;

    curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) RedirectRule::maxRedirects);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, "Fernwise");
    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) timeoutMs);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, lowestUsefulRate);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
    curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, receiveHeaderLine);
    curl_easy_setopt (easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt (easy, CURLOPT_BUFFERSIZE, receivePieceSize);
}

CurlStream::~CurlStream()
{
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (multi, easy);

    if (easy != nullptr)
        curl_easy_cleanup (easy);

    if (multi != nullptr)
        curl_multi_cleanup (multi);

    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

bool CurlStream::connect()
{
    if (easy == nullptr || multi == nullptr || headerList == nullptr || curl_multi_add_handle (multi, easy) != CURLM_OK)
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! finalHeadArrived && ! transferFinished && ! stopped)
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            stopped = true;
            break;
        }

        step();
    }

    if (stopped || refusedRedirect.isNotEmpty())
        return false;

    // A transfer that ended before a final head broke off, unless it ended
    // because one redirect too many came: that redirect is then the answer.
    if (! finalHeadArrived && transferResult != CURLE_OK && transferResult != CURLE_TOO_MANY_REDIRECTS)
        return false;

    long code = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);
    statusCode = (int) code;

    curl_off_t length = -1;
    curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    announcedLength = length;

    return statusCode > 0;
}

bool CurlStream::isError() const noexcept
{
    return stopped || (transferFinished && transferResult != CURLE_OK);
}

bool CurlStream::isExhausted()
{
    return unread.isEmpty() && (transferFinished || stopped);
}

int CurlStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || multi == nullptr)
        return 0;

    while (unread.isEmpty() && ! transferFinished && ! stopped)
        step();

    const auto count = unread.take (destBuffer, (size_t) maxBytesToRead);
    position += (juce::int64) count;
    return (int) count;
}

void CurlStream::step()
{
    if (shouldCancel && shouldCancel())
    {
        stopped = true;
        return;
    }

    // The piece that curl held back comes first, through receiveBody.
    if (paused)
    {
        paused = false;

        if (curl_easy_pause (easy, CURLPAUSE_CONT) != CURLE_OK)
        {
            stopped = true;
            return;
        }
    }

    const auto headBefore = finalHeadArrived;
    int running = 0;

    if (curl_multi_perform (multi, &running) != CURLM_OK)
    {
        stopped = true;
        return;
    }

    noteFinishedTransfer();

    // Nothing new came: wait for the network, but no longer than one step.
    if (! transferFinished && unread.isEmpty() && finalHeadArrived == headBefore)
        curl_multi_poll (multi, nullptr, 0, stepMs, nullptr);
}

void CurlStream::noteFinishedTransfer()
{
    int messagesLeft = 0;

    while (auto* message = curl_multi_info_read (multi, &messagesLeft))
    {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
        {
            transferFinished = true;
            transferResult = message->data.result;
        }
    }
}

size_t CurlStream::receiveHeaderLine (char* data, size_t size, size_t count, void* stream)
{
    const auto bytes = size * count;
    return static_cast<CurlStream*> (stream)->takeHeaderLine (data, bytes) ? bytes : 0;
}

size_t CurlStream::receiveBody (char* data, size_t size, size_t count, void* stream)
{
    auto& self = *static_cast<CurlStream*> (stream);
    const auto bytes = size * count;

    // Only the final answer's body comes here: curl reads past those of redirects.
    self.finalHeadArrived = true;

    if (self.unread.size() >= mostUnread)
    {
        self.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }

    self.unread.append (data, bytes);
    return bytes;
}

bool CurlStream::takeHeaderLine (const char* data, size_t size)
{
    while (size > 0 && (data[size - 1] == '\r' || data[size - 1] == '\n'))
        --size;

    // A status line starts the head of another answer: an interim one, a
    // redirect's or the final one.
    if (startsWithIgnoreCase (data, size, "HTTP/"))
    {
        location.clear();
        return true;
    }

    if (size == 0)
        return answerHeadEnded();

    if (startsWithIgnoreCase (data, size, "Location:"))
        location = asciiText (data + 9, size - 9).trim();

    return true;
}

bool CurlStream::answerHeadEnded()
{
    long code = 0;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);

    // "100 Continue" and the like: the answer itself is still to come.
    if (code < 200)
        return true;

    const bool isRedirect = code >= 300 && code < 400 && location.isNotEmpty();

    if (! isRedirect || ++redirectsSeen > RedirectRule::maxRedirects)
    {
        finalHeadArrived = true;
        return true;
    }

    if (! RedirectRule::staysOnTheWeb (location))
    {
        // Stopping here means nothing is ever asked of that location.
        refusedRedirect = location;
        return false;
    }

    return true;
}

#endif
