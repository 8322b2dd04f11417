/*
 * Sends synchronous kernel-streaming property requests on a handle. SyncIoctl issues one
 * overlapped request and waits for it. QueryMultipleItems calls it twice: first with no output
 * buffer to learn the length, then into a block of that size. GetPropertyMulti and
 * SetPropertySimple build a KSPROPERTY for the object's own handle.
 */
#include "ks/KsIrpTarget.h"

#include "ks/KsOverlappedRequest.h"
#include "ks/platform/KsPlatform.h"

BOOL CKsIrpTarget::SafeCloseHandle(HANDLE& handle)
{
    if (!IsValidHandle(handle))
        return TRUE;
    const BOOL closed = KsPlatform::Get().CloseHandle(handle);
    // The handle is marked invalid even when closing fails, so a second call or the destructor
    // does not close it again.
    handle = INVALID_HANDLE_VALUE;
    return closed;
}

HRESULT CKsIrpTarget::SyncIoctl(HANDLE handle, DWORD controlCode, void* input, ULONG inputLength, void* output,
                                ULONG outputLength, ULONG* bytesReturned)
{
    if (!IsValidHandle(handle))
        return E_FAIL;

    CKsOverlappedRequest request;
    if (!request.Prepare(true))
        return E_OUTOFMEMORY;

    ULONG localCount = 0;
    // A local count lets the code below write the byte count whether or not the caller asked for
    // it.
    ULONG* count = bytesReturned != nullptr ? bytesReturned : &localCount;

    DWORD error = request.Issue(handle, controlCode, input, inputLength, output, outputLength, count);
    if (error == ERROR_IO_PENDING)
    {
        // A request that completes later is judged by its final status, as
        // one that completed at once.
        if (!request.Wait(INFINITE))
        {
            *count = 0;
            return E_FAIL;
        }
        error = request.Result(count);
    }

    if (error == ERROR_SUCCESS)
        return S_OK;
    if ((error == ERROR_MORE_DATA || error == ERROR_INSUFFICIENT_BUFFER) && outputLength == 0)
        return S_OK;
    *count = 0;
    return E_FAIL;
}

HRESULT CKsIrpTarget::QueryMultipleItems(HANDLE handle, void* request, ULONG requestLength, CHeapBlock& block)
{
    ULONG needed = 0;
    HRESULT result = SyncIoctl(handle, IOCTL_KS_PROPERTY, request, requestLength, nullptr, 0, &needed);
    if (FAILED(result))
        return result;
    if (needed == 0)
        return S_OK;
    // A nonzero length too short for the header cannot be a KSMULTIPLE_ITEM reply.
    if (needed < sizeof(KSMULTIPLE_ITEM))
        return E_FAIL;

    if (!block.Allocate(needed))
        return E_OUTOFMEMORY;

    ULONG returned = 0;
    result = SyncIoctl(handle, IOCTL_KS_PROPERTY, request, requestLength, block.Get(), needed, &returned);
    if (SUCCEEDED(result) && returned < sizeof(KSMULTIPLE_ITEM))
        result = E_FAIL;
    if (FAILED(result))
    {
        block.Free();
        return result;
    }
    // The block's size becomes the bytes actually written, which KsMultipleItem uses to bound the
    // claimed count.
    block.ShrinkTo(returned);
    return S_OK;
}

HRESULT CKsIrpTarget::GetPropertyMulti(REFGUID set, ULONG id, CHeapBlock& block)
{
    KSPROPERTY property = {set, id, KSPROPERTY_TYPE_GET};
    return QueryMultipleItems(m_handle, &property, sizeof(property), block);
}

HRESULT CKsIrpTarget::SetPropertySimple(REFGUID set, ULONG id, void* value, ULONG length)
{
    KSPROPERTY property = {set, id, KSPROPERTY_TYPE_SET};
    // A set request carries the value in the output buffer, as kernel-streaming property sets do.
    return SyncIoctl(m_handle, IOCTL_KS_PROPERTY, &property, sizeof(property), value, length, nullptr);
}
