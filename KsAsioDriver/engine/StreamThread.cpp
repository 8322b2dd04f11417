#include "engine/StreamThread.h"

#include "engine/StreamSession.h"
#include "ks/KsFilter.h"

CStreamThread::CStreamThread(CStreamSession& session)
    : m_session(session)
{
}

CStreamThread::~CStreamThread()
{
    RequestStop();
    // An orphaned thread frees itself and cannot wait for itself.
    if (!IsCurrent())
        Join(INFINITE);
}

bool CStreamThread::Start()
{
    // Manual reset: once asked to stop, every later wait sees it.
    m_stopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_stopEvent.IsValid() || !m_moduleHold.Acquire())
        return false;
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

void CStreamThread::Orphan(std::unique_ptr<CStreamThread> thread, std::unique_ptr<CStreamSession> session,
                           std::unique_ptr<CKsFilter> captureFilter, std::unique_ptr<CKsFilter> renderFilter)
{
    CStreamThread* self = thread.release();
    self->m_ownedSession = std::move(session);
    self->m_captureFilter = std::move(captureFilter);
    self->m_renderFilter = std::move(renderFilter);
    self->m_orphaned = true;
    self->RequestStop();
}

DWORD WINAPI CStreamThread::ThreadEntry(void* parameter)
{
    auto* self = static_cast<CStreamThread*>(parameter);
    CModuleHold hold(std::move(self->m_moduleHold));
    const CStreamSession::Outcome outcome = self->m_session.StreamThreadProc(self->m_running, self->m_stopEvent.Get());
    const DWORD exitCode = outcome.succeeded ? 0 : 1;
    // Orphaned (only this thread sets the mark): nobody else will free what
    // the thread used. Otherwise the driver waits for the thread to end and
    // frees it then.
    if (self->m_orphaned)
        delete self;
    else
        self->m_pinRefused.store(outcome.pinRefused);
    hold.ReleaseAndExitThread(exitCode);
}
