#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/**
    A small HTTP/1.1 server on 127.0.0.1 for downloader tests. Each path answers
    as its Reply says, including the ways real servers go wrong: a Content-Length
    that is more than is sent, a connection that stalls, a slow drip of bytes, an
    endless body. It records every request head exactly as it arrived.
*/
class TestHttpServer
{
public:
    using Milliseconds = std::chrono::milliseconds;

    struct Reply
    {
        Reply() = default;
        Reply (int statusCode, std::string content)  : status (statusCode), body (std::move (content)) {}

        int status = 200;
        std::string body;
        std::vector<std::string> extraHeaders;          // whole lines without CRLF

        bool sendContentLength = true;                  // false: the body ends when the connection closes
        std::optional<size_t> announcedLength;          // Content-Length sent instead of the body's size,
                                                        // also before an endless body
        std::optional<size_t> closeAfterBytes;          // close after this many body bytes

        Milliseconds stallBeforeHeaders { 0 };          // stay silent this long first
        Milliseconds stallAfterBytes { 0 };             // after closeAfterBytes, stay silent before closing

        size_t dripChunkSize = 0;                       // send the body in chunks of this size...
        Milliseconds dripInterval { 0 };                // ...with this pause between them

        bool endless = false;                           // after the body, keep sending until the client leaves
        bool flood = false;                             // the same, in pieces so large and so fast that
                                                        // the client never waits for one

        bool chunked = false;                           // chunked transfer coding: each drip chunk one chunk, and
                                                        // a last chunk unless closeAfterBytes cuts the body short
        bool endlessInterimAnswers = false;             // "100 Continue" answers, one after another, for ever
        bool endlessHeaders = false;                    // header lines for ever after the status line
        bool keepAlive = false;                         // no "Connection: close": a client may read the body
                                                        // to the end to use the connection again
        bool closeWithoutAnswer = false;                // read the request, then close without a byte
    };

    TestHttpServer();
    ~TestHttpServer();

    void setReply (const std::string& path, Reply reply);
    std::string url (const std::string& pathAndQuery) const;
    int portNumber() const noexcept    { return port; }

    /** Raw request heads, request line and header lines, in arrival order. */
    std::vector<std::string> requests() const;
    std::vector<std::string> requestedPaths() const;
    bool wasRequested (const std::string& path) const;

    /** Connections accepted so far, whether or not they sent a request. */
    int connectionCount() const;

    /** Body bytes sent so far, over every connection (chunk framing not counted). */
    size_t bodyBytesSent() const;

    /** Bytes received so far, over every connection, whether or not they made a request. */
    size_t bytesReceived() const;

    /** A port on 127.0.0.1 where nothing listens. */
    static int unusedPort();

private:
    void acceptLoop();
    using Socket = std::intptr_t;

    void serve (Socket connection);
    void sendBody (Socket connection, const Reply& reply);
    bool sendAll (Socket connection, const char* data, size_t size);
    bool sleepUnlessStopping (Milliseconds duration);

    Socket listener = -1;
    int port = 0;
    // Read anywhere; written only under `lock`, which the stalls wait with.
    std::atomic<bool> stopping { false };

    mutable std::mutex lock;
    std::condition_variable wakeUp;
    std::map<std::string, std::shared_ptr<const Reply>> replies;
    std::vector<std::string> requestHeads;
    std::vector<std::string> paths;
    std::atomic<int> connectionsAccepted { 0 };
    std::atomic<size_t> bodyBytes { 0 };
    std::atomic<size_t> receivedBytes { 0 };

    std::thread acceptThread;
    std::vector<std::thread> connectionThreads;
};
