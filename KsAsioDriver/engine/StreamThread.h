#pragma once

#include "com/ModuleHold.h"
#include "util/Handle.h"

#include <windows.h>

#include <atomic>
#include <memory>

class CKsFilter;
class CStreamSession;

// Everything that exists between start and stop: the streaming thread, its
// running flag and the event that wakes it to stop. The thread is asked to
// end and waited for, never killed: it may hold packets of the ring in flight
// and the host's callback on its stack. Destroying the object waits for it.
// The thread keeps the library loaded until it has left the library's code.
class CStreamThread
{
public:
    explicit CStreamThread(CStreamSession& session);
    ~CStreamThread();

    CStreamThread(const CStreamThread&) = delete;
    CStreamThread& operator=(const CStreamThread&) = delete;

    // Creates the thread at time-critical priority and lets it run; false
    // when the thread or its stop event could not be created.
    bool Start();

    // Clears the running flag and wakes the thread; it ends on its own.
    void RequestStop();
    // Waits for the thread to end; false when it is still running then.
    bool Join(DWORD timeout);

    // Neither asked to stop nor ending by itself.
    bool IsRunning() const { return m_running.load(); }
    // The caller is the streaming thread itself (a host callback).
    bool IsCurrent() const { return GetCurrentThreadId() == m_threadId; }
    // After the thread ended: a pin refused to stop.
    bool PinRefused() const { return m_pinRefused.load(); }

    // For a driver released on the streaming thread itself, from a host
    // callback, where nobody can wait for the thread: the thread takes over
    // its session, the filters the session's pins belong to, and itself. It
    // stops once the callback has returned, frees them all and ends. Called
    // on that thread only.
    static void Orphan(std::unique_ptr<CStreamThread> thread, std::unique_ptr<CStreamSession> session,
                       std::unique_ptr<CKsFilter> captureFilter, std::unique_ptr<CKsFilter> renderFilter);

private:
    static DWORD WINAPI ThreadEntry(void* parameter);

    CStreamSession& m_session;
    CHandle m_thread;
    DWORD m_threadId = 0;
    CHandle m_stopEvent;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pinRefused{false};
    // Taken by Start, handed to the thread as it begins.
    CModuleHold m_moduleHold;

    // Held only once orphaned; destroyed in reverse: the session closes its
    // pins before their filters go.
    bool m_orphaned = false;
    std::unique_ptr<CKsFilter> m_captureFilter;
    std::unique_ptr<CKsFilter> m_renderFilter;
    std::unique_ptr<CStreamSession> m_ownedSession;
};
