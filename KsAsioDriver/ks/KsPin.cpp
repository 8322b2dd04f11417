/*
 * Reads one kernel-streaming pin's description from its filter, opens the pin and drives its state
 * and its stream packets. The constructor runs Init, which asks the filter for each pin property
 * and keeps the variable-length replies in heap blocks. The interface, medium and data-range
 * pointers point into those blocks, so they stay valid only while the blocks are unchanged.
 * Instantiate opens the pin from the connect block through the platform's KsCreatePin. Only after
 * that do SetState, WriteData and ReadData have a handle to send to. ClosePin, which the
 * destructor also calls, stops the pin and closes it.
 */
#include "ks/KsPin.h"

#include "ks/KsFilter.h"
#include "ks/KsGuids.h"
#include "ks/KsMultipleItem.h"
#include "ks/KsOverlappedRequest.h"
#include "ks/platform/KsPlatform.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
    // FILE_READ_DATA | FILE_WRITE_DATA: the pin is read and written.
    constexpr ACCESS_MASK kPinAccess = 3;

    // The state request of the several-pin form carries four bytes more than
    // the property itself.
    struct alignas(8) StateRequest
    {
        KSPROPERTY property;
        ULONG reserved;
    };
    // Counts only the fields, 24 + 4 = 28 bytes, although alignas(8) pads sizeof(StateRequest) to
    // 32; the device is told 28.
    constexpr ULONG kStateRequestLength = sizeof(KSPROPERTY) + sizeof(ULONG);

    // One overlapped state request per pin; accepted turns true once that pin's own reply is a
    // success, whether it came at once or after the wait.
    struct PinRequest
    {
        CKsOverlappedRequest request;
        bool accepted = false;
    };
}

// With S_FALSE the pin is still usable; only the fields whose properties failed keep their
// defaults.
CKsPin::CKsPin(CKsFilter* filter, ULONG pinId, HRESULT* result)
    : m_pinId(pinId), m_filter(filter)
{
    *result = Init();
}

CKsPin::~CKsPin()
{
    // Runs through ClosePin, so an open pin is asked to stop before its handle is closed.
    ClosePin();
}

HRESULT CKsPin::Init()
{
    // A failed property only clears this flag; the remaining properties are still read.
    bool allRead = true;

    ULONG communication = 0;
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_COMMUNICATION,
                                                 &communication, sizeof(communication))))
        m_communication = static_cast<KSPIN_COMMUNICATION>(communication);
    else
        allRead = false;

    if (SUCCEEDED(m_filter->GetPinPropertyMulti(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_INTERFACES,
                                                m_interfacesBlock)))
    {
        // m_interfaces points into m_interfacesBlock, so it must not outlive or survive a change
        // of that block.
        m_interfaceCount = KsMultipleItem::ItemCount(m_interfacesBlock, sizeof(KSIDENTIFIER));
        m_interfaces = reinterpret_cast<const KSIDENTIFIER*>(KsMultipleItem::FirstItem(m_interfacesBlock));
    }
    else
        allRead = false;

    if (SUCCEEDED(m_filter->GetPinPropertyMulti(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_MEDIUMS, m_mediumsBlock)))
    {
        m_mediumCount = KsMultipleItem::ItemCount(m_mediumsBlock, sizeof(KSIDENTIFIER));
        m_mediums = reinterpret_cast<const KSIDENTIFIER*>(KsMultipleItem::FirstItem(m_mediumsBlock));
    }
    else
        allRead = false;

    if (SUCCEEDED(m_filter->GetPinPropertyMulti(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES,
                                                m_dataRangesBlock)))
    {
        // Data ranges differ in size, so they are counted by walking FormatSize rather than by a
        // fixed item size.
        m_dataRangeCount = KsMultipleItem::DataRangeCount(m_dataRangesBlock);
        m_dataRanges = reinterpret_cast<const KSDATARANGE*>(KsMultipleItem::FirstItem(m_dataRangesBlock));
    }
    else
        allRead = false;

    ULONG dataFlow = 0;
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, &dataFlow,
                                                 sizeof(dataFlow))))
        m_dataFlow = static_cast<KSPIN_DATAFLOW>(dataFlow);
    else
        allRead = false;

    KSPIN_CINSTANCES instances = {};
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_CINSTANCES, &instances,
                                                 sizeof(instances))))
        m_instances = instances;
    else
        allRead = false;

    // Reuses instances; on failure m_globalInstances keeps its zero default.
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_GLOBALCINSTANCES,
                                                 &instances, sizeof(instances))))
        m_globalInstances = instances;
    else
        allRead = false;

    GUID category = {};
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_CATEGORY, &category,
                                                 sizeof(category))))
        m_category = category;
    else
        allRead = false;

    // The name may come without a terminator, or fill the whole buffer: only
    // the characters the device wrote are taken, and the last place always
    // stays the terminator.
    wchar_t name[MAX_PATH] = {};
    ULONG nameBytes = 0;
    if (SUCCEEDED(m_filter->GetPinPropertySimple(m_pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, name,
                                                 sizeof(name) - 1, &nameBytes)))
    {
        // For example, 12 bytes written gives 6 characters and m_name[6] becomes the terminator;
        // any larger count is cut to 259 characters.
        size_t length = nameBytes / sizeof(wchar_t);
        if (length > MAX_PATH - 1)
            length = MAX_PATH - 1;
        std::memcpy(m_name, name, length * sizeof(wchar_t));
        m_name[length] = L'\0';
    }
    else
        allRead = false;

    return allRead ? S_OK : S_FALSE;
}

