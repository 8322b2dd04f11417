#include "ks/KsAudCapFilter.h"

#include "ks/KsAudPin.h"

CKsAudPin* CKsAudCapFilter::FindViablePin(const WAVEFORMATEX* format) const
{
    for (CKsPin* pin : m_listCaptureSinkPins)
    {
        auto* audioPin = static_cast<CKsAudPin*>(pin);
        if (audioPin->IsFormatSupported(format))
            return audioPin;
    }
    return nullptr;
}

CKsAudPin* CKsAudCapFilter::CreateCapturePin(const WAVEFORMATEX* format, bool looped)
{
    CKsAudPin* pin = FindViablePin(format);
    if (pin != nullptr && SUCCEEDED(pin->SetFormat(format)) && SUCCEEDED(pin->Instantiate(looped)))
        return pin;
    return nullptr;
}
