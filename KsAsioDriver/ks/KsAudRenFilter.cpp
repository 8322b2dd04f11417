#include "ks/KsAudRenFilter.h"

#include "ks/KsAudPin.h"

CKsAudPin* CKsAudRenFilter::FindViablePin(const WAVEFORMATEX* format) const
{
    for (CKsPin* pin : m_listRenderSinkPins)
    {
        auto* audioPin = static_cast<CKsAudPin*>(pin);
        if (audioPin->IsFormatSupported(format))
            return audioPin;
    }
    return nullptr;
}

CKsAudPin* CKsAudRenFilter::CreateRenderPin(const WAVEFORMATEX* format, bool looped)
{
    CKsAudPin* pin = FindViablePin(format);
    if (pin != nullptr && SUCCEEDED(pin->SetFormat(format)) && SUCCEEDED(pin->Instantiate(looped)))
        return pin;

    for (CKsPin* candidate : m_listRenderSinkPins)
    {
        auto* audioPin = static_cast<CKsAudPin*>(candidate);
        if (SUCCEEDED(audioPin->SetFormat(format)) && SUCCEEDED(audioPin->Instantiate(looped)))
            return audioPin;
    }
    return nullptr;
}
