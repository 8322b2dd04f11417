#pragma once

#include "ks/platform/KsTypes.h"
#include "util/HeapBlock.h"

#include <windows.h>

// Owns one kernel-streaming handle (a filter or a pin) and sends it the
// synchronous property requests that every property read or write of the
// layer goes through. The handle is closed, through the device seam, when
// the object ends.
class CKsIrpTarget
{
public:
    static bool IsValidHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    // Closes a device handle through the device seam and marks it invalid;
    // true for a handle that was not open.
    static BOOL SafeCloseHandle(HANDLE& handle);

    // One property request that returns when the device has answered. A size
    // query (no output buffer) that the device answers with ERROR_MORE_DATA
    // or ERROR_INSUFFICIENT_BUFFER succeeds with the needed length as the byte
    // count; every other failure gives E_FAIL and a byte count of 0.
    static HRESULT SyncIoctl(HANDLE handle, DWORD controlCode, void* input, ULONG inputLength, void* output,
                             ULONG outputLength, ULONG* bytesReturned);

    // Reads a variable-length property into a new block: a KSMULTIPLE_ITEM and
    // its items, the block's size being what the device returned. A property
    // of length 0 gives S_OK and leaves the block as it was.
    HRESULT GetPropertyMulti(REFGUID set, ULONG id, CHeapBlock& block);

    HRESULT SetPropertySimple(REFGUID set, ULONG id, void* value, ULONG length);

    HANDLE GetHandle() const { return m_handle; }

protected:
    CKsIrpTarget() = default;
    ~CKsIrpTarget() { SafeCloseHandle(m_handle); }

    CKsIrpTarget(const CKsIrpTarget&) = delete;
    CKsIrpTarget& operator=(const CKsIrpTarget&) = delete;

    // The size query and read of one variable-length property request.
    static HRESULT QueryMultipleItems(HANDLE handle, void* request, ULONG requestLength, CHeapBlock& block);

    HANDLE m_handle = INVALID_HANDLE_VALUE;
};
