#pragma once

#include "ks/KsIrpTarget.h"
#include "ks/KsList.h"
#include "ks/KsNode.h"

class CKsPin;

// One kernel-streaming filter, opened by its device-interface path, with its
// pins sorted by data flow and communication and its topology nodes.
// Calling order: construct, Instantiate, EnumeratePins, use the pins, delete.
class CKsFilter : public CKsIrpTarget
{
public:
    enum : int
    {
        kPlainFilter = 0,
        kRenderFilter = 1,
        kCaptureFilter = 2
    };

    // E_INVALIDARG for a null path or one of MAX_PATH characters or more,
    // which would not fit the name with its terminator.
    CKsFilter(const wchar_t* path, HRESULT* result);
    virtual ~CKsFilter();

    // Opens the filter for overlapped requests. E_FAIL when it cannot be
    // opened, or is open already.
    virtual HRESULT Instantiate();
    virtual HRESULT EnumerateNodes();
    // Creates a pin object for every pin type and classifies them; E_FAIL
    // when no classified list has a pin.
    virtual HRESULT EnumeratePins();
    virtual HRESULT DestroyLists();

    // Appends the pins of the all-pins list to the classified lists.
    HRESULT ClassifyPins();

    // Reads a pin property of a fixed length; a reply shorter than that is a
    // failure. With bytesReturned the property may be shorter, and the count
    // says how much the device wrote.
    HRESULT GetPinPropertySimple(ULONG pinId, REFGUID set, ULONG id, void* buffer, ULONG length,
                                 ULONG* bytesReturned = nullptr);
    // Reads a variable-length pin property into a new block, sized to what
    // the device returned; a failed read leaves no block.
    HRESULT GetPinPropertyMulti(ULONG pinId, REFGUID set, ULONG id, CHeapBlock& block);

    const wchar_t* GetName() const { return m_name; }
    int GetFilterType() const { return m_filterType; }

    const CKsList<CKsNode>& Nodes() const { return m_listNodes; }
    const CKsList<CKsPin>& AllPins() const { return m_listPins; }
    const CKsList<CKsPin>& RenderSinkPins() const { return m_listRenderSinkPins; }
    const CKsList<CKsPin>& CaptureSourcePins() const { return m_listCaptureSourcePins; }
    const CKsList<CKsPin>& CaptureSinkPins() const { return m_listCaptureSinkPins; }
    const CKsList<CKsPin>& RenderSourcePins() const { return m_listRenderSourcePins; }
    const CKsList<CKsPin>& NoCommunicationPins() const { return m_listNoCommunicationPins; }

protected:
    // Deletes every pin and empties every pin list, so that no classified
    // list keeps a pointer to a deleted pin.
    void DestroyPins();
    ULONG ClassifiedPinCount(bool countNoCommunication) const;

    CKsList<CKsNode> m_listNodes;
    CKsList<CKsPin> m_listPins;
    CKsList<CKsPin> m_listRenderSinkPins;
    CKsList<CKsPin> m_listCaptureSourcePins;
    CKsList<CKsPin> m_listCaptureSinkPins;
    CKsList<CKsPin> m_listRenderSourcePins;
    CKsList<CKsPin> m_listNoCommunicationPins;
    int m_filterType = kPlainFilter;
    wchar_t m_name[MAX_PATH] = {};
};
