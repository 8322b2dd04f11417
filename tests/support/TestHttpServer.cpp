#include "support/TestHttpServer.h"

#include "support/SocketCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace socketcalls;

namespace
{
    sockaddr_in loopback (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        // INADDR_LOOPBACK means only this machine can reach the server.
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    Socket boundSocket()
    {
        const auto s = openStream();

        // Failure throws, so a test fails at construction instead of running against a server
        // nobody can reach.
        if (s < 0 || ! bindTo (s, loopback (0)))
            throw std::runtime_error ("cannot bind a socket on 127.0.0.1");

        return s;
    }

    std::string reasonFor (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 204: return "No Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            case 503: return "Service Unavailable";
            // Any other status is sent with a generic reason phrase.
            default:  return "Status";
        }
    }
}

TestHttpServer::TestHttpServer()
{
    listener = boundSocket();
    port = boundPort (listener);

    if (! listenOn (listener, 16))
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    // The thread starts last, once listener and port are set, because acceptLoop uses listener
    // immediately.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    // Set under the lock: a connection thread that has just found the flag
    // clear is then already waiting when the wake-up comes, and not about to.
    {
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    wakeUp.notify_all();
    // The accept thread is joined first, so that no connection thread can be added to
    // connectionThreads while that list is walked.
    acceptThread.join();

    for (auto& t : connectionThreads)
        t.join();

    // The listener is closed only after every thread that might poll it has ended.
    closeSocket (listener);
}

int TestHttpServer::unusedPort()
{
    // The socket is bound and closed at once, so the port is free at that moment, though another
    // process may take it before the test uses it.
    const auto s = boundSocket();
    const int freePort = boundPort (s);
    closeSocket (s);
    return freePort;
}

void TestHttpServer::setReply (const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> guard (lock);
    // Replacing an entry leaves alone any Reply that a connection already holds through its shared
    // pointer.
    replies[path] = std::make_shared<const Reply> (std::move (reply));
}

std::string TestHttpServer::url (const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string (port) + pathAndQuery;
}

std::vector<std::string> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requestHeads;
}

std::vector<std::string> TestHttpServer::requestedPaths() const
{
    std::lock_guard<std::mutex> guard (lock);
    return paths;
}

bool TestHttpServer::wasRequested (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    return std::find (paths.begin(), paths.end(), path) != paths.end();
}

int TestHttpServer::connectionCount() const
{
    return connectionsAccepted;
}

size_t TestHttpServer::bodyBytesSent() const
{
    return bodyBytes;
}

size_t TestHttpServer::bytesReceived() const
{
    return receivedBytes;
}

void TestHttpServer::acceptLoop()
{
    while (! stopping)
    {
        // The 20 ms wait lets the loop notice stopping soon after the destructor sets it, rather
        // than blocking in accept.
        if (! waitReadable (listener, 20))
            continue;

        const auto connection = acceptFrom (listener);

        if (connection >= 0)
        {
            // Non-blocking, so a receive or send that finds nothing to do returns would-block and
            // the thread cannot hang past stopping.
            makeNonBlocking (connection);
            ++connectionsAccepted;
            connectionThreads.emplace_back ([this, connection] { serve (connection); closeSocket (connection); });
        }
    }
}

bool TestHttpServer::sleepUnlessStopping (Milliseconds duration)
{
    std::unique_lock<std::mutex> guard (lock);
    // Returns false when stopping is set before or during the wait; a zero duration checks the
    // flag and returns at once.
    return ! wakeUp.wait_for (guard, duration, [this] { return stopping.load(); });
}

