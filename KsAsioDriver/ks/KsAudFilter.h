#pragma once

#include "ks/KsFilter.h"

class CKsAudPin;

// A filter whose pins are audio pins: it creates a pin object only for pins
// that can connect (communication sink, source or both) and pass the audio
// pin's requirements.
class CKsAudFilter : public CKsFilter
{
public:
    CKsAudFilter(const wchar_t* path, HRESULT* result) : CKsFilter(path, result) {}

    HRESULT EnumeratePins() override;

protected:
    // The first pin of the list, in list order, that accepts the format, or
    // null. The lists of an audio filter hold only audio pins.
    static CKsAudPin* FirstPinAccepting(const CKsList<CKsPin>& pins, const WAVEFORMATEX* format);
};
