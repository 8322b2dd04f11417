/*
 * Picks a render sink pin for a wave format and opens it: first the pin whose data ranges accept
 * the format, then each render sink pin in list order.
 */
#include "ks/KsAudRenFilter.h"

#include "ks/KsAudPin.h"

CKsAudPin* CKsAudRenFilter::FindViablePin(const WAVEFORMATEX* format) const
{
    return FirstPinAccepting(m_listRenderSinkPins, format);
}

CKsAudPin* CKsAudRenFilter::CreateRenderPin(const WAVEFORMATEX* format, bool looped)
{
    CKsAudPin* pin = FindViablePin(format);
    if (pin != nullptr && SUCCEEDED(pin->SetFormat(format)) && SUCCEEDED(pin->Instantiate(looped)))
        return pin;

    // The claimed pin did not open, so every render sink pin is tried.
    for (CKsPin* candidate : m_listRenderSinkPins)
    {
        auto* audioPin = static_cast<CKsAudPin*>(candidate);
        if (SUCCEEDED(audioPin->SetFormat(format)) && SUCCEEDED(audioPin->Instantiate(looped)))
            return audioPin;
    }
    return nullptr;
}
