#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The WinINet side of one WinInetStream: its handles, the thread that makes
    the calls, and the thread that closes the handles, so that neither the
    stream's caller nor a Cancel ever waits for WinINet. Both threads keep the
    exchange alive: it outlives the stream while a call or a close goes on, and
    then touches nothing but itself. That is also why it has no leak detector:
    a call or a close that never ends keeps it until the program ends.

    Closing a request may take as long as its body: wine reads the rest of a
    body before it lets a request go, for as long as more of it is waiting, so
    the close of a body that keeps flowing never returns. Handles are therefore
    closed only on the closer's thread, in the order they were given up, and
    never under the lock that abort(), release() and the caller's wait need.
    A redirect gives up the request it leaves and goes on at once; abort()
    gives up every handle, which ends a waiting call under Windows. Once
    aborted, the exchange's thread starts no further call, and closes a handle
    it has just made itself: no body holds that one up.

    Once the answer's head has come, the exchange's thread reads the body ahead
    of the caller, a few pieces at most, so that its calls go on while the
    caller deals with what came before.
*/
class WinInetExchange : public std::enable_shared_from_this<WinInetExchange>
{
public:
    struct Answer
    {
        bool arrived = false;
        int status = 0;
        juce::int64 announcedLength = -1;
        juce::String refusedRedirect;
    };

    WinInetExchange (const juce::URL& url, const juce::String& extraHeaders, int timeout);

    /** Starts the exchange's two threads; throws when the system cannot. */
    void startThreads();

    /** The final answer's head, or null when aborted first. */
    const Answer* connect();

    /** Waits until some of the body has come, and takes it into bytes, which is
        left empty at the end of the body; false when aborted first or broken.
        What bytes held before is kept as room for a later piece. */
    bool fetch (std::vector<char>& bytes);

    bool isAborted() const noexcept     { return aborted; }

    void abort() noexcept;

    /** For the stream's end: aborts, and lets both threads go, to end once
        the call or the closes they are in have ended. */
    void release() noexcept;

private:
    enum Slot { internetSlot, connectionSlot, requestSlot, numSlots };

    // HINTERNET, DWORD and INTERNET_PORT appear here by their plain types, so
    // that this header needs no Windows headers.

    //==========================================================================
    // On the exchange's own thread.

    void work();

    /** Reads the next piece of the body once there is room for it; false once
        the body is over, broken or no longer wanted. */
    bool readPieceAhead();

    /** Takes a new handle into a slot, giving up any it had, or closes it at
        once when aborted. */
    void* adopt (Slot slot, void* handle);

    /** The slot's handle for a call, or null once it has been given up. */
    void* use (Slot slot);

    void giveUp (Slot slot);

    // With the lock held: the slot's handle goes to the closer.
    void giveUpHandle (Slot slot);

    // With the lock held. The request before its connection, the connection before the session.
    void giveUpAllHandles();

    //==========================================================================
    // On the closer's thread.

    void closeGivenUpHandles();

    //==========================================================================

    void openAnswer();
    bool openConnection (const std::wstring& host, unsigned short port);
    bool sendRequest (const std::wstring& path, bool secure);

    /** Fills piece with what has come of the body: empty at its end; false when broken. */
    bool fetchSome (std::vector<char>& piece);

    //==========================================================================
    const juce::String firstUrl, headers;
    const unsigned long timeoutMs;

    std::mutex lock;
    std::condition_variable changed;
    void* handles[numSlots] {};
    std::deque<void*> givenUp;          // handles for the closer, oldest first
    std::atomic<bool> aborted { false };
    bool exiting = false, connectAsked = false, answered = false;
    std::thread worker, closer;

    // Written by the exchange's thread, read by the caller once answered.
    Answer answer;

    // The body read ahead: pieces in order, and the caller's old pieces for reuse.
    std::deque<std::vector<char>> pieces;
    std::vector<std::vector<char>> spares;
    bool bodyOver = false, bodyBroken = false;

    // On the exchange's thread: what a read asks for while the body flows fast (see fetchSome).
    unsigned long readAhead = 0;

    JUCE_DECLARE_NON_COPYABLE (WinInetExchange)
};

#endif
