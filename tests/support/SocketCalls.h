/*
 * Wraps the test server's socket calls so that POSIX and Winsock share one interface. Each call
 * casts the integer Socket to the platform handle and reports success as a bool or a byte count.
 * openStream makes IPv4 stream sockets, and on POSIX both these and accepted connections are
 * close-on-exec. bindTo, listenOn and boundPort are written once for both platforms, because after
 * the cast the calls take the same arguments.
 */
#pragma once

// The few socket calls the test HTTP server makes, the same on POSIX systems
// and on Windows (where the tests also run, under wine).

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
 #include <cerrno>
 #include <fcntl.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

namespace socketcalls
{
    /** A socket; -1 when there is none. */
    using Socket = std::intptr_t;

   #ifdef _WIN32
    inline Socket openStream()
    {
        // Winsock counts its users; this one stays for the life of the process.
        static const bool started = [] { WSADATA data; return WSAStartup (MAKEWORD (2, 2), &data) == 0; }();
        // A failed WSAStartup gives -1 without calling socket; INVALID_SOCKET cast to Socket is -1
        // as well, so callers test s < 0 on both platforms.
        return started ? (Socket) ::socket (AF_INET, SOCK_STREAM, 0) : -1;
    }

    inline void closeSocket (Socket s)                      { ::closesocket ((SOCKET) s); }
    inline Socket acceptFrom (Socket listener)              { return (Socket) ::accept ((SOCKET) listener, nullptr, nullptr); }

    // True only when poll reports the socket ready within the timeout; a timeout returns 0 and an
    // error returns a negative value, and both give false.
    inline bool waitReadable (Socket s, int timeoutMs)
    {
        WSAPOLLFD waiting { (SOCKET) s, POLLRDNORM, 0 };
        return ::WSAPoll (&waiting, 1, timeoutMs) > 0;
    }

    inline bool waitWritable (Socket s, int timeoutMs)
    {
        WSAPOLLFD waiting { (SOCKET) s, POLLWRNORM, 0 };
        return ::WSAPoll (&waiting, 1, timeoutMs) > 0;
    }

    inline bool makeNonBlocking (Socket s)
    {
        u_long on = 1;
        // FIONBIO with a nonzero value switches the socket to non-blocking mode.
        return ::ioctlsocket ((SOCKET) s, FIONBIO, &on) == 0;
    }

    // Read right after the failing send or receive, before another socket call can replace the
    // error code.
    inline bool lastCallWouldBlock()                        { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

    inline long sendSome (Socket s, const char* data, size_t size)  { return ::send ((SOCKET) s, data, (int) size, 0); }
    inline long receiveSome (Socket s, char* buffer, size_t size)   { return ::recv ((SOCKET) s, buffer, (int) size, 0); }
    using AddressLength = int;
   #else
    inline Socket openStream()                              { return ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
    inline void closeSocket (Socket s)                      { ::close ((int) s); }
    inline Socket acceptFrom (Socket listener)              { return ::accept4 ((int) listener, nullptr, nullptr, SOCK_CLOEXEC); }

    inline bool waitReadable (Socket s, int timeoutMs)
    {
        pollfd waiting { (int) s, POLLIN, 0 };
        return ::poll (&waiting, 1, timeoutMs) > 0;
    }

    inline bool waitWritable (Socket s, int timeoutMs)
    {
        pollfd waiting { (int) s, POLLOUT, 0 };
        return ::poll (&waiting, 1, timeoutMs) > 0;
    }

    inline bool makeNonBlocking (Socket s)
    {
        const int flags = ::fcntl ((int) s, F_GETFL);
        // The current flags are read first so that only O_NONBLOCK is added; if that read fails,
        // nothing is written and the result is false.
        return flags >= 0 && ::fcntl ((int) s, F_SETFL, flags | O_NONBLOCK) == 0;
    }

    // EAGAIN and EWOULDBLOCK may be different values, so either one counts.
    inline bool lastCallWouldBlock()                        { return errno == EAGAIN || errno == EWOULDBLOCK; }

    // A peer that left must not end the test program with SIGPIPE.
    inline long sendSome (Socket s, const char* data, size_t size)  { return ::send ((int) s, data, size, MSG_NOSIGNAL); }
    inline long receiveSome (Socket s, char* buffer, size_t size)   { return ::recv ((int) s, buffer, size, 0); }
    using AddressLength = socklen_t;
   #endif

    inline bool bindTo (Socket s, const sockaddr_in& address)
    {
        // Callers pass port 0 here so that the system picks a free port, which boundPort reads
        // back afterwards.
        return ::bind (s, (const sockaddr*) &address, sizeof (address)) == 0;
    }

    inline bool listenOn (Socket s, int backlog)    { return ::listen (s, backlog) == 0; }

    inline int boundPort (Socket s)
    {
        sockaddr_in address {};
        AddressLength length = sizeof (address);
        ::getsockname (s, (sockaddr*) &address, &length);
        // The port comes back in network byte order. If getsockname failed, the zeroed address
        // gives port 0.
        return ntohs (address.sin_port);
    }
}
