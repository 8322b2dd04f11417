/*
 * Wraps one overlapped DeviceIoControl: Prepare, then Issue, then Wait and Result when Issue
 * answered ERROR_IO_PENDING. m_pending is true only while the device holds the request, and
 * CancelAndWait, which the destructor also runs, uses it to decide whether to cancel.
 */
#include "ks/KsOverlappedRequest.h"

#include "ks/platform/KsPlatform.h"

bool CKsOverlappedRequest::Prepare(bool tagEvent)
{
    // Resetting every field lets one object carry several requests in turn; the new event replaces
    // the previous one.
    m_overlapped = OVERLAPPED{};
    m_pending = false;
    m_event.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!m_event.IsValid())
        return false;

    ULONG_PTR event = reinterpret_cast<ULONG_PTR>(m_event.Get());
    if (tagEvent)
        event |= 1;
    m_overlapped.hEvent = reinterpret_cast<HANDLE>(event);
    return true;
}

DWORD CKsOverlappedRequest::Issue(HANDLE device, DWORD controlCode, void* input, DWORD inputLength, void* output,
                                  DWORD outputLength, DWORD* bytesReturned)
{
    // The device is kept for Result and CancelAndWait.
    m_device = device;
    if (KsPlatform::Get().DeviceIoControl(device, controlCode, input, inputLength, output, outputLength,
                                          bytesReturned, &m_overlapped))
        return ERROR_SUCCESS;

    const DWORD error = GetLastError();
    m_pending = error == ERROR_IO_PENDING;
    return error;
}

bool CKsOverlappedRequest::Wait(DWORD timeout)
{
    if (WaitForSingleObject(m_event.Get(), timeout) == WAIT_OBJECT_0)
    {
        m_pending = false;
        return true;
    }
    CancelAndWait();
    return false;
}

DWORD CKsOverlappedRequest::Result(DWORD* bytesReturned)
{
    DWORD count = 0;
    // Called after Wait has seen the event, so no further wait is asked for.
    const DWORD error = GetOverlappedResult(m_device, &m_overlapped, &count, FALSE) ? ERROR_SUCCESS : GetLastError();
    if (bytesReturned != nullptr)
        *bytesReturned = count;
    return error;
}

void CKsOverlappedRequest::CancelAndWait()
{
    if (!m_pending)
        return;
    // When the request completed meanwhile there is nothing to cancel, and its
    // event is already set.
    KsPlatform::Get().CancelIoEx(m_device, &m_overlapped);
    WaitForSingleObject(m_event.Get(), INFINITE);
    m_pending = false;
}