bool TestHttpServer::sendAll (Socket connection, const char* data, size_t size)
{
    // A client that has stopped reading must not keep the server from ending.
    while (size > 0)
    {
        if (stopping)
            return false;

        if (! waitWritable (connection, 20))
            continue;

        const auto sent = sendSome (connection, data, size);

        // Would-block is retried after the next poll; a result of 0 or any other error ends the
        // send as failed.
        if (sent < 0 && lastCallWouldBlock())
            continue;

        if (sent <= 0)
            return false;

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}

void TestHttpServer::serve (Socket connection)
{
    std::string head;
    char buffer[4096];

    // Reads until the blank line that ends the head, with collection capped near 64 KiB; a closed
    // or failing connection ends service with no answer.
    while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        if (stopping)
            return;

        if (! waitReadable (connection, 20))
            continue;

        const auto received = receiveSome (connection, buffer, sizeof (buffer));

        if (received < 0 && lastCallWouldBlock())
            continue;

        if (received <= 0)
            return;

        receivedBytes += (size_t) received;
        head.append (buffer, (size_t) received);
    }

    // Keeps the head up to the CRLF of its last header line, dropping the blank line and any body
    // bytes read along with it.
    head.resize (head.find ("\r\n\r\n") + 2);

    // The target is the text between the first two spaces of the request line, and path drops the
    // query: "GET /f?x=1 HTTP/1.1" gives target "/f?x=1" and path "/f".
    const auto target = head.substr (head.find (' ') + 1, head.find (' ', head.find (' ') + 1) - head.find (' ') - 1);
    const auto path = target.substr (0, target.find ('?'));

    // Shared, not copied: a body may be tens of megabytes.
    std::shared_ptr<const Reply> chosen;
    {
        std::lock_guard<std::mutex> guard (lock);
        requestHeads.push_back (head);
        paths.push_back (path);

        // Unknown paths are still recorded, and they get a 404 Reply built here.
        const auto found = replies.find (path);

        if (found != replies.end())
            chosen = found->second;
        else
            chosen = std::make_shared<const Reply> (404, "no such path");
    }

    const auto& reply = *chosen;

    // The stall comes first even for a reply that then closes without answering; a stop during the
    // stall also ends the connection silently.
    if (! sleepUnlessStopping (reply.stallBeforeHeaders) || reply.closeWithoutAnswer)
        return;

    const auto keepSending = [&] (const std::string& text)
    {
        return ! stopping && sendAll (connection, text.data(), text.size());
    };

    if (reply.endlessInterimAnswers)
    {
        // Sends interim 100 Continue answers until the client stops taking them or the server
        // stops; no final status is ever sent.
        while (keepSending ("HTTP/1.1 100 Continue\r\n\r\n"))
        {}

        return;
    }

    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonFor (reply.status) + "\r\n";

    if (reply.endlessHeaders)
    {
        const auto filler = "X-Filler: " + std::string (100, 'x') + "\r\n";

        // The status line goes first, then 100-byte filler headers repeat, never followed by the
        // blank line that would end the head.
        while (keepSending (response))
            response = filler;

        return;
    }

    for (auto& line : reply.extraHeaders)
        response += line + "\r\n";

    // Framing order: chunked first, then an announced length that may disagree with the body, then
    // the real body length; endless or flood bodies, or sendContentLength off, get no length
    // header.
    if (reply.chunked)
        response += "Transfer-Encoding: chunked\r\n";
    else if (reply.announcedLength.has_value())
        response += "Content-Length: " + std::to_string (*reply.announcedLength) + "\r\n";
    else if (reply.sendContentLength && ! reply.endless && ! reply.flood)
        response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

    // The Connection header only tells the client; the socket is closed when serve returns whether
    // or not keepAlive is set.
    response += reply.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";

    if (sendAll (connection, response.data(), response.size()))
        sendBody (connection, reply);
}

void TestHttpServer::sendBody (Socket connection, const Reply& reply)
{
    const auto sendPiece = [&] (const char* data, size_t size)
    {
        // Counts payload bytes without chunk framing, and counts them before the send is tried.
        bodyBytes += size;

        if (! reply.chunked)
            return sendAll (connection, data, size);

        char sizeLine[32];
        // Chunk sizes are hexadecimal: a 4096-byte piece is preceded by "1000\r\n".
        std::snprintf (sizeLine, sizeof (sizeLine), "%zx\r\n", size);
        std::string chunk (sizeLine);
        chunk.append (data, size);
        chunk += "\r\n";
        return sendAll (connection, chunk.data(), chunk.size());
    };

    // closeAfterBytes cuts the body short: a 10-byte body with closeAfterBytes 4 sends 4 bytes,
    // while a limit above 10 sends all 10.
    const auto bodyLength = std::min (reply.body.size(), reply.closeAfterBytes.value_or (reply.body.size()));
    // Without a drip size, one piece carries the whole body. The max with 1 keeps the loop step
    // above zero, and an empty body sends no piece.
    const auto chunkSize = reply.dripChunkSize > 0 ? reply.dripChunkSize : std::max<size_t> (bodyLength, 1);

    for (size_t offset = 0; offset < bodyLength; offset += chunkSize)
    {
        // The drip pause falls between pieces, never before the first.
        if (offset > 0 && ! sleepUnlessStopping (reply.dripInterval))
            return;

        if (! sendPiece (reply.body.data() + offset, std::min (chunkSize, bodyLength - offset)))
            return;
    }

    if (reply.closeAfterBytes.has_value())
    {
        // A cut-short reply holds the connection for stallAfterBytes, then closes without the
        // chunked terminator.
        sleepUnlessStopping (reply.stallAfterBytes);
        return;
    }

    if (reply.endless || reply.flood)
    {
        // A flood comes in large pieces without a pause; otherwise at the
        // drip pace when one is set: an endless trickle.
        const auto pieceSize = reply.flood ? 65536 : reply.dripChunkSize > 0 ? reply.dripChunkSize : 4096;
        const auto pause = reply.flood ? Milliseconds (0) : reply.dripInterval;
        const std::string filler (pieceSize, 'x');

        // Goes on until a send fails or the server stops; stopping also ends a drip pause early.
        while (! stopping && sendPiece (filler.data(), filler.size()))
            if (pause.count() > 0 && ! sleepUnlessStopping (pause))
                return;

        return;
    }

    // Only a body sent in full reaches the zero-length last chunk, because a failed piece has
    // already returned.
    if (reply.chunked)
        sendAll (connection, "0\r\n\r\n", 5);
}
