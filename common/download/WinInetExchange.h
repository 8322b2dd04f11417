#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/**
    The WinINet side of one WinInetStream: its handles, and the thread that
    makes the calls, so that the stream's caller can stop waiting for a call
    that the network holds. It outlives the stream while such a call goes on,
    and then touches nothing but itself; that is also why it has no leak
    detector: a call that never ends keeps it until the program ends.

    Each handle is closed once, under the lock: by the thread when a redirect
    leaves it behind, else by abort() or the stream's end. abort() closes them
    even while a call waits on one, as that ends the call under Windows; once
    aborted, the thread starts no further call.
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

    void startThread();

    /** The final answer's head, or null when aborted first. */
    const Answer* connect();

    /** Waits until some of the body has come, and takes it into bytes, which is
        left empty at the end of the body; false when aborted first or broken. */
    bool fetch (std::vector<char>& bytes);

    bool isAborted() const noexcept     { return aborted; }

    void abort() noexcept;

    /** For the stream's end: aborts, and lets the thread go once any call it is
        in has ended. */
    void release();

private:
    enum Slot { internetSlot, connectionSlot, requestSlot, numSlots };

    // HINTERNET, DWORD and INTERNET_PORT appear here by their plain types, so
    // that this header needs no Windows headers.

    //==========================================================================
    // On the caller's thread.

    bool run (std::function<void()> job);

    //==========================================================================
    // On the exchange's own thread.

    void work();

    /** Takes a new handle into a slot, in place of any it had, or closes it at
        once when aborted. */
    void* adopt (Slot slot, void* handle);

    /** The slot's handle for a call, or null once it has been closed. */
    void* use (Slot slot);

    void close (Slot slot);

    // With the lock held.
    void closeHandle (Slot slot);

    // With the lock held. The request before its connection, the connection before the session.
    void closeAllHandles();

    void openAnswer();
    bool openConnection (const std::wstring& host, unsigned short port);
    bool sendRequest (const std::wstring& path, bool secure);
    void fetchSome();

    //==========================================================================
    const juce::String firstUrl, headers;
    const unsigned long timeoutMs;

    std::mutex lock;
    std::condition_variable changed;
    void* handles[numSlots] {};
    std::atomic<bool> aborted { false };
    bool exiting = false, busy = false, jobDone = false;
    std::function<void()> pendingJob;
    std::thread worker;

    // Written by the exchange's thread, read by the caller once the job is done.
    Answer answer;
    std::vector<char> fetched;
    bool fetchFailed = false;

    // On the exchange's thread: what a read asks for while the body flows fast (see fetchSome).
    unsigned long readAhead = 0;

    JUCE_DECLARE_NON_COPYABLE (WinInetExchange)
};

#endif
