/*
 * Runs the session's streaming procedure on its own time-critical thread, sharing a running flag
 * and a manual-reset stop event with it. RequestStop clears the flag and signals the event, and
 * the destructor does both and then waits for the thread.
 */
#include "StreamThread.h"

#include "StreamSession.h"

CStreamThread::CStreamThread(CStreamSession& session)
    : m_session(session)
{
}

CStreamThread::~CStreamThread()
{
    RequestStop();
    // Join returns at once when Start never made a thread.
    Join(INFINITE);
}

bool CStreamThread::Start()
{
    // Manual reset: once asked to stop, every later wait sees it.
    m_stopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_stopEvent.IsValid())
        return false;
    // The thread is created suspended, so its priority and the running flag are set before the
    // procedure can read them.
    m_thread.Reset(CreateThread(nullptr, 0, &ThreadEntry, this, CREATE_SUSPENDED, &m_threadId));
    if (!m_thread.IsValid())
        return false;
    SetThreadPriority(m_thread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
    m_running.store(true);
    ResumeThread(m_thread.Get());
    return true;
}

void CStreamThread::RequestStop()
{
    m_running.store(false);
    if (m_stopEvent.IsValid())
        SetEvent(m_stopEvent.Get());
}

bool CStreamThread::Join(DWORD timeout)
{
    if (!m_thread.IsValid())
        return true;
    return WaitForSingleObject(m_thread.Get(), timeout) == WAIT_OBJECT_0;
}

DWORD WINAPI CStreamThread::ThreadEntry(void* parameter)
{
    auto* self = static_cast<CStreamThread*>(parameter);
    const CStreamSession::Outcome outcome = self->m_session.StreamThreadProc(self->m_running, self->m_stopEvent.Get());
    self->m_pinRefused.store(outcome.pinRefused);
    return outcome.succeeded ? 0 : 1;
}
