#pragma once

#include "ks/KsIrpTarget.h"
#include "util/HeapBlock.h"

class CKsFilter;

// One pin type of a filter and, once instantiated, the open pin itself. The
// constructor reads the pin's description through the filter; the audio pins
// supply the connect block that Instantiate creates the pin from.
class CKsPin : public CKsIrpTarget
{
public:
    enum : int
    {
        kPlainPin = 0,
        kRenderPin = 1,
        kCapturePin = 2
    };

    // The result is Init's: S_OK or S_FALSE, never a failure.
    CKsPin(CKsFilter* filter, ULONG pinId, HRESULT* result);
    virtual ~CKsPin();

    // Creates the pin instance from the connect block. S_OK without doing
    // anything when there is no connect block; E_FAIL when the pin is open
    // already. A failed creation leaves the pin closed.
    virtual HRESULT Instantiate(bool looped);

    // Sets the pin's state; the recorded state follows only a change the
    // device accepted.
    virtual HRESULT SetState(KSSTATE state);

    // Sets one state on several open pins, issuing every request before
    // waiting for any. Each pin whose request the device accepted records the
    // new state; the result is E_FAIL when any pin refused or failed.
    static HRESULT SetState(CKsPin* const* pins, ULONG count, KSSTATE state);

    // Reads the nine properties of the pin's description; S_FALSE when any of
    // them could not be read (its fields keep their initial values).
    HRESULT Init();

    // Stops and closes an open pin; a closed pin is left alone. Either way
    // the pin is then in KSSTATE_STOP.
    void ClosePin();

    // Submit one packet; S_OK also while it is pending. The caller owns the
    // header and the OVERLAPPED until the request completes.
    HRESULT WriteData(KSSTREAM_HEADER* header, OVERLAPPED* overlapped);
    HRESULT ReadData(KSSTREAM_HEADER* header, OVERLAPPED* overlapped);

    KSSTATE GetState() const { return m_state; }
    KSPIN_DATAFLOW GetDataFlow() const { return m_dataFlow; }
    KSPIN_COMMUNICATION GetCommunication() const { return m_communication; }

    ULONG GetPinId() const { return m_pinId; }
    CKsFilter* GetFilter() const { return m_filter; }
    int GetPinType() const { return m_pinType; }
    const GUID& GetCategory() const { return m_category; }
    const wchar_t* GetName() const { return m_name; }
    const KSPIN_CINSTANCES& GetInstances() const { return m_instances; }
    const KSPIN_CINSTANCES& GetGlobalInstances() const { return m_globalInstances; }

    ULONG GetInterfaceCount() const { return m_interfaceCount; }
    const KSIDENTIFIER* GetInterfaces() const { return m_interfaces; }
    ULONG GetMediumCount() const { return m_mediumCount; }
    const KSIDENTIFIER* GetMediums() const { return m_mediums; }
    // Only ranges that lie whole inside the device's reply are counted; each
    // next one starts FormatSize bytes after the one before.
    ULONG GetDataRangeCount() const { return m_dataRangeCount; }

    // The connect block and its length in bytes (0 for a plain pin).
    const KSPIN_CONNECT* GetConnect() const { return m_pksPinCreate.As<KSPIN_CONNECT>(); }
    ULONG GetConnectLength() const { return static_cast<ULONG>(m_pksPinCreate.Size()); }

protected:
    HRESULT SubmitStream(DWORD controlCode, KSSTREAM_HEADER* header, OVERLAPPED* overlapped);

    CHeapBlock m_pksPinCreate;
    ULONG m_pinId;
    CKsFilter* m_filter;
    GUID m_category = {};
    ULONG m_interfaceCount = 0;
    const KSIDENTIFIER* m_interfaces = nullptr;
    ULONG m_mediumCount = 0;
    const KSIDENTIFIER* m_mediums = nullptr;
    ULONG m_dataRangeCount = 0;
    const KSDATARANGE* m_dataRanges = nullptr;
    KSPIN_DATAFLOW m_dataFlow = static_cast<KSPIN_DATAFLOW>(0);
    KSPIN_COMMUNICATION m_communication = KSPIN_COMMUNICATION_NONE;
    KSPIN_CINSTANCES m_instances = {};
    KSPIN_CINSTANCES m_globalInstances = {};
    CHeapBlock m_dataRangesBlock;
    CHeapBlock m_mediumsBlock;
    CHeapBlock m_interfacesBlock;
    int m_pinType = kPlainPin;
    KSSTATE m_state = KSSTATE_STOP;
    wchar_t m_name[MAX_PATH] = {};
};
