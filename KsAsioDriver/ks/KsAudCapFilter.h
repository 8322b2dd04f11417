#pragma once

#include "ks/KsAudFilter.h"

class CKsAudPin;

// The device's capture filter: it hands out an open capture pin for a format.
class CKsAudCapFilter : public CKsAudFilter
{
public:
    CKsAudCapFilter(const wchar_t* path, HRESULT* result) : CKsAudFilter(path, result) { m_filterType = kCaptureFilter; }

    // The first capture sink pin that accepts the format, or null.
    CKsAudPin* FindViablePin(const WAVEFORMATEX* format) const;

    // An open pin carrying the format, or null; only the pin that claims the
    // format is tried. The pin stays the filter's; the caller closes it with
    // ClosePin.
    CKsAudPin* CreateCapturePin(const WAVEFORMATEX* format, bool looped);
};