HRESULT CKsPin::Instantiate(bool looped)
{
    // A plain pin has no connect block, so there is nothing to create.
    if (m_pksPinCreate.IsEmpty())
        return S_OK;
    // A second instance would lose the handle of the first.
    if (IsValidHandle(m_handle))
        return E_FAIL;

    auto* connect = m_pksPinCreate.As<KSPIN_CONNECT>();
    // Rewritten on every call, so the looped choice of the latest call is the one sent.
    connect->Interface.Id = looped ? KSINTERFACE_STANDARD_LOOPED_STREAMING : KSINTERFACE_STANDARD_STREAMING;

    KsCreatePinFunction createPin = KsPlatform::Get().LoadKsCreatePin();
    if (createPin == nullptr)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

    // What the function leaves in the handle on failure is not a handle.
    HANDLE pin = INVALID_HANDLE_VALUE;
    const DWORD status = createPin(m_filter->GetHandle(), connect, kPinAccess, &pin);
    if (status != ERROR_SUCCESS)
        return static_cast<LONG>(status) < 0 ? static_cast<HRESULT>(status) : HRESULT_FROM_WIN32(status);
    // A success that still leaves no usable handle is treated as failure, and m_handle stays
    // untouched.
    if (!IsValidHandle(pin))
        return E_FAIL;

    m_handle = pin;
    // A new instance starts stopped, whatever state was recorded before.
    m_state = KSSTATE_STOP;
    return S_OK;
}

HRESULT CKsPin::SetState(KSSTATE state)
{
    KSSTATE value = state;
    const HRESULT result =
        SetPropertySimple(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, &value, sizeof(value));
    if (SUCCEEDED(result))
        m_state = state;
    return result;
}

HRESULT CKsPin::SetState(CKsPin* const* pins, ULONG count, KSSTATE state)
{
    // With count 0 nothing is issued and the result is S_OK.
    std::unique_ptr<PinRequest[]> requests(new (std::nothrow) PinRequest[count]);
    std::unique_ptr<HANDLE[]> pending(new (std::nothrow) HANDLE[count]);
    if (requests == nullptr || pending == nullptr)
        return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i)
    {
        // Every request is prepared before any is issued, so running out of memory here leaves
        // every pin unchanged.
        if (!requests[i].request.Prepare(false))
            return E_OUTOFMEMORY;
    }

    // The same property and value buffers are passed to every pin; as locals they outlive the wait
    // below.
    StateRequest property = {{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET}, 0};
    KSSTATE value = state;
    HRESULT result = S_OK;
    ULONG pendingCount = 0;

    for (ULONG i = 0; i < count; ++i)
    {
        // A closed pin is counted as a failure, but the other pins still get their request.
        if (!IsValidHandle(pins[i]->m_handle))
        {
            result = E_FAIL;
            continue;
        }
        DWORD returned = 0;
        const DWORD error = requests[i].request.Issue(pins[i]->m_handle, IOCTL_KS_PROPERTY, &property,
                                                      kStateRequestLength, &value, sizeof(value), &returned);
        // Requests answered at once are accepted now; pending ones hand their events over for a
        // single wait.
        if (error == ERROR_SUCCESS)
            requests[i].accepted = true;
        else if (error == ERROR_IO_PENDING)
            pending[pendingCount++] = requests[i].request.Event();
        else
            result = E_FAIL;
    }

    if (pendingCount != 0)
    {
        const DWORD wait = WaitForMultipleObjects(pendingCount, pending.get(), TRUE, INFINITE);
        // With bWaitAll the success codes run from WAIT_OBJECT_0 to WAIT_OBJECT_0 + pendingCount -
        // 1; WAIT_FAILED falls outside that range.
        const bool allCompleted = wait < WAIT_OBJECT_0 + pendingCount;
        if (!allCompleted)
            result = E_FAIL;

        // Every request must be back from the device before its OVERLAPPED
        // goes; then its own final status says whether that pin changed.
        for (ULONG i = 0; i < count; ++i)
        {
            CKsOverlappedRequest& request = requests[i].request;
            if (!request.IsPending())
                continue;
            if (allCompleted)
                request.MarkCompleted();
            else
                request.CancelAndWait();
            if (request.Result(nullptr) == ERROR_SUCCESS)
                requests[i].accepted = true;
            else
                result = E_FAIL;
        }
    }

    // States are recorded only after every request is settled; a refused pin keeps its old state.
    for (ULONG i = 0; i < count; ++i)
    {
        if (requests[i].accepted)
            pins[i]->m_state = state;
    }
    return result;
}

void CKsPin::ClosePin()
{
    // The stop result is ignored, because the handle is closed either way.
    if (IsValidHandle(m_handle))
    {
        SetState(KSSTATE_STOP);
        SafeCloseHandle(m_handle);
    }
    // A closed pin is stopped, whatever the device said to the last request.
    m_state = KSSTATE_STOP;
}

HRESULT CKsPin::SubmitStream(DWORD controlCode, KSSTREAM_HEADER* header, OVERLAPPED* overlapped)
{
    DWORD returned = 0;
    // The header is passed as the output buffer for both directions, header->Size bytes long.
    if (KsPlatform::Get().DeviceIoControl(m_handle, controlCode, nullptr, 0, header, header->Size, &returned,
                                          overlapped))
        return S_OK;
    // A pending request is reported as S_OK; its outcome arrives through the caller's OVERLAPPED.
    return GetLastError() == ERROR_IO_PENDING ? S_OK : E_FAIL;
}

HRESULT CKsPin::WriteData(KSSTREAM_HEADER* header, OVERLAPPED* overlapped)
{
    return SubmitStream(IOCTL_KS_WRITE_STREAM, header, overlapped);
}

HRESULT CKsPin::ReadData(KSSTREAM_HEADER* header, OVERLAPPED* overlapped)
{
    return SubmitStream(IOCTL_KS_READ_STREAM, header, overlapped);
}
