#pragma once

#include "download/TransferWatchdog.h"
#include "reporting/StatusReporter.h"
#include <functional>
#include <memory>

/**
    Fetches a local file or an HTTP resource into memory, block by block, telling
    a StatusReporter how far it got and asking a cancel test after every block.

    The download threads derive from it and call downloadFile on themselves.
*/
class FileDownloader
{
public:
    /** Answers true once the download is to stop. It is called after every block,
        and several times a second while the download waits on the network, on the
        downloading thread or a thread that watches it: it must be safe to call from
        any thread (a thread's exit request or an atomic flag, not a component's state). */
    using CancelTest = std::function<bool()>;

    static constexpr int minBlockSize = 32;
    static constexpr int maxBlockSize = 1048575;

    /** Anything longer is refused, so an endless answer cannot eat all memory. */
    static constexpr juce::int64 catalogueSizeLimit = 1 << 20;
    static constexpr juce::int64 imageSizeLimit = 64 << 20;

    /** How long connecting may take, from the request to the final answer's head
        (redirects included), and how long a body may deliver (almost) nothing
        before it is dropped: a stalled server must not hold a worker for ever. */
    static constexpr int defaultNetworkTimeoutMs = 15000;

    FileDownloader() = default;

    /** Returns every byte of the location, or null when it could not be opened,
        the server refused it, the transfer broke off, it was larger than sizeLimit
        or shouldCancel asked to stop. Block sizes outside minBlockSize..maxBlockSize
        are clamped. An empty shouldCancel never cancels; statusReporter may be null. */
    std::unique_ptr<juce::MemoryBlock> downloadFile (const juce::String& location,
                                                     const CancelTest& shouldCancel,
                                                     StatusReporter* statusReporter,
                                                     int blockSize,
                                                     juce::int64 sizeLimit) const;

    /** Zero or less would mean no time-out at all in the network layer. */
    void setNetworkTimeout (int milliseconds) noexcept    { networkTimeoutMs = juce::jmax (1, milliseconds); }

    /** A path starting with '/', '\' or a drive letter and colon is read from disk,
        and only when it is a regular file; anything else is a URL, and only
        http: and https: URLs are fetched. */
    static bool isLocalPath (const juce::String& location);

    /** The running-total text shown after every block. */
    static juce::String describeProgress (juce::int64 totalBytes);

private:
    /** Opens a file, or connects to a URL; where the network layer cannot be
        trusted with its time-outs, watchdog is set to one that watches the stream.
        Without a stream, failure is the text to report, if there is one. */
    std::unique_ptr<juce::InputStream> openStream (const juce::String& location, const CancelTest& shouldCancel,
                                                   int& httpStatus, juce::String& failure,
                                                   std::unique_ptr<TransferWatchdog>& watchdog) const;

    /** Reads up to blockSize bytes, in pieces small enough that a watchdog sees
        a slow but living transfer move; fewer only at the end of the stream. */
    int readBlock (juce::InputStream& stream, char* buffer, int blockSize, TransferWatchdog* watchdog) const;

    int networkTimeoutMs = defaultNetworkTimeoutMs;
};
