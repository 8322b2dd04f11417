/*
 * Hands out a capture pin: the first capture sink pin that accepts the format has the format set
 * and is instantiated.
 */
#include "ks/KsAudCapFilter.h"

#include "ks/KsAudPin.h"

CKsAudPin* CKsAudCapFilter::FindViablePin(const WAVEFORMATEX* format) const
{
    return FirstPinAccepting(m_listCaptureSinkPins, format);
}

CKsAudPin* CKsAudCapFilter::CreateCapturePin(const WAVEFORMATEX* format, bool looped)
{
    CKsAudPin* pin = FindViablePin(format);
    if (pin != nullptr && SUCCEEDED(pin->SetFormat(format)) && SUCCEEDED(pin->Instantiate(looped)))
        return pin;
    return nullptr;
}
