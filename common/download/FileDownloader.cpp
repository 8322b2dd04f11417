#include "download/FileDownloader.h"
#include "download/CurlStream.h"
#include "download/DownloadContent.h"
#include "download/ImageLocation.h"
#include "download/RedirectRule.h"
#include "download/RegularFileStream.h"
#include "download/RequestedAddress.h"
#include "download/WinInetStream.h"

#include <cstdio>

namespace
{
   #if JUCE_WINDOWS
    using HttpStream = WinInetStream;
   #else
    using HttpStream = CurlStream;
   #endif

    const char* const interruptedText = "Download failed: the connection was interrupted";

    juce::String describeSize (juce::int64 bytes)
    {
        if (bytes >= 1048576 && bytes % 1048576 == 0)
            return juce::String (bytes / 1048576) + " MB";

        if (bytes >= 1024 && bytes % 1024 == 0)
            return juce::String (bytes / 1024) + " KB";

        return juce::String (bytes) + " bytes";
    }

    /** A progress text, written straight into a small buffer: one is made
        after every block. The formatting is the C library's that
        juce::String::formatted uses, so every text is the same to the digit;
        under Windows that is msvcrt's, which rounds a value halfway between
        two thousandths up where mingw's own printf rounds it to even. */
    template <typename Value>
    juce::String formatProgress (const char* format, Value value)
    {
        char text[64] {};
       #if JUCE_WINDOWS
        _snprintf (text, sizeof (text) - 1, format, value);
       #else
        std::snprintf (text, sizeof (text), format, value);
       #endif
        return juce::String (text);
    }

    const char* const abortedText = "Download was aborted";
    const char* const unreadableFileText = "Download failed: the file could not be read";

    /** Why a stream that stopped delivering did not deliver the whole content;
        empty when it did. A cut connection or a failed read looks like a normal
        end to a reader, so the stream's own error state and its length decide. */
    juce::String findTransferFault (juce::InputStream& stream, juce::int64 totalBytes)
    {
        if (auto* web = dynamic_cast<HttpStream*> (&stream))
        {
            const auto announcedLength = web->getTotalLength();

            if (web->isError() || (announcedLength >= 0 && announcedLength != totalBytes))
                return interruptedText;
        }
        else if (stream.getTotalLength() != totalBytes)
        {
            return unreadableFileText;
        }

        return {};
    }
}

bool FileDownloader::isLocalPath (const juce::String& location)
{
    const auto first = location[0];

    if (first == '/' || first == '\\')
        return true;

    const bool isAsciiLetter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    return location.length() >= 2 && location[1] == ':' && isAsciiLetter;
}

juce::String FileDownloader::describeProgress (juce::int64 totalBytes)
{
    if (totalBytes < 1024)
        return formatProgress ("Downloaded %d bytes...", (int) totalBytes);

    if (totalBytes < 1048576)
        return formatProgress ("Downloaded %d KB...", (int) (totalBytes / 1024));

    return formatProgress ("Downloaded %.3f MB...", (double) totalBytes / 1048576.0);
}

std::unique_ptr<juce::InputStream> FileDownloader::openStream (const juce::String& location, const CancelTest& shouldCancel,
                                                             int& httpStatus, juce::String& failure,
                                                             std::unique_ptr<TransferWatchdog>& watchdog) const
{
    if (isLocalPath (location))
    {
        auto outcome = RegularFileStream::Outcome::missing;
        auto stream = RegularFileStream::open (location, outcome);

        if (outcome == RegularFileStream::Outcome::notRegular)
            failure = unreadableFileText;

        return stream;
    }

    // The URL facility would also open file: locations and other schemes:
    // only web locations are fetched as URLs.
    if (! ImageLocation::isHttpUrl (location))
        return nullptr;

   #if JUCE_WINDOWS
    // The stream asks for its URL's text, made here without JUCE's parse,
    // whose time grows with the square of the address's length.
    const auto url = juce::URL::createWithoutParsing (RequestedAddress::of (location));

    // WinINet's own time-outs neither bound a whole phase nor notice a
    // trickle, and a cancel must not wait for them: the watchdog aborts the
    // stream, which ends the wait of whatever call is in progress.
    auto web = std::make_unique<WinInetStream> (url, "Cache-Control: No-cache", networkTimeoutMs);
    watchdog = std::make_unique<TransferWatchdog> ([stream = web.get()] { stream->abort(); }, networkTimeoutMs, shouldCancel);
    const bool answered = web->connect();

    if (answered)
        watchdog->noteHeadersArrived();
    else
        watchdog.reset();
   #else
    juce::ignoreUnused (watchdog);
    auto web = std::make_unique<CurlStream> (location, "Cache-Control: No-cache", networkTimeoutMs, shouldCancel);
    const bool answered = web->connect();
   #endif

    if (! answered)
    {
        if (web->getRefusedRedirect().isNotEmpty())
            failure = RedirectRule::refusalText (web->getRefusedRedirect());

        return nullptr;
    }

    httpStatus = web->getStatusCode();
    return web;
}

