#pragma once

#include "util/Handle.h"

#include <windows.h>

// One overlapped I/O control request on a device handle, with an event of its
// own. The OVERLAPPED and the caller's buffers belong to the device from Issue
// until the request has completed; Wait never returns before that, even when
// the wait itself fails. Not movable: the device holds the OVERLAPPED's address.
class CKsOverlappedRequest
{
public:
    CKsOverlappedRequest() = default;
    // A request still in flight is cancelled and waited for first.
    ~CKsOverlappedRequest() { CancelAndWait(); }

    CKsOverlappedRequest(const CKsOverlappedRequest&) = delete;
    CKsOverlappedRequest& operator=(const CKsOverlappedRequest&) = delete;

    // Zeroes the OVERLAPPED and gives it a new auto-reset event. With
    // tagEvent the OVERLAPPED carries the event with its lowest bit set, so
    // that no completion is posted to a completion port the handle may be
    // bound to; waits always use the plain handle. False when no event can
    // be created.
    bool Prepare(bool tagEvent);

    // Sends the request through the device seam: ERROR_SUCCESS when it
    // completed at once, ERROR_IO_PENDING when the device keeps it, else the
    // error of the failed request (which is then not in flight).
    DWORD Issue(HANDLE device, DWORD controlCode, void* input, DWORD inputLength, void* output,
                DWORD outputLength, DWORD* bytesReturned);

    // Waits for a pending request. When the wait fails or times out, the
    // request is cancelled and waited for without a limit before this answers
    // false.
    bool Wait(DWORD timeout);

    // The final status of a completed request: ERROR_SUCCESS or its error,
    // with the byte count it reported.
    DWORD Result(DWORD* bytesReturned);

    // Asks the device to give back a pending request and waits until it has.
    void CancelAndWait();

    HANDLE Event() const { return m_event.Get(); }
    bool IsPending() const { return m_pending; }
    // The device's answer has been read (after Wait or a wait of the caller's own).
    void MarkCompleted() { m_pending = false; }

private:
    HANDLE m_device = nullptr;
    OVERLAPPED m_overlapped = {};
    CHandle m_event;
    bool m_pending = false;
};
