#include "ks/KsAudFilter.h"

#include "ks/KsAudPin.h"
#include "ks/KsGuids.h"

#include <new>

// The static_cast depends on the lists holding only audio pins.
CKsAudPin* CKsAudFilter::FirstPinAccepting(const CKsList<CKsPin>& pins, const WAVEFORMATEX* format)
{
    for (CKsPin* pin : pins)
    {
        auto* audioPin = static_cast<CKsAudPin*>(pin);
        if (audioPin->IsFormatSupported(format))
            return audioPin;
    }
    return nullptr;
}

HRESULT CKsAudFilter::EnumeratePins()
{
    ULONG pinTypes = 0;
    // If the pin count cannot be read, no pins are created and the count check at the end fails.
    if (SUCCEEDED(GetPinPropertySimple(0, KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, &pinTypes, sizeof(pinTypes))))
    {
        for (ULONG pinId = 0; pinId < pinTypes; ++pinId)
        {
            ULONG communication = 0;
            if (FAILED(GetPinPropertySimple(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_COMMUNICATION, &communication,
                                            sizeof(communication))))
                continue;
            if (communication != KSPIN_COMMUNICATION_SINK && communication != KSPIN_COMMUNICATION_SOURCE &&
                communication != KSPIN_COMMUNICATION_BOTH)
                continue;

            ULONG dataFlow = 0;
            if (FAILED(GetPinPropertySimple(pinId, KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, &dataFlow,
                                            sizeof(dataFlow))))
                continue;

            HRESULT created = S_OK;
            CKsAudPin* pin = nullptr;
            // Data flow is seen from the filter's side: a sink taking data in is a render pin, and
            // a sink giving data out is a capture pin. Every other usable pin becomes a plain
            // audio pin.
            if (communication == KSPIN_COMMUNICATION_SINK && dataFlow == KSPIN_DATAFLOW_IN)
                pin = new (std::nothrow) CKsAudRenPin(this, pinId, &created);
            else if (communication == KSPIN_COMMUNICATION_SINK && dataFlow == KSPIN_DATAFLOW_OUT)
                pin = new (std::nothrow) CKsAudCapPin(this, pinId, &created);
            else
                pin = new (std::nothrow) CKsAudPin(this, pinId, &created);

            // A pin whose constructor reports failure is dropped and enumeration goes on; this
            // covers interfaces, mediums or ranges the audio pin does not take.
            if (pin != nullptr && FAILED(created))
            {
                delete pin;
                continue;
            }
            // Running out of memory is the only failure that ends enumeration: all pins created so
            // far are destroyed.
            if (pin == nullptr || m_listPins.AddTail(pin) == nullptr)
            {
                delete pin;
                DestroyPins();
                return E_OUTOFMEMORY;
            }
        }
    }

    ClassifyPins();
    // Enumeration succeeds only if classification leaves a nonzero count.
    return ClassifiedPinCount(false) == 0 ? E_FAIL : S_OK;
}