int FileDownloader::readBlock (juce::InputStream& stream, char* buffer, int blockSize, TransferWatchdog* watchdog) const
{
    const auto pieceSize = watchdog != nullptr ? juce::jlimit (minBlockSize, 4096, TransferWatchdog::minimumBytesPer (networkTimeoutMs) / 2)
                                               : blockSize;
    int filled = 0;

    while (filled < blockSize)
    {
        const auto bytesRead = stream.read (buffer + filled, juce::jmin (pieceSize, blockSize - filled));

        if (bytesRead <= 0)
            break;

        filled += bytesRead;

        if (watchdog != nullptr)
            watchdog->noteBytes (bytesRead);
    }

    return filled;
}

std::unique_ptr<juce::MemoryBlock> FileDownloader::downloadFile (const juce::String& location,
                                                                 const CancelTest& shouldCancel,
                                                                 StatusReporter* statusReporter,
                                                                 int blockSize,
                                                                 juce::int64 sizeLimit) const
{
    const auto report = [statusReporter] (const juce::String& text)
    {
        if (statusReporter != nullptr)
            statusReporter->setStatusMessage (text);
    };

    blockSize = juce::jlimit (minBlockSize, maxBlockSize, blockSize);
    report ("Connecting...");

    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };

    int httpStatus = 0;
    juce::String failure;
    std::unique_ptr<juce::InputStream> stream;
    std::unique_ptr<TransferWatchdog> watchdog;   // watches stream, so it goes first
    stream = openStream (location, shouldCancel, httpStatus, failure, watchdog);

    if (stream == nullptr)
    {
        if (failure.isNotEmpty())
            report (failure);
        else if (cancelled())
            report (abortedText);

        return nullptr;
    }

    const bool isLocal = dynamic_cast<HttpStream*> (stream.get()) == nullptr;

    // An error page is not the file, whatever it contains.
    if (! isLocal && (httpStatus < 200 || httpStatus > 299))
    {
        report ("Download failed: the server answered with HTTP status " + juce::String (httpStatus));
        return nullptr;
    }

    const auto tooLargeText = "Download failed: the file is larger than " + describeSize (sizeLimit);

    if (stream->getTotalLength() > sizeLimit)
    {
        report (tooLargeText);
        return nullptr;
    }

    juce::HeapBlock<char> buffer ((size_t) blockSize);
    DownloadContent content (sizeLimit);
    content.reserve (stream->getTotalLength());
    juce::int64 totalBytes = 0;

    for (;;)
    {
        const auto readStart = juce::Time::getMillisecondCounter();
        const auto bytesRead = readBlock (*stream, buffer.get(), blockSize, watchdog.get());

        // A local file gets the network's patience too; a read this slow
        // comes from a file system that has stopped answering.
        if (isLocal && (int) (juce::Time::getMillisecondCounter() - readStart) > networkTimeoutMs)
        {
            report ("Download failed: the file could not be read in time");
            return nullptr;
        }

        if (bytesRead <= 0)
            break;

        totalBytes += bytesRead;

        if (totalBytes > sizeLimit)
        {
            report (tooLargeText);
            return nullptr;
        }

        report (describeProgress (totalBytes));
        content.append (buffer.get(), (size_t) bytesRead);

        if (cancelled())
        {
            report (abortedText);
            return nullptr;
        }
    }

    // The stream also ends when the cancel test says stop while it waits.
    if (cancelled())
    {
        report (abortedText);
        return nullptr;
    }

    const auto fault = watchdog != nullptr && watchdog->hasGivenUp() ? juce::String (interruptedText)
                                                                      : findTransferFault (*stream, totalBytes);

    if (fault.isNotEmpty())
    {
        report (fault);
        return nullptr;
    }

    report ("Download is complete");
    return content.take();
}
