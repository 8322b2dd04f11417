/*
 * Opens one kernel-streaming filter by its path and builds its pin and node lists. EnumeratePins
 * creates one pin object per pin type in the all-pins list, which owns them. ClassifyPins then
 * appends the same pointers to lists chosen by data flow and communication; the classified lists
 * never delete. Every property read goes through the handle that Instantiate opens, so Instantiate
 * comes first.
 */
#include "ks/KsFilter.h"

#include "ks/KsGuids.h"
#include "ks/KsMultipleItem.h"
#include "ks/KsPin.h"
#include "ks/platform/KsPlatform.h"

#include <cwchar>
#include <new>

namespace
{
    template <typename T>
    void Unlink(CKsList<T>& list)
    {
        while (!list.IsEmpty())
            list.RemoveHead();
    }

    template <typename T>
    void DeleteAll(CKsList<T>& list)
    {
        while (!list.IsEmpty())
            delete list.RemoveHead();
    }
}

CKsFilter::CKsFilter(const wchar_t* path, HRESULT* result)
{
    // Never read further than the name can hold: the path may come from a
    // block that has room for little more.
    if (path == nullptr || wcsnlen(path, MAX_PATH) == MAX_PATH)
    {
        *result = E_INVALIDARG;
        return;
    }
    std::wcscpy(m_name, path);
    *result = S_OK;
}

CKsFilter::~CKsFilter()
{
    CKsFilter::DestroyLists();
}

HRESULT CKsFilter::Instantiate()
{
    // A second open would lose the first handle.
    if (IsValidHandle(m_handle))
        return E_FAIL;

    // Share mode 0 asks for exclusive access; FILE_FLAG_OVERLAPPED is needed because SyncIoctl
    // sends its requests overlapped and waits on an event.
    HANDLE handle = KsPlatform::Get().CreateFileW(m_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (!IsValidHandle(handle))
    {
        m_handle = INVALID_HANDLE_VALUE;
        return E_FAIL;
    }
    m_handle = handle;
    return S_OK;
}

HRESULT CKsFilter::GetPinPropertySimple(ULONG pinId, REFGUID set, ULONG id, void* buffer, ULONG length,
                                        ULONG* bytesReturned)
{
    KSP_PIN property = {{set, id, KSPROPERTY_TYPE_GET}, pinId, 0};
    ULONG returned = 0;
    HRESULT result = SyncIoctl(m_handle, IOCTL_KS_PROPERTY, &property, sizeof(property), buffer, length, &returned);
    // With a count pointer the caller judges the length. Without one, 3 bytes back for a 4-byte
    // ULONG gives E_FAIL.
    if (bytesReturned != nullptr)
        *bytesReturned = returned;
    else if (SUCCEEDED(result) && returned < length)
        result = E_FAIL;
    return result;
}

HRESULT CKsFilter::GetPinPropertyMulti(ULONG pinId, REFGUID set, ULONG id, CHeapBlock& block)
{
    KSP_PIN property = {{set, id, KSPROPERTY_TYPE_GET}, pinId, 0};
    return QueryMultipleItems(m_handle, &property, sizeof(property), block);
}

HRESULT CKsFilter::EnumeratePins()
{
    ULONG pinTypes = 0;
    // KSPROPERTY_PIN_CTYPES counts the filter's pin types; the pin id of 0 only fills the KSP_PIN.
    if (SUCCEEDED(GetPinPropertySimple(0, KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, &pinTypes, sizeof(pinTypes))))
    {
        for (ULONG pinId = 0; pinId < pinTypes; ++pinId)
        {
            HRESULT created = S_OK;
            CKsPin* pin = new (std::nothrow) CKsPin(this, pinId, &created);
            if (pin == nullptr || FAILED(created) || m_listPins.AddTail(pin) == nullptr)
                delete pin;
        }
    }

    // Classification runs even when the count read failed; with no pins created, the count below
    // is 0 and the result is E_FAIL.
    HRESULT result = ClassifyPins();
    if (ClassifiedPinCount(true) == 0)
        result = E_FAIL;
    return result;
}

HRESULT CKsFilter::ClassifyPins()
{
    for (CKsPin* pin : m_listPins)
    {
        const bool in = pin->GetDataFlow() == KSPIN_DATAFLOW_IN;
        CKsList<CKsPin>& sinks = in ? m_listRenderSinkPins : m_listCaptureSinkPins;
        CKsList<CKsPin>& sources = in ? m_listRenderSourcePins : m_listCaptureSourcePins;

        bool added = true;
        switch (pin->GetCommunication())
        {
        case KSPIN_COMMUNICATION_NONE:
            added = m_listNoCommunicationPins.AddTail(pin) != nullptr;
            break;
        case KSPIN_COMMUNICATION_SINK:
            added = sinks.AddTail(pin) != nullptr;
            break;
        case KSPIN_COMMUNICATION_SOURCE:
            added = sources.AddTail(pin) != nullptr;
            break;
        // A pin that is both sink and source goes into both lists, so ClassifiedPinCount counts it
        // twice.
        case KSPIN_COMMUNICATION_BOTH:
            added = sinks.AddTail(pin) != nullptr && sources.AddTail(pin) != nullptr;
            break;
        default:
            break;
        }
        // Running out of memory stops at once; pins already placed stay in their lists.
        if (!added)
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

ULONG CKsFilter::ClassifiedPinCount(bool countNoCommunication) const
{
    ULONG count = m_listRenderSinkPins.Count() + m_listCaptureSourcePins.Count() + m_listCaptureSinkPins.Count() +
                  m_listRenderSourcePins.Count();
    if (countNoCommunication)
        count += m_listNoCommunicationPins.Count();
    return count;
}

HRESULT CKsFilter::EnumerateNodes()
{
    // Nodes of an earlier call are deleted first, so the list never mixes two reads.
    DeleteAll(m_listNodes);

    CHeapBlock nodes;
    HRESULT result = GetPropertyMulti(KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, nodes);
    if (FAILED(result))
        return result;
    if (nodes.IsEmpty())
        return S_OK;

    // The count is bounded by the returned bytes: a reply of 8 header bytes and three 16-byte
    // GUIDs whose header claims 5 gives 3.
    const ULONG count = KsMultipleItem::ItemCount(nodes, sizeof(GUID));
    const auto* types = reinterpret_cast<const GUID*>(KsMultipleItem::FirstItem(nodes));
    for (ULONG i = 0; i < count; ++i)
    {
        CKsNode* node = new (std::nothrow) CKsNode{i, {'N', 'O', 'N', 'E'}, types[i]};
        if (node == nullptr || m_listNodes.AddTail(node) == nullptr)
            delete node;
    }

    // One node that could not be allocated or listed fails the whole read, so each node's position
    // matches its id.
    if (m_listNodes.Count() != count)
    {
        DeleteAll(m_listNodes);
        return E_FAIL;
    }
    return S_OK;
}

void CKsFilter::DestroyPins()
{
    Unlink(m_listRenderSinkPins);
    Unlink(m_listCaptureSourcePins);
    Unlink(m_listCaptureSinkPins);
    Unlink(m_listRenderSourcePins);
    Unlink(m_listNoCommunicationPins);
    // Only the all-pins list owns the pins; deleting through a classified list as well would
    // delete a sink-and-source pin twice.
    DeleteAll(m_listPins);
}

HRESULT CKsFilter::DestroyLists()
{
    DeleteAll(m_listNodes);
    DestroyPins();
    return S_OK;
}
